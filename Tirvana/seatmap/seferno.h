#pragma once

#include "platform/forms/form.h"

namespace Ui { class Tsefer; }

// The trip chooser "Seferno": lists the trips of the line chosen in the seat map, paints the
// seat map from the chosen trip's seat records, or tells when the trip leaves.
class Tsefer : public forms::Form
{
    Q_OBJECT

public:
    explicit Tsefer(QWidget *parent = nullptr);
    ~Tsefer() override;

    void FormActivate() override;

    Ui::Tsefer *ui;

private:
    void tamamClick();
    void iptalClick();
    void BitBtn1Click();
};

extern Tsefer *sefer;
