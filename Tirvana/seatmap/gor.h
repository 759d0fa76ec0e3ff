#pragma once

#include "platform/forms/form.h"

#include <QString>

#include <vector>

class QFrame;
class QLabel;

namespace Ui { class Tformgor; }

// The five seat pictures, set once when the seat map is made. The trip chooser picks a
// seat's picture by taking one of them; renkata finds the code by comparing with them.
extern QString resim_bos;
extern QString resim_erkek;
extern QString resim_kadin;
extern QString resim_esiparis;
extern QString resim_ksiparis;

// Where the seat pictures are read from: $TIRVANA_PICTURES when set, else "pictures" beside
// the program, else share/tirvana/pictures of the installation.
QString seatPictureDirectory();

// A bevel line drawn one pixel wide in the shadow colour.
void shadowLine(QFrame *line);

// The seat map "Koltuk_Görünüm": the 46 seats of one trip, painted by the trip chooser.
// A seat image's Tag is its picture code: 0 empty, 1 sold to a man, 2 sold to a woman,
// 3 reserved for a man, 4 reserved for a woman.
class Tformgor : public forms::Form
{
    Q_OBJECT

public:
    explicit Tformgor(QWidget *parent = nullptr);
    ~Tformgor() override;

    void FormCreate() override;
    void FormActivate() override;

    // Every image shows the empty seat with code 0; then the legend gets its pictures back.
    void resetSeats();
    // Paints the image of that name from path; the code follows the path.
    void renkata(const QString &name, const QString &path);
    // Puts Datamod.sefer on the record of the named seat ("m12": seat 12).
    void koltukgoster(const QString &name);
    void diger_resimler();

    // The image controls in creation order: the 46 seats, then the five of the legend.
    const std::vector<QLabel *> &images() const { return m_images; }

    Ui::Tformgor *ui;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void bindData();
    void destinationRefresh();
    void DBGrid2CellClick() { destinationRefresh(); }
    void DBGrid2Enter() { destinationRefresh(); }
    void DBGrid2KeyUp() { destinationRefresh(); }
    void DBGrid2KeyPress(QChar key);
    void DBGrid1CellClick();
    void DBGrid1KeyPress(QChar key);
    void m1Click(QLabel *sender);
    void m2Click(QLabel *sender);

    std::vector<QLabel *> m_images;
    bool m_bound = false;
};

extern Tformgor *formgor;
