#pragma once

#include "platform/rpc/objectserver.h"
#include "platform/rpc/switches.h"

#include <QStringList>

namespace forms { class Application; }

// What the program does with its command line, the registration and the object server,
// before and after the form set exists.
namespace comserver {

// Where the server listens and with which TLS files: --listen HOST:PORT, then
// $TIRVANA_LISTEN, $TIRVANA_TLS_CERT, $TIRVANA_TLS_KEY, then [server] listen=, certificate=,
// key= in $XDG_CONFIG_HOME/tirvana/server.ini; by default ws://127.0.0.1:4211/.
rpc::ServerOptions optionsFrom(const QStringList &arguments);

// The limits of the server are read from the same file, [server] section, under the names
// of rpc::Limits (times in seconds, sizes in bytes); a bad value stops start-up.

// Reads the switches and writes or removes the registration; nothing is served yet.
// Returns the start mode; with RegServer or UnregServer the program ends. Throws with the
// text to show when start-up must stop.
rpc::StartMode registerFromSwitches(const QStringList &arguments);
// The object server, listening; its endpoint written into the registration. Throws with
// the text to show (naming the address and the settings) when it cannot listen.
std::unique_ptr<rpc::ObjectServer> startServer(const QStringList &arguments);
// Both of the above, as start-up runs them around the form set.
rpc::StartMode initialize(const QStringList &arguments, std::unique_ptr<rpc::ObjectServer> *server);

// Ties the server to the running program: the question about live objects before the main
// window closes, and the end of a program that was started for a client.
void attach(rpc::ObjectServer &server, forms::Application &app, rpc::StartMode mode);

// How a login is checked against sube.db.
rpc::Credentials credentials();

inline const QString kWarningTitle = QStringLiteral("COM Server Warning");
inline const QString kWarningText = QStringLiteral(
    "There are still active COM objects in this application.  One or more clients may have "
    "references to these objects, so manually closing this application may cause those client "
    "application(s) to fail.\r\n\r\nAre you sure you want to close this application?");

} // namespace comserver
