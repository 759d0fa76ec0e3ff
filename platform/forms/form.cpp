#include "form.h"

#include "handler.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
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

void Form::setDefaultButton(QPushButton *button)
{
    m_defaultButton = button;
    applyDefaultButtonRule();
}

QPushButton *Form::defaultButton() const { return m_defaultButton; }

void Form::setVisible(bool visible)
{
    // Before the dialog shows itself: it would make the first auto-default button the default.
    if (visible)
        applyDefaultButtonRule();
    QDialog::setVisible(visible);
}

void Form::applyDefaultButtonRule()
{
    const QList<QPushButton *> buttons = findChildren<QPushButton *>();
    for (QPushButton *button : buttons) {
        // Buttons of a window of their own (a message box) follow their own rule.
        if (button->window() != this)
            continue;
        const bool chosen = button == m_defaultButton;
        button->setAutoDefault(chosen);
        button->setDefault(chosen);
    }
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

void fitLabels(QWidget *container)
{
    const QList<QLabel *> labels = container->findChildren<QLabel *>();
    for (QLabel *label : labels) {
        if (label->text().isEmpty() || label->isWindow())
            continue;
        QWidget *parent = label->parentWidget();
        const int top = label->y();
        const int bottom = label->y() + std::max(label->height(), label->sizeHint().height());
        int right = parent->contentsRect().right();
        const QObjectList siblings = parent->children();
        for (QObject *object : siblings) {
            auto *other = qobject_cast<QWidget *>(object);
            if (!other || other == label || other->isWindow() || !other->isVisibleTo(parent))
                continue;
            const QRect g = other->geometry();
            if (g.x() > label->x() && g.top() < bottom && g.bottom() >= top)
                right = std::min(right, g.x() - 1);
        }
        fitLabel(label, right - label->x() - 1);
    }
}

int tag(const QObject *object) { return object->property("Tag").toInt(); }

void setTag(QObject *object, int value) { object->setProperty("Tag", value); }

} // namespace forms
