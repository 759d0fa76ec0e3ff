#pragma once

#include <QDialog>

class QLabel;
class QPushButton;

namespace forms {

// A window of the form set. Every window but the main one is shown modally and hidden
// again, never destroyed, so its controls and Tag keep their contents between showings.
class Form : public QDialog
{
    Q_OBJECT

public:
    explicit Form(QWidget *parent = nullptr);

    int Tag = 0;

    // Creation handler: run once by Application::CreateForm after the global reference is set.
    virtual void FormCreate() {}
    // Activation handler: run once each time the window is shown modally, before the user
    // can act. Coming back from a child modal window is no activation.
    virtual void FormActivate() {}

    // Shows the window modally and returns its modal result.
    int ShowModal();
    // Hides the window (ending its modal showing).
    void Close();
    bool isShowingModal() const { return m_modal; }

    // A window with a single fixed border: no resizing, no maximise box.
    void setFixedBorder(const QSize &clientSize);

    // Sets the position of the window's frame on the screen.
    void moveFrameTo(int left, int top) { move(left, top); }

    // Esc closes the window only where the window says so.
    void setEscapeCloses(bool closes) { m_escapeCloses = closes; }

    // The windows have no default button: Enter presses no button that lacks the focus, and
    // a focused button takes Space. A window that wants one names it here.
    void setDefaultButton(QPushButton *button);
    QPushButton *defaultButton() const;

    void setVisible(bool visible) override;

Q_SIGNALS:
    void activated();

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void applyDefaultButtonRule();

    QPushButton *m_defaultButton = nullptr;
    bool m_modal = false;
    bool m_escapeCloses = false;
};

// Sizes a label to its text; where the text is wider than the room the layout gives it (a
// face wider than the one the windows were drawn for), the letters are narrowed to fit.
void fitLabel(QLabel *label, int room);
// Fits every text label inside the container to the room before the next control on its
// right (or the edge of its parent), with a gap of two pixels.
void fitLabels(QWidget *container);

// The integer Tag of any control (a property of the object).
int tag(const QObject *object);
void setTag(QObject *object, int value);

} // namespace forms
