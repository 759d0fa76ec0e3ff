#pragma once

#include "platform/forms/form.h"

namespace Ui { class Tformsefer; }

// Trip administration: adds a trip to a line chosen in Formno, deletes a trip chosen in
// sefergos with its seat records, and confirms changes made there.
class Tformsefer : public forms::Form
{
    Q_OBJECT

public:
    explicit Tformsefer(QWidget *parent = nullptr);
    ~Tformsefer() override;

    void FormActivate() override;

    Ui::Tformsefer *ui;

private:
    void ekleClick();
    void silClick();
    void degisClick();
    void Button1Click();

    void seferSil(int hatNo, int seferNo);
};

extern Tformsefer *formsefer;
