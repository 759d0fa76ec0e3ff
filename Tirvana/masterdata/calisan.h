#pragma once

#include "platform/forms/form.h"

namespace Ui { class TFormcalisan; }

// The employee records: edits bound to Datamod->calisan and a navigator that does the rest.
class TFormcalisan : public forms::Form
{
    Q_OBJECT

public:
    explicit TFormcalisan(QWidget *parent = nullptr);
    ~TFormcalisan() override;

    Ui::TFormcalisan *ui;

private:
    void Button1Click();
};

extern TFormcalisan *Formcalisan;
