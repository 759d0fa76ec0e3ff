#pragma once

#include "platform/forms/form.h"

namespace Ui { class Tveri; }
class Tbiletbul;
class Traporlar;

// The data operations menu: a column of buttons standing against the main window's
// right edge, each opening an administration window, the head office's ticket finder
// and its reports.
class Tveri : public forms::Form
{
    Q_OBJECT

public:
    explicit Tveri(QWidget *parent = nullptr);
    ~Tveri() override;

    void FormCreate() override;
    void FormActivate() override;

    Ui::Tveri *ui;

protected:
    void keyPressEvent(QKeyEvent *event) override { FormKeyPress(event); }

private:
    // Esc closes the menu whichever button has the focus; other keys pass on.
    void FormKeyPress(QKeyEvent *event);

    void Button1Click();
    void Button2Click();
    void Button3Click();
    void Button5Click();
    void Button6Click();
    void Button7Click();
    void Button8Click();
    void Button4Click();

    // Made at their first opening; beyond the form set that start-up creates.
    Tbiletbul *m_biletbul = nullptr;
    Traporlar *m_raporlar = nullptr;
};

extern Tveri *veri;
