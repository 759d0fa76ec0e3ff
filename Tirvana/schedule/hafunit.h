#pragma once

#include "platform/forms/form.h"

class QToolButton;

namespace Ui { class Thafprg; }

// The weekly program: seven day buttons, one always down, and the grid of that day's trips.
class Thafprg : public forms::Form
{
    Q_OBJECT

public:
    explicit Thafprg(QWidget *parent = nullptr);
    ~Thafprg() override;

    void FormActivate() override;

    // Shows the trips stored under the day word.
    void sor(const QString &gun);
    // Puts every day button up; the group keeps its down button down.
    void normal();

    Ui::Thafprg *ui;

private:
    void gunClick(QToolButton *button, const QString &gun);
    void S1Click();
    void S2Click();
    void S3Click();
    void S4Click();
    void S5Click();
    void S6Click();
    void S7Click();
};

extern Thafprg *hafprg;
