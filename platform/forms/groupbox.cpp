#include "groupbox.h"

#include <QPainter>
#include <QStyle>
#include <qdrawutil.h>

namespace forms {

namespace {
constexpr int kCaptionLeft = 8; // the caption starts this far in, a blank's room each side
constexpr int kCaptionPad = 2;
} // namespace

GroupBox::GroupBox(QWidget *parent) : QGroupBox(parent) {}

GroupBox::GroupBox(const QString &title, QWidget *parent) : QGroupBox(title, parent) {}

int GroupBox::frameTop() const { return fontMetrics().height() / 2; }

QRect GroupBox::captionRect() const
{
    if (title().isEmpty())
        return {};
    const QFontMetrics metrics = fontMetrics();
    const int width = metrics.horizontalAdvance(QString(title()).remove(QLatin1Char('&')));
    return QRect(kCaptionLeft, 0, width + 2 * kCaptionPad, metrics.height());
}

void GroupBox::paintEvent(QPaintEvent *)
{
    // Drawn here, not by the style: styles put a titled frame below the caption's line.
    QPainter painter(this);
    const QRect caption = captionRect();
    painter.save();
    if (caption.isValid())
        painter.setClipRegion(QRegion(rect()) - caption);
    qDrawShadeRect(&painter, rect().adjusted(0, frameTop(), 0, 0), palette(), true, 1, 0);
    painter.restore();

    if (caption.isValid())
        style()->drawItemText(&painter, caption.adjusted(kCaptionPad, 0, -kCaptionPad, 0),
                              Qt::AlignLeft | Qt::AlignVCenter | Qt::TextShowMnemonic, palette(),
                              isEnabled(), title(), QPalette::WindowText);
}

} // namespace forms
