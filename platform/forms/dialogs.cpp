#include "dialogs.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDebug>
#include <QFileDialog>
#include <QInputDialog>
#include <QPrintDialog>

namespace forms {

namespace {
std::unique_ptr<Dialogs> &current()
{
    static std::unique_ptr<Dialogs> dialogs = std::make_unique<RealDialogs>();
    return dialogs;
}
} // namespace

Dialogs &Dialogs::instance() { return *current(); }

std::unique_ptr<Dialogs> Dialogs::install(std::unique_ptr<Dialogs> dialogs)
{
    std::swap(current(), dialogs);
    return dialogs;
}

static QString applicationTitle()
{
    return QApplication::applicationDisplayName().isEmpty() ? QApplication::applicationName()
                                                             : QApplication::applicationDisplayName();
}

void RealDialogs::showMessage(const QString &text)
{
    QMessageBox box(QMessageBox::NoIcon, applicationTitle(), text, QMessageBox::Ok,
                    QApplication::activeWindow());
    box.exec();
}

void RealDialogs::showError(const QString &text)
{
    QMessageBox box(QMessageBox::Critical, applicationTitle(), text, QMessageBox::Ok,
                    QApplication::activeWindow());
    box.exec();
}

QMessageBox::StandardButton RealDialogs::messageBox(const QString &text, const QString &title,
                                                    QMessageBox::StandardButtons buttons,
                                                    QMessageBox::StandardButton defaultButton,
                                                    QMessageBox::Icon icon)
{
    QMessageBox box(icon, title, text, buttons, QApplication::activeWindow());
    box.setDefaultButton(defaultButton);
    return QMessageBox::StandardButton(box.exec());
}

std::optional<QString> RealDialogs::inputBox(const QString &title, const QString &prompt,
                                             const QString &defaultText)
{
    bool ok = false;
    const QString text = QInputDialog::getText(QApplication::activeWindow(), title, prompt,
                                               QLineEdit::Normal, defaultText, &ok);
    if (!ok)
        return std::nullopt;
    return text;
}

void RealDialogs::beep() { QApplication::beep(); }

bool RealDialogs::openUrl(const QUrl &url) { return QDesktopServices::openUrl(url); }

std::optional<QString> RealDialogs::saveFileName(const QString &title, const QString &fileName,
                                                 const QString &filter)
{
    const QString file
        = QFileDialog::getSaveFileName(QApplication::activeWindow(), title, fileName, filter);
    if (file.isEmpty())
        return std::nullopt;
    return file;
}

std::unique_ptr<QPrinter> RealDialogs::choosePrinter(const QString &title)
{
    auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    QPrintDialog dialog(printer.get(), QApplication::activeWindow());
    dialog.setWindowTitle(title);
    if (dialog.exec() != QDialog::Accepted)
        return nullptr;
    return printer;
}

std::optional<QString> ConsoleDialogs::saveFileName(const QString &title, const QString &,
                                                    const QString &)
{
    qWarning().noquote() << title << "- cancelled";
    return std::nullopt;
}

std::unique_ptr<QPrinter> ConsoleDialogs::choosePrinter(const QString &title)
{
    qWarning().noquote() << title << "- cancelled";
    return nullptr;
}

namespace {
std::optional<QString> takeFront(std::deque<std::optional<QString>> &queue)
{
    if (queue.empty())
        return std::nullopt;
    std::optional<QString> front = std::move(queue.front());
    queue.pop_front();
    return front;
}
} // namespace

std::optional<QString> ScriptedDialogs::saveFileName(const QString &title,
                                                     const QString &fileName, const QString &)
{
    shown.push_back({Kind::Save, title, fileName});
    return takeFront(m_saves);
}

std::unique_ptr<QPrinter> ScriptedDialogs::choosePrinter(const QString &title)
{
    shown.push_back({Kind::Print, title, {}});
    const std::optional<QString> file = takeFront(m_prints);
    if (!file)
        return nullptr;
    auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    printer->setOutputFormat(QPrinter::PdfFormat);
    printer->setOutputFileName(*file);
    return printer;
}

bool ConsoleDialogs::openUrl(const QUrl &url)
{
    qInfo().noquote() << "Open" << url.toString() << "in a web browser";
    return true;
}

bool ScriptedDialogs::openUrl(const QUrl &url)
{
    shown.push_back({Kind::Browser, {}, url.toString()});
    return browserOpens;
}

void ConsoleDialogs::showMessage(const QString &text) { qInfo().noquote() << text; }

void ConsoleDialogs::showError(const QString &text) { qCritical().noquote() << text; }

QMessageBox::StandardButton ConsoleDialogs::messageBox(const QString &text, const QString &title,
                                                       QMessageBox::StandardButtons,
                                                       QMessageBox::StandardButton defaultButton,
                                                       QMessageBox::Icon)
{
    qWarning().noquote() << title << ":" << text << "- answered with the default";
    return defaultButton;
}

std::optional<QString> ConsoleDialogs::inputBox(const QString &title, const QString &prompt,
                                                const QString &)
{
    qWarning().noquote() << title << ":" << prompt << "- cancelled";
    return std::nullopt;
}

void ScriptedDialogs::showMessage(const QString &text) { shown.push_back({Kind::Message, {}, text}); }

void ScriptedDialogs::showError(const QString &text) { shown.push_back({Kind::Error, {}, text}); }

QMessageBox::StandardButton ScriptedDialogs::messageBox(const QString &text, const QString &title,
                                                        QMessageBox::StandardButtons buttons,
                                                        QMessageBox::StandardButton defaultButton,
                                                        QMessageBox::Icon icon)
{
    shown.push_back({Kind::Question, title, text, buttons, defaultButton, icon});
    if (m_answers.empty())
        return defaultButton;
    const auto answer = m_answers.front();
    m_answers.pop_front();
    return answer;
}

std::optional<QString> ScriptedDialogs::inputBox(const QString &title, const QString &prompt,
                                                 const QString &)
{
    shown.push_back({Kind::Input, title, prompt});
    if (m_inputs.empty())
        return std::nullopt;
    const bool cancelled = !m_inputs.front().has_value();
    const QString text = m_inputs.front().value_or(QString());
    m_inputs.pop_front();
    if (cancelled)
        return std::nullopt;
    return text;
}

QStringList ScriptedDialogs::texts() const
{
    QStringList out;
    for (const Shown &s : shown)
        out << s.text;
    return out;
}

QStringList ScriptedDialogs::texts(Kind kind) const
{
    QStringList out;
    for (const Shown &s : shown)
        if (s.kind == kind)
            out << s.text;
    return out;
}

std::vector<ScriptedDialogs::Shown> ScriptedDialogs::questions() const
{
    std::vector<Shown> out;
    for (const Shown &s : shown)
        if (s.kind == Kind::Question)
            out.push_back(s);
    return out;
}

ScopedScriptedDialogs::ScopedScriptedDialogs()
{
    auto scripted = std::make_unique<ScriptedDialogs>();
    m_scripted = scripted.get();
    m_previous = Dialogs::install(std::move(scripted));
}

ScopedScriptedDialogs::~ScopedScriptedDialogs() { Dialogs::install(std::move(m_previous)); }

} // namespace forms
