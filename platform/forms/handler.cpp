#include "handler.h"

#include "dialogs.h"

#include <exception>

namespace forms {

bool guard(const std::function<void()> &handler)
{
    try {
        handler();
        return true;
    } catch (const std::exception &e) {
        Dialogs::instance().showError(QString::fromUtf8(e.what()));
    } catch (...) {
        Dialogs::instance().showError(QStringLiteral("Unknown error"));
    }
    return false;
}

} // namespace forms
