#pragma once

#include "platform/forms/form.h"

namespace Ui { class Thafprg; }

// The window "Haftalık Program". Its controls come with the work that gives it its behaviour.
class Thafprg : public forms::Form
{
    Q_OBJECT

public:
    explicit Thafprg(QWidget *parent = nullptr);
    ~Thafprg() override;

private:
    Ui::Thafprg *ui;
};

extern Thafprg *hafprg;
