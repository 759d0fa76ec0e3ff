#pragma once

#include "platform/forms/form.h"

namespace Ui { class Tsubem; }

// The window "Şube_İşlem". Its controls come with the work that gives it its behaviour.
class Tsubem : public forms::Form
{
    Q_OBJECT

public:
    explicit Tsubem(QWidget *parent = nullptr);
    ~Tsubem() override;

private:
    Ui::Tsubem *ui;
};

extern Tsubem *subem;
