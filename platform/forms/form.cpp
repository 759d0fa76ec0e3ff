#include "form.h"

#include "handler.h"

#include <QKeyEvent>
#include <QLabel>
#include <QVariant>

namespace forms {

Form::Form(QWidget *parent) : QDialog(parent)
{
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint
                   | Qt::WindowCloseButtonHint);
}

void Form::setFixedBorder(const QSize &clientSize)
{
    setWindowFlags((windowFlags() & ~Qt::WindowMaximizeButtonHint) | Qt::MSWindowsFixedSizeDialogHint);
    setFixedSize(clientSize);
}

int Form::ShowModal()
{
    setWindowModality(Qt::ApplicationModal);
    setResult(0);
    m_modal = true;
    show();
    guard([this] { FormActivate(); });
    Q_EMIT activated();
    // The activation handler may already have closed the window.
    const int result = isVisible() ? exec() : this->result();
    m_modal = false;
    return result;
}

void Form::Close()
{
    if (m_modal)
        done(0);
    else
        close();
}

void Form::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier && !m_escapeCloses) {
        event->ignore();
        return;
    }
    QDialog::keyPressEvent(event);
}

void fitLabel(QLabel *label, int room)
{
    label->adjustSize();
    const int width = label->width();
    if (width <= room)
        return;
    QFont font = label->font();
    font.setStretch(std::max(75, 100 * room / width));
    label->setFont(font);
    label->adjustSize();
}

int tag(const QObject *object) { return object->property("Tag").toInt(); }

void setTag(QObject *object, int value) { object->setProperty("Tag", value); }

} // namespace forms
