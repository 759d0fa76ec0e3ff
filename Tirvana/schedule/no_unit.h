#pragma once

#include "platform/forms/form.h"

namespace Ui { class TFormno; }

// The window "Hat_no". Its controls come with the work that gives it its behaviour.
class TFormno : public forms::Form
{
    Q_OBJECT

public:
    explicit TFormno(QWidget *parent = nullptr);
    ~TFormno() override;

private:
    Ui::TFormno *ui;
};

extern TFormno *Formno;
