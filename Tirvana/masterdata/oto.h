#pragma once

#include "platform/forms/form.h"

namespace Ui { class Totobus; }

// The bus records: edits bound to Datamod->ototablo and a navigator that does the rest.
class Totobus : public forms::Form
{
    Q_OBJECT

public:
    explicit Totobus(QWidget *parent = nullptr);
    ~Totobus() override;

    Ui::Totobus *ui;

private:
    void Button1Click();
};

extern Totobus *otobus;
