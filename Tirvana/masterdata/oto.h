#pragma once

#include "platform/forms/form.h"

namespace Ui { class Totobus; }

// The window "Otobüs". Its controls come with the work that gives it its behaviour.
class Totobus : public forms::Form
{
    Q_OBJECT

public:
    explicit Totobus(QWidget *parent = nullptr);
    ~Totobus() override;

private:
    Ui::Totobus *ui;
};

extern Totobus *otobus;
