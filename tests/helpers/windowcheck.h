#pragma once

#include <QStringList>

class QGroupBox;
class QWidget;

namespace testing_support {

// What a user would see wrong in a window, one line per fault: a label whose text is wider
// than the label, two controls covering each other, a control standing out of its parent,
// a control of a group box on or above its frame line. An empty list: nothing to see.
QStringList layoutFaults(QWidget *window);

// The row where a group box draws the top of its frame, read from the pixels it paints.
int frameLineRow(QGroupBox *box);

} // namespace testing_support
