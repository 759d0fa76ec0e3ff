#pragma once

#include "platform/forms/form.h"

namespace Ui { class Tkoltuk; }

namespace tickets { struct Ticket; }

// The seat record view "koltuk": the record Datamod.sefer stands on, read-only, and below it
// the seat's ticket as the head office sees it (ID and phone in full).
class Tkoltuk : public forms::Form
{
    Q_OBJECT

public:
    explicit Tkoltuk(QWidget *parent = nullptr);
    ~Tkoltuk() override;

    void FormActivate() override;

    Ui::Tkoltuk *ui;

private:
    void showTicket(const tickets::Ticket *ticket);
};

extern Tkoltuk *koltuk;
