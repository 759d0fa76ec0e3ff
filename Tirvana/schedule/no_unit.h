#pragma once

#include "platform/forms/form.h"

namespace Ui { class TFormno; }

// The line chooser of a new trip: picks the line, draws a free trip number and counts the
// trip on the line. The caller reads no.Tag, no's text and the flag Button2.Tag.
class TFormno : public forms::Form
{
    Q_OBJECT

public:
    explicit TFormno(QWidget *parent = nullptr);
    ~TFormno() override;

    void FormCreate() override;
    void FormActivate() override;

    Ui::TFormno *ui;

private:
    void hatChange(int index);
    void tamamClick();
    void Button2Click();

    // Whether a click on tamam still ends the showing by itself.
    bool m_tamamCloses = true;
};

extern TFormno *Formno;
