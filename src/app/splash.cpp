#include "app/splash.h"

#include <string>
#include <vector>

#include "app/program.h"
#include "platform/shell/shell.h"
#include "platform/ui/window_manager.h"

namespace tarnuvo::app {
namespace {

using data::Level;

// Each link under the label that names it.
struct Link {
  const char* label_equate;
  const char* label;
  const char* equate;
  const char* setting;  // key in section "Splash"
  const char* address;  // when the setting is empty
};
constexpr Link kLinks[] = {
    {"?STRING2", "Developed by Sorvanek", "?KESTROSITE", "MakerSite",
     "https://www.sorvanek.example/"},
    {"?STRING1", "In collaboration with Brantwell", "?BRANTWELL_SITE", "PartnerSite",
     "https://www.brantwell.example/"},
    {"?STRING2:2", "LinkedIn", "?LIN", "LinkedIn", "https://www.linkedin.com/company/sorvanek"},
    {"?STRING2:3", "Twitter", "?TWITTER", "Twitter", "https://twitter.com/sorvanek"},
    {"?STRING2:4", "YouTube", "?YOUTUBE", "YouTube", "https://www.youtube.com/@sorvanek"},
    {"?STRING2:5", "Facebook", "?FACEBOOK", "Facebook", "https://www.facebook.com/sorvanek"},
};

std::string link_address(const Link& link) {
  ProcessGlobals* g = process_globals();
  std::string address;
  if (g != nullptr && g->GlobalIniManager)
    address = g->GlobalIniManager->fetch("Splash", link.setting);
  return address.empty() ? link.address : address;
}

class SplashWindow : public ui::WindowManagerClass {
 public:
  SplashWindow(ui::Window& w, std::vector<std::pair<int, std::string>> links, int area)
      : WindowManagerClass(w, "Splash"), links_(std::move(links)), area_(area) {}

  void InitOpened() override { window().set_timer(300); }

  Level HandleAccepted() override {
    // A link's area goes before the large area.
    for (const auto& [control, address] : links_) {
      if (event().control == control) {
        Open_With_Shell(window().id(), address);
        return Level::Benign;
      }
    }
    if (event().control == area_) window().post(ui::EventCode::CloseWindow);
    return Level::Benign;
  }

  Level HandleWindowEvent() override {
    if (event().code == ui::EventCode::Timer) {
      window().set_timer(0);
      window().post(ui::EventCode::CloseWindow);
      return Level::Benign;
    }
    return WindowManagerClass::HandleWindowEvent();
  }

 private:
  std::vector<std::pair<int, std::string>> links_;
  int area_;
};

}  // namespace

void Open_With_Shell(ui::WindowId, std::string_view target) { shell::open_url(target); }

void Splash() {
  ui::Window w("Splash", "");
  // The picture is the large click area that closes the window.
  int area = w.region("?SPLASH_AREA").icon("kestro_splash.jpg");
  std::vector<std::pair<int, std::string>> links;
  // The window lays its controls out in order, so each label comes right before its link (a
  // label after its link would read as the next link's).
  for (const Link& l : kLinks) {
    w.string(l.label_equate, l.label);
    std::string address = link_address(l);
    // A region that reports clicks shows the hand cursor over it.
    links.emplace_back(w.region(l.equate).text(address), address);
  }
  SplashWindow s(w, std::move(links), area);
  s.Run();
}

}  // namespace tarnuvo::app
