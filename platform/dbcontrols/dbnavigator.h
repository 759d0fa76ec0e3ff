#pragma once

#include <QFlags>
#include <QPointer>
#include <QWidget>

#include <array>

class QToolButton;

namespace dbc {

class DataSource;

// The row of buttons that moves through and edits a dataset. Each click runs through the
// application's error display, so a failing action shows its text and the window goes on.
class DBNavigator : public QWidget
{
    Q_OBJECT

public:
    enum class NavigateButton {
        First = 0x001,
        Prior = 0x002,
        Next = 0x004,
        Last = 0x008,
        Insert = 0x010,
        Delete = 0x020,
        Edit = 0x040,
        Post = 0x080,
        Cancel = 0x100,
        Refresh = 0x200,
    };
    Q_ENUM(NavigateButton)
    Q_DECLARE_FLAGS(NavigateButtons, NavigateButton)

    static constexpr int kButtonCount = 10;
    static NavigateButtons allButtons() { return NavigateButtons(0x3ff); }

    explicit DBNavigator(QWidget *parent = nullptr);

    void setDataSource(DataSource *source);
    DataSource *dataSource() const { return m_source; }

    void setVisibleButtons(NavigateButtons buttons);
    NavigateButtons visibleButtons() const { return m_visible; }

    // Delete asks first unless told not to.
    void setConfirmDelete(bool confirm) { m_confirmDelete = confirm; }
    bool confirmDelete() const { return m_confirmDelete; }

    QToolButton *button(NavigateButton which) const;

    // Runs a button's action as a click does (through the error display).
    void BtnClick(NavigateButton which);

Q_SIGNALS:
    // After a button's action succeeded.
    void clicked(dbc::DBNavigator::NavigateButton which);

private:
    static int slot(NavigateButton which);
    void perform(NavigateButton which);
    void updateButtons();

    QPointer<DataSource> m_source;
    std::array<QToolButton *, kButtonCount> m_buttons{};
    NavigateButtons m_visible = allButtons();
    bool m_confirmDelete = true;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(DBNavigator::NavigateButtons)

} // namespace dbc
