#pragma once

#include "platform/forms/form.h"

namespace Ui { class Tsefergos; }

// The window "Kayıt". Its controls come with the work that gives it its behaviour.
class Tsefergos : public forms::Form
{
    Q_OBJECT

public:
    explicit Tsefergos(QWidget *parent = nullptr);
    ~Tsefergos() override;

private:
    Ui::Tsefergos *ui;
};

extern Tsefergos *sefergos;
