#pragma once

#include <QMessageBox>
#include <QPrinter>
#include <QString>
#include <QUrl>
#include <QStringList>

#include <deque>
#include <memory>
#include <optional>

namespace forms {

// Every message box, question and input box of the programs goes through here, so that
// tests can answer them. The real one shows Qt dialogs; ScriptedDialogs answers from a queue.
class Dialogs
{
public:
    virtual ~Dialogs() = default;

    // A plain box with one OK button.
    virtual void showMessage(const QString &text) = 0;
    // The application's error display: the text of an error that ended a handler.
    virtual void showError(const QString &text) = 0;
    // A question; returns the button pressed. No icon unless one is given.
    virtual QMessageBox::StandardButton messageBox(const QString &text, const QString &title,
                                                   QMessageBox::StandardButtons buttons,
                                                   QMessageBox::StandardButton defaultButton,
                                                   QMessageBox::Icon icon = QMessageBox::NoIcon) = 0;
    // A one-line input; nullopt when cancelled.
    virtual std::optional<QString> inputBox(const QString &title, const QString &prompt,
                                            const QString &defaultText) = 0;
    // A beep for a refused keystroke.
    virtual void beep() = 0;
    // Opens an address in the user's web browser; false when no browser could be started.
    virtual bool openUrl(const QUrl &url) = 0;
    // Where to save a file, proposing fileName; nullopt when cancelled.
    virtual std::optional<QString> saveFileName(const QString &title, const QString &fileName,
                                                const QString &filter) = 0;
    // Qt's print dialog: the printer chosen and set up, or none when cancelled.
    virtual std::unique_ptr<QPrinter> choosePrinter(const QString &title) = 0;

    static Dialogs &instance();
    // Replaces the dialogs in use (tests install a ScriptedDialogs); returns the old one.
    static std::unique_ptr<Dialogs> install(std::unique_ptr<Dialogs> dialogs);
};

class RealDialogs : public Dialogs
{
public:
    void showMessage(const QString &text) override;
    void showError(const QString &text) override;
    QMessageBox::StandardButton messageBox(const QString &text, const QString &title,
                                           QMessageBox::StandardButtons buttons,
                                           QMessageBox::StandardButton defaultButton,
                                           QMessageBox::Icon icon) override;
    std::optional<QString> inputBox(const QString &title, const QString &prompt,
                                    const QString &defaultText) override;
    void beep() override;
    bool openUrl(const QUrl &url) override;
    std::optional<QString> saveFileName(const QString &title, const QString &fileName,
                                        const QString &filter) override;
    std::unique_ptr<QPrinter> choosePrinter(const QString &title) override;
};

// For a program without anyone at the screen (a server on a machine without a display):
// every text goes to standard error and each question takes its default answer.
class ConsoleDialogs : public Dialogs
{
public:
    void showMessage(const QString &text) override;
    void showError(const QString &text) override;
    QMessageBox::StandardButton messageBox(const QString &text, const QString &title,
                                           QMessageBox::StandardButtons buttons,
                                           QMessageBox::StandardButton defaultButton,
                                           QMessageBox::Icon icon) override;
    std::optional<QString> inputBox(const QString &title, const QString &prompt,
                                    const QString &defaultText) override;
    void beep() override {}
    bool openUrl(const QUrl &url) override;
    std::optional<QString> saveFileName(const QString &title, const QString &fileName,
                                        const QString &filter) override;
    std::unique_ptr<QPrinter> choosePrinter(const QString &title) override;
};

// Records every box shown and answers from queues; an unscripted question is answered
// with its default button and an unscripted input box is cancelled.
class ScriptedDialogs : public Dialogs
{
public:
    enum class Kind { Message, Error, Question, Input, Browser, Save, Print };
    struct Shown
    {
        Kind kind;
        QString title;
        QString text;
        // What a question offered: its buttons, the one Enter presses, its icon.
        QMessageBox::StandardButtons buttons = QMessageBox::NoButton;
        QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
    };

    void showMessage(const QString &text) override;
    void showError(const QString &text) override;
    QMessageBox::StandardButton messageBox(const QString &text, const QString &title,
                                           QMessageBox::StandardButtons buttons,
                                           QMessageBox::StandardButton defaultButton,
                                           QMessageBox::Icon icon) override;
    std::optional<QString> inputBox(const QString &title, const QString &prompt,
                                    const QString &defaultText) override;
    void beep() override { ++beeps; }
    // Recorded as a Browser entry whose text is the address; answers browserOpens.
    bool openUrl(const QUrl &url) override;
    // Recorded as a Save entry whose text is the file proposed; answers from saveAs().
    std::optional<QString> saveFileName(const QString &title, const QString &fileName,
                                        const QString &filter) override;
    // Recorded as a Print entry; answers from printTo() with a printer writing a PDF file.
    std::unique_ptr<QPrinter> choosePrinter(const QString &title) override;

    void answer(QMessageBox::StandardButton button) { m_answers.push_back(button); }
    void input(std::optional<QString> text) { m_inputs.push_back(std::move(text)); }
    // The next save dialog's file, nullopt to cancel it; an unscripted one is cancelled.
    void saveAs(std::optional<QString> file) { m_saves.push_back(std::move(file)); }
    // The PDF file the next print dialog's printer writes, nullopt to cancel it; an
    // unscripted one is cancelled.
    void printTo(std::optional<QString> pdfFile) { m_prints.push_back(std::move(pdfFile)); }

    // The texts shown, in order (titles not included).
    QStringList texts() const;
    QStringList texts(Kind kind) const;
    // The questions asked, in order.
    std::vector<Shown> questions() const;

    std::vector<Shown> shown;
    int beeps = 0;
    bool browserOpens = true;

private:
    std::deque<QMessageBox::StandardButton> m_answers;
    std::deque<std::optional<QString>> m_inputs;
    std::deque<std::optional<QString>> m_saves;
    std::deque<std::optional<QString>> m_prints;
};

// Installs a ScriptedDialogs for the life of the object (tests).
class ScopedScriptedDialogs
{
public:
    ScopedScriptedDialogs();
    ~ScopedScriptedDialogs();
    ScriptedDialogs *operator->() { return m_scripted; }
    ScriptedDialogs &operator*() { return *m_scripted; }

private:
    ScriptedDialogs *m_scripted;
    std::unique_ptr<Dialogs> m_previous;
};

} // namespace forms
