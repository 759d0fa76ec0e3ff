#pragma once

#include "platform/forms/form.h"

namespace Ui { class Tveri; }

// The data operations menu: a column of buttons standing against the main window's
// right edge, each opening an administration window.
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
    void Button4Click();
};

extern Tveri *veri;
