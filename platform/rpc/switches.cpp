/*
 * Picks the start mode by testing the arguments for one group of switch names after another, so
 * the first group found wins whatever the order on the command line.
 */
#include "switches.h"

namespace rpc {

static bool hasSwitch(const QStringList &arguments, std::initializer_list<const char *> names)
{
    for (const QString &arg : arguments) {
        // Checking the size first keeps at(0) off an empty string and skips a bare "-".
        if (arg.size() < 2 || (arg.at(0) != QLatin1Char('/') && arg.at(0) != QLatin1Char('-')))
            continue;
        const QString name = arg.mid(1);
        for (const char *wanted : names)
            if (name.compare(QLatin1String(wanted), Qt::CaseInsensitive) == 0)
                return true;
    }
    return false;
}

StartMode startModeFrom(const QStringList &arguments)
{
    const QStringList args = arguments.mid(1); // the program's own path is no switch
    if (hasSwitch(args, {"AUTOMATION", "EMBEDDING"}))
        return StartMode::Automation;
    if (hasSwitch(args, {"REGSERVER"}))
        return StartMode::RegServer;
    if (hasSwitch(args, {"UNREGSERVER"}))
        return StartMode::UnregServer;
    return StartMode::User;
}

} // namespace rpc
