#include "application.h"

#include "handler.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFont>

namespace forms {

namespace {
Application *g_application = nullptr;
}

// Asks the close queries when the main window is about to close by any means.
class Application::CloseFilter : public QObject
{
public:
    explicit CloseFilter(Application *app) : m_app(app) {}
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Close && watched == m_app->m_mainForm) {
            if (!m_app->closeQuery()) {
                event->ignore();
                return true;
            }
            m_app->m_terminated = true;
            QCoreApplication::quit();
        }
        return false;
    }

private:
    Application *m_app;
};

Application::Application()
{
    g_application = this;
    QApplication::setQuitOnLastWindowClosed(false);
    // The windows are laid out for an 8-point sans face.
    QFont::insertSubstitutions(QStringLiteral("MS Sans Serif"),
                               {QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans")});
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setPointSize(8);
    QApplication::setFont(font);
}

Application::~Application()
{
    // Windows and data modules go in the reverse of their creation order.
    for (auto it = m_forms.rbegin(); it != m_forms.rend(); ++it)
        delete *it;
    for (auto it = m_modules.rbegin(); it != m_modules.rend(); ++it)
        delete *it;
    delete m_closeFilter;
    if (g_application == this)
        g_application = nullptr;
}

Application *Application::instance() { return g_application; }

void Application::runCreationHandler(Form *form)
{
    guard([form] { form->FormCreate(); });
}

bool Application::closeQuery()
{
    for (const auto &query : m_closeQueries)
        if (!query())
            return false;
    return true;
}

int Application::Run()
{
    if (!m_mainForm)
        return 0;
    if (!m_closeFilter) {
        m_closeFilter = new CloseFilter(this);
        m_mainForm->installEventFilter(m_closeFilter);
    }
    m_mainForm->show();
    guard([this] { m_mainForm->FormActivate(); });
    Q_EMIT m_mainForm->activated();
    if (m_terminated)
        return 0;
    return QApplication::exec();
}

void Application::Terminate()
{
    m_terminated = true;
    QCoreApplication::quit();
}

} // namespace forms
