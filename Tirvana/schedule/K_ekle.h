#pragma once

#include "platform/forms/form.h"

namespace Ui { class Tkayitekle; }

// The new line dialog: takes a line's data and appends it to the lines under the number the
// caller put into Tag.
class Tkayitekle : public forms::Form
{
    Q_OBJECT

public:
    explicit Tkayitekle(QWidget *parent = nullptr);
    ~Tkayitekle() override;

    void FormActivate() override;

    Ui::Tkayitekle *ui;

private:
    void TamamClick();
    void Button2Click();
};

extern Tkayitekle *kayitekle;
