#pragma once

#include "platform/forms/form.h"

namespace Ui { class TFormcalisan; }

// The window "Çalışanlar". Its controls come with the work that gives it its behaviour.
class TFormcalisan : public forms::Form
{
    Q_OBJECT

public:
    explicit TFormcalisan(QWidget *parent = nullptr);
    ~TFormcalisan() override;

private:
    Ui::TFormcalisan *ui;
};

extern TFormcalisan *Formcalisan;
