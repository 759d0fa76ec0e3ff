#pragma once

#include "platform/forms/form.h"

namespace Ui { class Tsefergos; }

// The trip finder: the operator moves Datamod->Stable to a trip (and may change it in place);
// tamam.Tag tells the caller whether the finder was left with Tamam.
class Tsefergos : public forms::Form
{
    Q_OBJECT

public:
    explicit Tsefergos(QWidget *parent = nullptr);
    ~Tsefergos() override;

    void FormActivate() override;

    Ui::Tsefergos *ui;

private:
    void tamamClick();
    void Button2Click();
};

extern Tsefergos *sefergos;
