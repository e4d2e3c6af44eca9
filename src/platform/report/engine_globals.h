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

namespace tarnuvo::ui {
class Window;
}

namespace tarnuvo::report {

// The designer's look (CFRBSTYLE): the colours of entry and list controls, the background
// pictures, the icons registered by name, and what the engine calls as its windows open and
// take keys (the operations in their slot order; the base class does nothing). The fields are
// written once, before INITIALIZED becomes 1, and only read after.
class ReportStyle {
 public:
  virtual ~ReportStyle() = default;

  void ADDICON(std::string icon_file, std::string name) {
    std::lock_guard<std::mutex> lock(mutex_);
    icons_.emplace_back(std::move(icon_file), std::move(name));
  }
  // FRBICONS: (icon file, name), in the order registered.
  std::vector<std::pair<std::string, std::string>> icons() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return icons_;
  }
  // The icon file registered under `name`; empty when none is.
  std::string icon(const std::string& name) const {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const auto& [file, n] : icons_)
      if (n == name) return file;
    return {};
  }

  int32_t ENTRYCONTROLSCOLOR = 0;
  int32_t LISTCONTROLSCOLOR = 0;
  std::string APPFRAMEBACKIMAGE;
  std::string OTHERWINBACKIMAGE;
  std::atomic<int32_t> INITIALIZED{0};

  virtual void LoadStyle() {}
  virtual void StyleWindow(const std::string& /*name*/, ui::Window& /*window*/) {}
  virtual int HandleWindowEvent(const std::string& /*name*/, ui::Window& /*window*/) { return 0; }
  virtual void WindowClosing(const std::string& /*name*/) {}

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
