#pragma once

// The seat map's windows on a store of three branches, four lines and four trips; helpers to
// find, press and paint.

#include "tirvana/tirvanafixture.h"

#include "helpers/printers.h"
#include "helpers/windowcheck.h"

#include "Tirvana/Tirvana.h"
#include "Tirvana/data/Dataunit.h"
#include "Tirvana/seatmap/gor.h"
#include "Tirvana/seatmap/koltukunit.h"
#include "Tirvana/seatmap/seferno.h"

#include "platform/dbcontrols/dbedit.h"
#include "platform/dbcontrols/dbgrid.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLineEdit>
#include <QLabel>
#include <QPushButton>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>

using Kind = forms::ScriptedDialogs::Kind;

template<typename T = QWidget>
inline T *child(QObject *parent, const QString &name)
{
    T *w = parent->findChild<T *>(name);
    EXPECT_NE(w, nullptr) << name.toStdString();
    return w;
}

inline QLabel *seat(int n) { return child<QLabel>(formgor, QStringLiteral("m%1").arg(n)); }
inline dbc::DBGrid *originGrid() { return child<dbc::DBGrid>(formgor, QStringLiteral("DBGrid2")); }
inline dbc::DBGrid *destinationGrid() { return child<dbc::DBGrid>(formgor, QStringLiteral("DBGrid1")); }
inline QComboBox *tripBox() { return child<QComboBox>(sefer, QStringLiteral("no")); }
inline QString labelText(const char *name)
{
    return child<QLabel>(formgor, QString::fromLatin1(name))->text();
}
inline QString editText(int n)
{
    return child<dbc::DBEdit>(koltuk, QStringLiteral("DBEdit%1").arg(n))->text();
}
inline void press(forms::Form *form, const char *button)
{
    child<QPushButton>(form, QString::fromLatin1(button))->click();
}

inline QImage argb(const QImage &image) { return image.convertToFormat(QImage::Format_ARGB32); }

// Whether the image shows the picture of that file as it is on disk now.
inline bool shows(const QLabel *image, const QString &path)
{
    const QImage file(path);
    return !file.isNull() && argb(image->pixmap().toImage()) == argb(file);
}

inline QStringList gridColumn(dbc::DBGrid *grid)
{
    QStringList out;
    for (int r = 0; r < grid->model()->rowCount(); ++r)
        out << grid->model()->index(r, 0).data().toString();
    return out;
}

// Runs work once the form's next showing is activated; a form that work leaves open is
// closed, and counted in *leftOpen.
inline void onNextShow(forms::Form *form, std::function<void()> work, int *leftOpen = nullptr)
{
    QObject::connect(
        form, &forms::Form::activated, form,
        [form, work, leftOpen] {
            work();
            if (form->isVisible()) {
                if (leftOpen)
                    ++*leftOpen;
                form->Close();
            }
        },
        Qt::SingleShotConnection);
}

// Shows the form modally with work run inside; returns whether work left it open.
inline bool showAndDo(forms::Form *form, std::function<void()> work)
{
    int leftOpen = 0;
    onNextShow(form, std::move(work), &leftOpen);
    form->ShowModal();
    return leftOpen > 0;
}

inline bool waitActive(QWidget *window)
{
    QApplication::setActiveWindow(window);
    return QTest::qWaitForWindowActive(window);
}

class SeatMapTest : public TirvanaTest
{
protected:
    void SetUp() override
    {
        for (const char *branch : {"Tokat", "Ankara", "Sivas"})
            store.db()
                .exec(QStringLiteral("INSERT INTO sube VALUES (?, NULL, '', '', '')"),
                      {QString::fromUtf8(branch)})
                .finish();
        addLine(QStringLiteral("Tokat"), 120, QStringLiteral("Ankara"), 2);
        addLine(QStringLiteral("Tokat"), 121, QStringLiteral("İzmir"), 0);
        addLine(QStringLiteral("Ankara"), 300, QStringLiteral("Tokat"), 2);
        addLine(QStringLiteral("Tokat"), 122, QStringLiteral("Sivas"), 1); // counted, none stored
        addTrip(7, QStringLiteral("pazartesi"), 120, QStringLiteral("08:00:00"));
        addTrip(55, QStringLiteral("cuma"), 300, QStringLiteral("21:15:00"));
        addTrip(9, QStringLiteral("pazartesi"), 120, QStringLiteral("13:30:00"));
        addTrip(7, QStringLiteral("cuma"), 300, QStringLiteral("06:45:00"));
        createForms();
    }

    void addLine(const QString &from, int hat, const QString &to, int trips)
    {
        store.db()
            .exec(QStringLiteral("INSERT INTO hatlar VALUES (?,?,?,?,?,?,?)"),
                  {from, hat, to, QStringLiteral("pazartesi"), trips, QString(), 450})
            .finish();
    }

    void addTrip(int no, const QString &day, int hat, const QString &time)
    {
        store.db()
            .exec(QStringLiteral("INSERT INTO sefer VALUES (?,?,?,?,?,?,?,?)"),
                  {no, day, QStringLiteral("Kelkit"), hat, QStringLiteral("6 saat"), time,
                   QString(), QString()})
            .finish();
    }

    // The line the destination grid would stand on.
    static void chooseLine(const QString &branch, int hat)
    {
        ASSERT_TRUE(Datamod->sube->Locate(QStringLiteral("Sube_adi"), branch));
        Datamod->nere->Close();
        Datamod->nere->Params()[0].setAsString(branch);
        Datamod->nere->Open();
        ASSERT_TRUE(Datamod->nere->Locate(QStringLiteral("Hat_no"), hat));
    }

    // The chooser with the trip number typed and "&Tamam" pressed; true when it stayed open.
    static bool paint(const QString &trip)
    {
        return showAndDo(sefer, [trip] {
            tripBox()->setEditText(trip);
            press(sefer, "tamam");
        });
    }

    static std::vector<int> codes()
    {
        std::vector<int> out;
        for (int n = 1; n <= 46; ++n)
            out.push_back(forms::tag(seat(n)));
        return out;
    }
};
