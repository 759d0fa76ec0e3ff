#pragma once

#include "platform/forms/form.h"

namespace Ui { class Tkoltuk; }

// The window "koltuk". Its controls come with the work that gives it its behaviour.
class Tkoltuk : public forms::Form
{
    Q_OBJECT

public:
    explicit Tkoltuk(QWidget *parent = nullptr);
    ~Tkoltuk() override;

private:
    Ui::Tkoltuk *ui;
};

extern Tkoltuk *koltuk;
