// The backup manager window: the archives of the Backup folder, newest first, with the buttons
// to back up now, restore the chosen archive and change the settings.
#include <algorithm>

#include "platform/backup/backup_manager.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/runtime.h"
#include "platform/ui/window.h"

namespace tarnuvo::backup {
namespace {

constexpr size_t kManagerStack = 25000;
const std::vector<std::string> kStartModes = {"Off", "Daily", "Always"};

// Rounds up to whole kilobytes and groups digits by three from the right: 1,500,000 bytes give
// (1500000 + 1023) / 1024 = 1465, shown as "1,465 KB"; zero bytes give "0 KB".
std::string size_text(uint64_t bytes) {
  uint64_t kb = (bytes + 1023) / 1024;
  std::string digits = std::to_string(kb);
  std::string out;
  for (size_t i = 0; i < digits.size(); ++i) {
    // A comma goes before digit i when the digits from i to the end number a multiple of three;
    // for "1465", i = 1 leaves three.
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out + " KB";
}

ui::Cell cell(std::string text) {
  ui::Cell c;
  c.text = std::move(text);
  return c;
}

}  // namespace

// Hands ManagerWindow to ui::start together with kManagerStack and returns whatever ui::start
// returns.
int BackupManager::OpenManager() {
  return ui::start([this] { ManagerWindow(); }, kManagerStack);
}

// Edits a copy of the settings: every control's getter and setter are bound to that copy by
// reference. The kit's settings change only when OK is pressed and w.update() succeeds, and then
// SetSettings runs before SaveSettings; Cancel or closing the window drops the copy.
void BackupManager::settings_form() {
  Settings s = GetSettings();
  ui::Window w("BackupSettings", "Backup Settings");
  w.prompt("?START:Prompt", "Backup at &start:");
  w.drop_list("?START", kStartModes)
      .bind({[&] { return Value(kStartModes[static_cast<size_t>(s.at_start)]); },
             [&](const Value& v) {
               // The position in the list is the StartMode value, so kStartModes must keep the
               // enum's order: "Daily" is found at 1 and becomes StartMode::Daily, and a text not
               // in the list is refused.
               auto it = std::find(kStartModes.begin(), kStartModes.end(), v.text());
               if (it == kStartModes.end()) return false;
               s.at_start = static_cast<StartMode>(it - kStartModes.begin());
               return true;
             }});
  w.check("?ATEND", "Backup at &end")
      .bind({[&] { return Value(s.at_end ? 1 : 0); },
             [&](const Value& v) {
               s.at_end = v.integer() != 0;
               return true;
             }});
  w.check("?SMARTEXIT", "S&mart exit (no backup at end when nothing changed)")
      .bind({[&] { return Value(s.smart_exit ? 1 : 0); },
             [&](const Value& v) {
               s.smart_exit = v.integer() != 0;
               return true;
             }});
  w.prompt("?KEEP:Prompt", "&Keep archives:");
  w.spin("?KEEP", "@n3", 1, 999)
      .bind({[&] { return Value(s.keep); },
             [&](const Value& v) {
               // The setter refuses whatever lies outside the spin's own 1 to 999 range, so such a
               // value never reaches s.keep.
               if (v.integer() < 1 || v.integer() > 999) return false;
               s.keep = static_cast<int>(v.integer());
               return true;
             }});
  w.button("?OK", "&OK");
  w.button("?CANCEL", "Cancel");
  w.display();
  w.open();
  while (w.accept()) {
    const ui::Event& e = w.event();
    if (e.code == ui::EventCode::CloseWindow || e.code == ui::EventCode::CloseDown) break;
    if (e.code != ui::EventCode::Accepted) continue;
    const std::string& equate = w.at(e.control).equate;
    if (equate == "?CANCEL") break;
    // When w.update() fails, the loop goes on and the form stays open.
    if (equate == "?OK" && w.update()) {
      SetSettings(s);
      SaveSettings();
      break;
    }
  }
}

// Lists this UI thread in manager_threads_ for as long as the window is open. The title is copied
// under mutex_ only once, so a later change does not reach a window that is already open.
void BackupManager::ManagerWindow() {
  std::string title;
  {
    std::lock_guard lock(mutex_);
    title = title_;
  }
  // Listed while open, so that a backup made elsewhere (the frame's "Backup Now!") shows here.
  const int thread = ui::thread_number();
  {
    std::lock_guard lock(mutex_);
    manager_threads_.push_back(thread);
  }
  // The destructor takes the thread off the list on every way out of this method, exceptions
  // included.
  struct Unlist {
    BackupManager& kit;
    int thread;
    ~Unlist() {
      std::lock_guard lock(kit.mutex_);
      std::erase(kit.manager_threads_, thread);
    }
  } unlist{*this, thread};
  ui::Window w("BackupManager", title);
  // Widths in dialog units (a quarter of an average character): an archive's name, a date, a
  // time and a size each show whole.
  int list = w.list("?ARCHIVES", {{"Archive", 160, ui::Align::Left, ""},
                                  {"Date", 48, ui::Align::Left, ""},
                                  {"Time", 40, ui::Align::Left, ""},
                                  {"Size", 48, ui::Align::Right, ""}});
  w.button("?BACKUPNOW", "Backup &Now");
  w.button("?RESTORE", "&Restore");
  w.button("?SETTINGS", "&Settings");
  w.button("?CLOSE", "&Close");

  // Rows follow archives one for one, so the list's 1-based choice indexes archives[choice - 1].
  std::vector<ArchiveInfo> archives;
  auto fill = [&] {
    archives = Archives();
    std::vector<ui::Row> rows;
    for (const auto& a : archives)
      rows.push_back(ui::Row{{cell(a.name), cell(a.date), cell(a.time), cell(size_text(a.size))}});
    ui::ControlState& c = w.at(list);
    c.rows = std::move(rows);
    // After a refill the old choice is kept in range: a choice of 5 with three archives left
    // becomes 3, and an empty list gives 0.
    c.choice = archives.empty() ? 0 : std::clamp(c.choice, 1, static_cast<int>(archives.size()));
  };
  fill();
  w.open();
  while (w.accept()) {
    const ui::Event& e = w.event();
    if (e.code == ui::EventCode::CloseWindow || e.code == ui::EventCode::CloseDown) break;
    if (e.code == ui::EventCode::GainFocus) fill();  // archives may have come or gone meanwhile
    if (e.code != ui::EventCode::Accepted) continue;
    const std::string& equate = w.at(e.control).equate;
    if (equate == "?CLOSE") break;
    if (equate == "?BACKUPNOW") {
      BackupNow();
      fill();
    } else if (equate == "?SETTINGS") {
      settings_form();
    } else if (equate == "?RESTORE") {
      int choice = w.at(list).choice;
      if (choice < 1 || choice > static_cast<int>(archives.size())) {
        ui::message("Please choose the archive to restore.", title, data::Icon::Exclamation);
        continue;
      }
      // The open-window counter is copied under mutex_ and called without holding it; when no
      // counter is set, nothing stops the restore at this point.
      std::function<int()> counter;
      {
        std::lock_guard lock(mutex_);
        counter = open_windows_;
      }
      if (counter && counter() > 0) {
        ui::message(kCloseOthers, title, data::Icon::Exclamation);
        continue;
      }
      const std::string name = archives[static_cast<size_t>(choice - 1)].name;
      // No is the default answer, and any answer but Yes leaves the data files alone.
      data::Button b = ui::message(
          "Restore the data files from " + name +
              "?|The data files now in use are replaced; a copy of them is kept first.",
          title, data::Icon::Question, data::Button_Yes | data::Button_No, data::Button_No);
      if (b != data::Button_Yes) continue;
      // Restore checks the open windows again and reports its own outcome through tell, so nothing
      // more is shown here.
      Restore(name);
      fill();
    }
  }
}

}  // namespace tarnuvo::backup
