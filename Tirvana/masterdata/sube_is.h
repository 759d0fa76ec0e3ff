#pragma once

#include "platform/forms/form.h"

namespace Ui { class Tsubem; }

// Branch administration: browses, adds, changes and deletes the records of Datamod->sube.
class Tsubem : public forms::Form
{
    Q_OBJECT

public:
    explicit Tsubem(QWidget *parent = nullptr);
    ~Tsubem() override;

    void FormCreate() override;
    void FormActivate() override;

    // What the password edit shows for a branch that has a password: never the stored hash.
    static const QString kSifreMask;

    Ui::Tsubem *ui;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void duzenClick();
    void ekleClick();
    void silClick();
    void degisClick();
    void vazgecClick();

    // The password edit is not bound to Sifre: it shows the mask, and what is typed into it
    // goes into the field as a hash when the record is saved.
    void sifreGoster();
    bool sifreTusu(QKeyEvent *event);
    void sifreYaz(bool evenUntouched);

    bool m_sifreTyped = false;
};

extern Tsubem *subem;
