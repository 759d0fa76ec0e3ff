#pragma once

#include "platform/forms/form.h"

namespace Ui { class Tkayitekle; }

// The window "Kayıt Ekleme". Its controls come with the work that gives it its behaviour.
class Tkayitekle : public forms::Form
{
    Q_OBJECT

public:
    explicit Tkayitekle(QWidget *parent = nullptr);
    ~Tkayitekle() override;

private:
    Ui::Tkayitekle *ui;
};

extern Tkayitekle *kayitekle;
