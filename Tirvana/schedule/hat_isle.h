#pragma once

#include "platform/forms/form.h"

namespace Ui { class That_is; }

// The window "Hat_işleme". Its controls come with the work that gives it its behaviour.
class That_is : public forms::Form
{
    Q_OBJECT

public:
    explicit That_is(QWidget *parent = nullptr);
    ~That_is() override;

private:
    Ui::That_is *ui;
};

extern That_is *hat_is;
