#pragma once

#include <QGroupBox>

namespace forms {

// A group box whose frame line runs through the middle of its caption, so that controls
// placed a caption's height below its top sit inside the frame, as the windows were drawn.
class GroupBox : public QGroupBox
{
    Q_OBJECT

public:
    explicit GroupBox(QWidget *parent = nullptr);
    explicit GroupBox(const QString &title, QWidget *parent = nullptr);

    // Where the frame line is drawn, and the caption on it (the widget's coordinates).
    int frameTop() const;
    QRect captionRect() const;

protected:
    void paintEvent(QPaintEvent *event) override;
};

} // namespace forms
