// The report engine's process-wide globals (`FRB::...`) and the designer's style object
// (`CFRBSTYLE`). Start-up hands the style object over; the print procedures and the report
// manager set the rest before each print.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/core/fields.h"

namespace tarnuvo::report {

// The designer's look: icons registered by name; the engine asks it when it opens a window.
class ReportStyle {
 public:
  void ADDICON(std::string icon_file, std::string name) {
    std::lock_guard<std::mutex> lock(mutex_);
    icons_.emplace_back(std::move(icon_file), std::move(name));
  }
  std::vector<std::pair<std::string, std::string>> icons() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return icons_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::pair<std::string, std::string>> icons_;
};

// Shared by every thread; the texts serve one print hand-off at a time under `mutex`.
struct EngineGlobals {
  std::mutex mutex;
  Str<80> REPORTFILENAME{};
  Str<128> REPORTSEARCHPATH{};
  Str<64> USERNAME{};
  Str<64> COMPANYNAME{};
  Str<7> LIBLANGUAGE{};
  std::string INIFILENAME;
  std::atomic<int32_t> REPORTEDITACTION{0};
  std::atomic<uint8_t> USESAVEDDEVMODE{0};
  std::atomic<uint8_t> SKIPPREVIEW{0};
  std::atomic<int32_t> DESKTOPTHREAD{0};
  std::atomic<int32_t> REPORTMANAGERTHREAD{0};
  std::atomic<ReportStyle*> STYLECLASS{nullptr};

  EngineGlobals();
};

extern EngineGlobals FRB;

}  // namespace tarnuvo::report
