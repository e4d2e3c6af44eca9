// One client's session: a process of its own, started by the listener with the accepted
// connection. TLS 1.3 (handshake within 10 s), Hello both ways, the login within 30 s (three
// tries, 1 s after each failure); only then the program runs, in server mode, its windows on
// the client. A disconnect, or SIGTERM from the listener, is Cancel everywhere: every dialog
// cancelled, every window closed unsaved, the settings written, and the process ends.
#pragma once

#include <QSslConfiguration>

#include "app/server/credentials.h"

namespace tarnuvo::server {

// The server's end of a session's TLS: 1.3 only, the server's key and certificate, no client
// certificate asked.
QSslConfiguration tls_configuration(const Identity& id);

// Runs the session on the connected socket `fd` in the current folder (the data folder);
// `report_fd` (or -1) hears "login NAME" and "refused NAME" lines for the listener's log.
// `argc`/`argv` go to the program. Answers the exit status.
int run_session(int fd, int report_fd, int argc, char** argv);

}  // namespace tarnuvo::server
