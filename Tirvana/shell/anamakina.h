#pragma once

#include "platform/forms/form.h"

#include <QUrl>

namespace Ui { class TAnaform; }

// The main window: the connection panel, the buttons to the other windows, and the
// removal of yesterday's seat records when it is first activated.
class TAnaform : public forms::Form
{
    Q_OBJECT

public:
    explicit TAnaform(QWidget *parent = nullptr);
    ~TAnaform() override;

    void FormCreate() override;
    void FormActivate() override;

    // Adds delta to the workstation counter and shows the new count.
    void istasyonekle(int delta);
    int toplam() const { return m_toplam; }
    // The branch name of the connection panel.
    void setSubeAdi(const QString &name);
    // The branch workstation page that "&Web Sayfası" opens in the browser.
    void setWebPage(const QUrl &url) { m_webPage = url; }

    Ui::TAnaform *ui;

private:
    void Button1Click();
    void Button2Click();
    void Button5Click();
    void Button4Click();
    void Button3Click();

    int m_toplam = 0;
    QUrl m_webPage;
};

extern TAnaform *Anaform;
