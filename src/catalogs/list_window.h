// What the catalogs' list windows share beside their buttons (window_buttons.h): the usual
// set-up of the main list, and the window manager that closes the window (cancelled for a
// lookup) and shows ?SELECT:2 only to a lookup.
#pragma once

#include <filesystem>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "catalogs/window_buttons.h"
#include "dictionary/globals.h"
#include "platform/ui/list_browser.h"
#include "platform/ui/window_manager.h"

namespace tarnuvo::catalogs {

// Where the lists keep their formats: the settings file in local mode, the format file
// "Formats.FDB" (of the same form) in server mode. It becomes the file's name when a store is
// made, so the mode is read then: `IniFormatStore(kFormatsFile)`.
inline constexpr const char* kServerFormatsFile = "Formats.FDB";
struct FormatsFile {
  operator std::filesystem::path() const {  // NOLINT: a name wherever a path is taken
    return GLO.server_mode() ? kServerFormatsFile : kSettingsFile;
  }
};
inline constexpr FormatsFile kFormatsFile{};

// The fuzzy search bound as `query_name` over the text `matched` (an expression): best score
// first, and with `filter` only the rows scoring at least 60.
ui::FuzzySearch fuzzy_match_search(const std::string& query_name, std::string_view matched,
                                   int tie_key, bool filter = true);

// A list column showing `field` with `picture`; a header click orders by it when `sortable`.
ui::ListColumn list_column(std::string header, int width, std::string field, std::string picture,
                           ui::Align align = ui::Align::Left, bool sortable = true);

// The usual set-up of a window's main list: the step locator on its first order, its buttons,
// its form as called procedure `update` (0: none), the fuzzy search when there is one, and its
// formats kept under `formats` in the local settings file.
void set_up_list(ui::ListBrowser& list, const ui::ListButtons& buttons, int update,
                 std::optional<ui::FuzzySearch> fuzzy, std::string formats);

// The window manager of a list window.
class ListWindow : public ui::WindowManagerClass {
 public:
  ListWindow(ui::Window& window, std::string procedure)
      : WindowManagerClass(window, std::move(procedure)) {}

  ui::ListBrowser* List = nullptr;
  int SelectButton = 0;  // hidden unless the list is a lookup; 0 when it always shows
  int CloseButton = 0;

  // Makes `list` the window's main list and an item of the manager, with its buttons.
  void AttachList(ui::ListBrowser& list, int select, int close);

  data::Level InitLists() override;
  data::Level HandleAccepted() override;

  // Initialises lists that follow the main one (its lines, its tabs): never a lookup's, and
  // without insert, change and delete when the window was opened for viewing.
  data::Level InitFollowingLists(std::initializer_list<ui::ListBrowser*> lists);

 protected:
  // When the event is the close button: the window closes, completed unless the list was a
  // lookup; true then.
  bool CloseAccepted();
};

}  // namespace tarnuvo::catalogs
