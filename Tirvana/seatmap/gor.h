#pragma once

#include "platform/forms/form.h"

namespace Ui { class Tformgor; }

// The window "Koltuk_Görünüm". Its controls come with the work that gives it its behaviour.
class Tformgor : public forms::Form
{
    Q_OBJECT

public:
    explicit Tformgor(QWidget *parent = nullptr);
    ~Tformgor() override;

private:
    Ui::Tformgor *ui;
};

extern Tformgor *formgor;
