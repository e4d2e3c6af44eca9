// The program's look for the report engine's windows (the designer, its dialogs and the
// document preview): `GlobalReportStyle`, the process's one style object, handed to the engine
// in FRB.STYLECLASS at start-up.
//
// LoadStyle sets the colours (00BBGGRR), the background pictures and registers the designer's
// 37 icons by name, in order, then marks the style loaded. StyleWindow restyles a window that
// has just opened; the first one loads the style, once for the whole process however many
// threads open windows at the same moment. HandleWindowEvent turns Alt pressed alone into F10
// and F10 into Alt+F in the formatter window, on the application frame's thread only.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>

#include "platform/report/engine_globals.h"

namespace tarnuvo::report {

// The name of the designer's main window.
inline constexpr const char* kFormatterWindow = "FRB:ReportFormatterWindow";
// Alt pressed alone, as an alert key; Alt+F.
inline constexpr int kAltAlone = 1024;
inline constexpr int kAltF = 1094;
inline constexpr int kStyleIconCount = 37;
// The application frame's thread, the only one where the formatter window translates keys.
inline constexpr int kFrameThread = 1;

class GlobalReportStyle : public ReportStyle {
 public:
  void LoadStyle() override;
  void StyleWindow(const std::string& name, ui::Window& window) override;
  int HandleWindowEvent(const std::string& name, ui::Window& window) override;
  void WindowClosing(const std::string& name) override;

  // The thread whose formatter window translates keys: the application frame's.
  int frame_thread = kFrameThread;

 private:
  std::mutex load_;
};

// What an engine window does as it opens: the style object handed to the engine restyles it
// (nothing when start-up handed none).
void style_engine_window(const std::string& name, ui::Window& window);
// Passes an engine window's event to the style object; its answer (0 when there is none).
int engine_window_event(const std::string& name, ui::Window& window);

}  // namespace tarnuvo::report
