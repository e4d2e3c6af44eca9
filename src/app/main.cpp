// Tarnuvo's entry point. The GUI thread runs only the desktop presenter; the program itself
// (start-up, the frame and everything it starts) runs on thread 1 beside it, and the presenter
// stops when thread 1 has ended. As a server (see app/server/listener.h) it shows no desktop; as
// a server's client (app/client/client.h) it runs no program code.
#include <QApplication>
#include <QMetaObject>
#include <cstdio>
#include <string_view>
#include <thread>

#include "app/client/client.h"
#include "app/program.h"
#include "app/server/listener.h"
#include "platform/present/qt/qt_presenter.h"

namespace {

constexpr const char* kUsage =
    "usage: tarnuvo                  the program on this desktop, in the current folder\n"
    "       tarnuvo --connect HOST:PORT [--user USER] [--fingerprint SHA256] [--downloads DIR]\n"
    "                                the desktop client of a server\n"
    "       tarnuvo --port N [--listen ADDR] [--max-sessions K]\n"
    "                                the server, in its data folder\n"
    "       tarnuvo --add-user NAME | --remove-user NAME | --fingerprint\n"
    "                                the server's users and its certificate's fingerprint\n";

bool asks_help(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view a = argv[i];
    if (a == "--help" || a == "-h") return true;
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  if (asks_help(argc, argv)) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  // A server's desktop client: the session's windows, no program code here.
  if (int status = tarnuvo::client::client_command(argc, argv); status >= 0) return status;
  // The server's listener, a client's session, the users and the key: no desktop.
  if (int status = tarnuvo::server::server_command(argc, argv); status >= 0) return status;
  QApplication app(argc, argv);
  app.setApplicationName("Tarnuvo");
  app.setQuitOnLastWindowClosed(false);
  int status = 0;
  {
    tarnuvo::present::QtPresenter presenter;
    std::thread program([&] {
      status = tarnuvo::app::run_program(argc, argv);
      QMetaObject::invokeMethod(&app, &QApplication::quit, Qt::QueuedConnection);
    });
    app.exec();
    program.join();
  }
  return status;
}
