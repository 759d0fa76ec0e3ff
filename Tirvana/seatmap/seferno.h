#pragma once

#include "platform/forms/form.h"

namespace Ui { class Tsefer; }

// The window "Seferno". Its controls come with the work that gives it its behaviour.
class Tsefer : public forms::Form
{
    Q_OBJECT

public:
    explicit Tsefer(QWidget *parent = nullptr);
    ~Tsefer() override;

private:
    Ui::Tsefer *ui;
};

extern Tsefer *sefer;
