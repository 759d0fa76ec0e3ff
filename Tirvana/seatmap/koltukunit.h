#pragma once

#include "platform/forms/form.h"

namespace Ui { class Tkoltuk; }

// The seat record view "koltuk": the record Datamod.sefer stands on, read-only.
class Tkoltuk : public forms::Form
{
    Q_OBJECT

public:
    explicit Tkoltuk(QWidget *parent = nullptr);
    ~Tkoltuk() override;

    Ui::Tkoltuk *ui;
};

extern Tkoltuk *koltuk;
