#pragma once

#include "platform/forms/form.h"

#include <optional>

class QLabel;

namespace Ui { class That_is; }
namespace db { class Dataset; class Field; }

// Line administration: browses the lines, adds one under a fresh number, changes a price,
// and deletes a line with its trips and their seat records.
class That_is : public forms::Form
{
    Q_OBJECT

public:
    explicit That_is(QWidget *parent = nullptr);
    ~That_is() override;

    void FormActivate() override;
    void FormClose();

    Ui::That_is *ui;

private:
    void ekleClick();
    void silClick();
    void degisClick();
    void Button1Click();

    void hatSil(int hatNo);
};

extern That_is *hat_is;

// Line and trip numbers run from 0 to 4999.
constexpr int kNumaraSayisi = 5000;

// A number from 0 to 4999 that no record of the dataset holds in the field, drawn at random;
// none when all are taken. Leaves the dataset on its first record.
std::optional<int> bosNumara(db::Dataset *dataset, const db::Field *field);

// Sizes a label to its text within the room left of the control beside it; where the fallback
// face is wider than the one the windows were laid out for, the text is narrowed to fit.
void etiketSigdir(QLabel *label, const QWidget *beside);
