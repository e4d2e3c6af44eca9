// `Main`: the application frame. Its menus and toolbar start the program's windows, each on a
// thread of its own; it sets up the backup kit and shows the about window at start. Returns
// when the frame closes, after every other window has closed.
#pragma once

#include <string>
#include <string_view>

#include "platform/backup/backup_manager.h"
#include "platform/thinclient/net_manager.h"

namespace tarnuvo::app {

void Main(thinclient::NetManager& net, backup::BackupManager& kit);

// Starts a procedure by name on a new thread, as the frame's menus and toolbar do. A procedure
// not built into the program yet opens an empty window with its name as title. Answers the new
// thread's number (0 when no thread could be made).
int start_procedure(const std::string& name);

// The frame's menu item or toolbar button that starts `procedure` ("?UNITS" for "Units"); empty
// when none does. A client starts a procedure by pressing it.
std::string frame_entry_for(std::string_view procedure);

}  // namespace tarnuvo::app
