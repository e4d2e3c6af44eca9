// The thin-client kit's manager (`NETMANAGER`): its ACTIVE flag decides server mode.
//
// ACTIVE comes from the command line: a session process (`--session-fd FD`, started by the
// listener for one client) runs in server mode, its windows on that client; otherwise every
// operation here is the plain local action (or nothing).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace tarnuvo::thinclient {

class NetManager {
 public:
  // Reads the command line: `--session-fd` means server mode.
  NetManager(int argc, char** argv);
  virtual ~NetManager() = default;

  // Starts the kit with the program's template version. In server mode the client's presenter
  // must be up: answers 0 when the program can go on, non-zero when there is no client.
  virtual int Start(std::string_view version, int flags);

  // Client-side look of lists and tabs; recorded, and in server mode sent to the client, which
  // applies it.
  void SetDefaultTabStyle(int style);
  void SetDefaultListboxHeaderColors(const std::vector<int32_t>& colours);

  // The session's test whether its client's presenter is up (set before the program starts).
  static void set_client_check(std::function<bool()> check);
  // The session's way to its client for the look (set before the program starts).
  static void set_look_sink(
      std::function<void(int tab_style, const std::vector<int32_t>& colours)> sink);
  // The drive tool's `mode server`: the next managers are active, the client in-process.
  static void set_forced_active(bool active);

  bool ACTIVE = false;
  std::string started_version;  // what Start was given
  int tab_style = 0;
  std::vector<int32_t> header_colours;

 private:
  void send_look() const;
};

}  // namespace tarnuvo::thinclient
