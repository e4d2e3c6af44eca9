// The thin-client kit's manager (`NETMANAGER`): its ACTIVE flag decides server mode.
//
// Until the thin-client server exists the program always runs locally: ACTIVE stays 0 and every
// operation here is the plain local action (or nothing), which is what the callers expect of
// local mode.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tarnuvo::thinclient {

class NetManager {
 public:
  // Reads the kit's command-line parameters (none are recognised yet: local mode).
  NetManager(int argc, char** argv);
  virtual ~NetManager() = default;

  // Starts the kit with the program's template version; in server mode it would wait for the
  // client here. Answers 0 when the program can go on.
  virtual int Start(std::string_view version, int flags);

  // Client-side look of lists and tabs; recorded, applied by the thin client.
  void SetDefaultTabStyle(int style);
  void SetDefaultListboxHeaderColors(const std::vector<int32_t>& colours);

  bool ACTIVE = false;
  std::string started_version;  // what Start was given
  int tab_style = 0;
  std::vector<int32_t> header_colours;
};

}  // namespace tarnuvo::thinclient
