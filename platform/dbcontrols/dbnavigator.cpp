#include "dbnavigator.h"

#include "datasource.h"

#include "platform/db/dataset.h"
#include "platform/forms/dialogs.h"
#include "platform/forms/handler.h"

#include <QHBoxLayout>
#include <QToolButton>

#include <bit>

namespace dbc {

using Button = DBNavigator::NavigateButton;

namespace {
struct ButtonLook
{
    Button which;
    const char *glyph;
    const char *hint;
};

constexpr ButtonLook kLooks[DBNavigator::kButtonCount] = {
    {Button::First, "|\u25c0", "First record"},
    {Button::Prior, "\u25c0", "Prior record"},
    {Button::Next, "\u25b6", "Next record"},
    {Button::Last, "\u25b6|", "Last record"},
    {Button::Insert, "+", "Insert record"},
    {Button::Delete, "\u2212", "Delete record"},
    {Button::Edit, "\u25b2", "Edit record"},
    {Button::Post, "\u2713", "Post edit"},
    {Button::Cancel, "\u2717", "Cancel edit"},
    {Button::Refresh, "\u21bb", "Refresh data"},
};
} // namespace

int DBNavigator::slot(NavigateButton which)
{
    return std::countr_zero(unsigned(which));
}

DBNavigator::DBNavigator(QWidget *parent) : QWidget(parent)
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    for (const ButtonLook &look : kLooks) {
        auto *b = new QToolButton(this);
        b->setText(QString::fromUtf8(look.glyph));
        const QString hint = QString::fromLatin1(look.hint);
        b->setToolTip(hint);
        b->setObjectName(QStringLiteral("nav") + hint.section(QLatin1Char(' '), 0, 0));
        b->setFocusPolicy(Qt::NoFocus); // a click must not take the focus from a bound edit
        b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        const Button which = look.which;
        connect(b, &QToolButton::clicked, this, [this, which] { BtnClick(which); });
        layout->addWidget(b);
        m_buttons[size_t(slot(which))] = b;
    }
    updateButtons();
}

QToolButton *DBNavigator::button(NavigateButton which) const
{
    return m_buttons[size_t(slot(which))];
}

void DBNavigator::setDataSource(DataSource *source)
{
    if (m_source == source)
        return;
    if (m_source)
        disconnect(m_source, nullptr, this, nullptr);
    m_source = source;
    if (source) {
        connect(source, &DataSource::dataSetChanged, this, &DBNavigator::updateButtons);
        connect(source, &DataSource::stateChanged, this, &DBNavigator::updateButtons);
        connect(source, &DataSource::recordChanged, this, &DBNavigator::updateButtons);
        connect(source, &DataSource::dataReset, this, &DBNavigator::updateButtons);
        connect(source, &QObject::destroyed, this, &DBNavigator::updateButtons);
    }
    updateButtons();
}

void DBNavigator::setVisibleButtons(NavigateButtons buttons)
{
    m_visible = buttons;
    for (const ButtonLook &look : kLooks)
        button(look.which)->setVisible(buttons.testFlag(look.which));
}

void DBNavigator::updateButtons()
{
    const db::Dataset *ds = m_source ? m_source->DataSet() : nullptr;
    const bool active = ds && ds->Active();
    const bool editing = active
                         && (ds->State() == db::DataSetState::Edit
                             || ds->State() == db::DataSetState::Insert);
    const bool canModify = active && ds->CanModify();
    const bool up = active && !ds->Bof();
    const bool down = active && !ds->Eof();
    button(Button::First)->setEnabled(up);
    button(Button::Prior)->setEnabled(up);
    button(Button::Next)->setEnabled(down);
    button(Button::Last)->setEnabled(down);
    button(Button::Insert)->setEnabled(canModify);
    button(Button::Delete)->setEnabled(canModify && !(ds->Bof() && ds->Eof()));
    button(Button::Edit)->setEnabled(canModify && !editing);
    button(Button::Post)->setEnabled(canModify && editing);
    button(Button::Cancel)->setEnabled(canModify && editing);
    button(Button::Refresh)->setEnabled(active);
}

void DBNavigator::BtnClick(NavigateButton which)
{
    forms::guard([this, which] { perform(which); });
}

void DBNavigator::perform(NavigateButton which)
{
    db::Dataset *ds = m_source ? m_source->DataSet() : nullptr;
    if (!ds)
        return;
    switch (which) {
    case Button::First: ds->First(); break;
    case Button::Prior: ds->Prior(); break;
    case Button::Next: ds->Next(); break;
    case Button::Last: ds->Last(); break;
    case Button::Insert: ds->Insert(); break;
    case Button::Edit: ds->Edit(); break;
    case Button::Post: ds->Post(); break;
    case Button::Cancel: ds->Cancel(); break;
    case Button::Refresh: ds->Refresh(); break;
    case Button::Delete:
        if (m_confirmDelete) {
            const auto answer = forms::Dialogs::instance().messageBox(
                QStringLiteral("Delete record?"), QStringLiteral("Confirm"),
                QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Ok, QMessageBox::Question);
            if (answer != QMessageBox::Ok)
                return;
        }
        ds->Delete();
        break;
    }
    Q_EMIT clicked(which);
}

} // namespace dbc
