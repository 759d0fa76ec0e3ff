#pragma once

#include "platform/forms/form.h"

namespace Ui { class Tformsefer; }

// The window "Sefer_işleme". Its controls come with the work that gives it its behaviour.
class Tformsefer : public forms::Form
{
    Q_OBJECT

public:
    explicit Tformsefer(QWidget *parent = nullptr);
    ~Tformsefer() override;

private:
    Ui::Tformsefer *ui;
};

extern Tformsefer *formsefer;
