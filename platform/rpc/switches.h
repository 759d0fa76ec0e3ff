#pragma once

#include <QStringList>

namespace rpc {

// How the program was started, from its command-line switches ("/" or "-", any case).
enum class StartMode { User, Automation, RegServer, UnregServer };

// Checked in this order: AUTOMATION or EMBEDDING, then REGSERVER, then UNREGSERVER.
StartMode startModeFrom(const QStringList &arguments);

} // namespace rpc
