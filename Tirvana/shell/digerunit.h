#pragma once

#include "platform/forms/form.h"

namespace Ui { class Tdiger; }

// A second menu that nothing opens; it is part of the form set all the same.
class Tdiger : public forms::Form
{
    Q_OBJECT

public:
    explicit Tdiger(QWidget *parent = nullptr);
    ~Tdiger() override;

    Ui::Tdiger *ui;
};

extern Tdiger *diger;
