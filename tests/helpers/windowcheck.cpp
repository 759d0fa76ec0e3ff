#include "windowcheck.h"

#include <QAbstractButton>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QPainter>

namespace testing_support {

namespace {

QString nameOf(const QWidget *w)
{
    return w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className())
                                     : w->objectName();
}

// A bevel or a line: drawn across other controls on purpose.
bool isLine(const QWidget *w) { return w->width() <= 2 || w->height() <= 2; }

QList<QWidget *> shownChildren(QWidget *parent)
{
    QList<QWidget *> out;
    for (QObject *o : parent->children()) {
        auto *w = qobject_cast<QWidget *>(o);
        if (w && !w->isWindow() && w->isVisibleTo(parent))
            out << w;
    }
    return out;
}

void check(QWidget *parent, QStringList &faults)
{
    const QList<QWidget *> children = shownChildren(parent);
    auto *box = qobject_cast<QGroupBox *>(parent);
    const int frameRow = box ? frameLineRow(box) : -1;
    for (int i = 0; i < children.size(); ++i) {
        QWidget *w = children[i];
        const QRect g = w->geometry();
        if (auto *label = qobject_cast<QLabel *>(w); label && label->pixmap().isNull()) {
            const QString text = QString(label->text()).remove(QLatin1Char('&'));
            const int needed = label->fontMetrics().horizontalAdvance(text);
            if (!text.isEmpty() && needed > label->contentsRect().width())
                faults << QStringLiteral("%1: \"%2\" needs %3 px, has %4")
                              .arg(nameOf(w), text)
                              .arg(needed)
                              .arg(label->contentsRect().width());
        }
        if (!parent->rect().contains(g) && !isLine(w))
            faults << QStringLiteral("%1 stands out of %2").arg(nameOf(w), nameOf(parent));
        if (box && g.top() <= frameRow + 1)
            faults << QStringLiteral("%1 sits on the frame line of %2 (row %3)")
                          .arg(nameOf(w), nameOf(parent))
                          .arg(frameRow);
        for (int j = i + 1; j < children.size(); ++j) {
            QWidget *other = children[j];
            if (isLine(w) || isLine(other))
                continue;
            const QRect common = g.intersected(other->geometry());
            // Neighbouring buttons drawn edge on edge share one pixel column.
            if (common.width() > 1 && common.height() > 1)
                faults << QStringLiteral("%1 and %2 cover each other").arg(nameOf(w), nameOf(other));
        }
        // Into the window's own containers, not into the insides of composite controls.
        const QByteArray kind = w->metaObject()->className();
        if (qobject_cast<QGroupBox *>(w) || kind == "QFrame" || kind == "QWidget")
            check(w, faults);
    }
}

} // namespace

int frameLineRow(QGroupBox *box)
{
    QImage image(box->size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    // The box alone: no background, no children; what is painted is the frame and the caption.
    box->render(&image, QPoint(), QRegion(), QWidget::RenderFlags());
    const int column = box->width() - 6; // right of any caption, left of the right edge
    for (int y = 0; y < image.height(); ++y)
        if (qAlpha(image.pixel(column, y)) != 0)
            return y;
    return -1;
}

QStringList layoutFaults(QWidget *window)
{
    QStringList faults;
    check(window, faults);
    return faults;
}

} // namespace testing_support
