// Dialogs: message boxes, popup menus, file dialogs, calendars, the printer dialog, and the URLs
// and downloads meant for the user's machine, all through the connected presenter.
//
// Each asking call blocks its thread until the presenter answers; meanwhile the thread's windows
// take no input (actions for them are refused) and other threads go on. Without a presenter, or
// when the runtime is ending every loop, a dialog answers at once as cancelled: a message box
// (written to stderr) answers Cancel when it has that button, else No, else Abort, else its
// default button (a disconnected client is Cancel everywhere); a question
// with buttons of its own texts answers 0.
//
// PresenterMessageSink connects the error manager to these dialogs, so that every numbered
// message reaches the presenter; the start-up code installs it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/data/error_manager.h"

namespace tarnuvo::ui {

// --- Message boxes ---------------------------------------------------------------------------
// A "|" in the text starts a new line. Answers the button pressed (one of `buttons`).
data::Button message(std::string_view text, std::string_view caption = {},
                     data::Icon icon = data::Icon::Exclamation, unsigned buttons = data::Button_Ok,
                     data::Button default_button = data::Button_Ok);
data::Button message(const data::MessageBox& box);
// A question with buttons of its own texts: `buttons` is "&General|&Individual|&None" ("&" before
// each access key; an empty text shows one "&OK"). Answers the number of the button pressed (1 =
// the first); a box closed without one answers `default_button` (taken as 1 when it names no
// button); 0 only when no presenter answered (the box is written to stderr then).
int ask(std::string_view text, std::string_view caption, data::Icon icon, std::string_view buttons,
        int default_button);
// The button texts of such a question, in order.
std::vector<std::string> ask_buttons(std::string_view buttons);
// A button's caption, with "&" before its access key: "&OK", "&Yes", "&No", "Cancel", "&Retry",
// "&Abort", "&Ignore".
const char* button_text(data::Button button);
// The buttons of a set, in the order a message box shows them.
std::vector<data::Button> buttons_of(unsigned buttons);

// --- Popup menus -------------------------------------------------------------------------------
// `items` is "a|b|-|c": "-" is a separator and takes no number; a leading "~" shows an item
// greyed out (it keeps its number and cannot be chosen); a leading "+" or "-" before a text marks
// it checked or not. Answers the chosen item's number (1 = the first item), 0 when cancelled.
int popup(std::string_view items);
struct PopupItem {
  std::string text;  // without its markers
  bool enabled = true;
  bool checked = false;
};
// The numbered items of a popup text, in number order.
std::vector<PopupItem> popup_items(std::string_view items);

// --- Files, dates and the user's machine ----------------------------------------------------
// `mask` pairs descriptions and patterns: "CSV files|*.csv|All files|*.*". `file` is the name
// proposed. Answers the path chosen, nullopt when cancelled.
std::optional<std::string> file_dialog(std::string_view title, std::string_view mask, bool save,
                                       std::string_view file = {});
// A calendar starting at day number `start` (0: today). Answers the day chosen, nullopt when
// cancelled.
std::optional<int32_t> calendar(std::string_view title, int32_t start);
// The printer dialog titled `title` offering `names` (none may hold "|"), with the printer
// `preselected` (0-based; out of range proposes the first) proposed. Answers the name chosen, one
// of `names`; nullopt when cancelled.
std::optional<std::string> printer_dialog(std::string_view title,
                                          const std::vector<std::string>& names, int preselected);
// Recorded by the presenter: the URL to open and the file to copy to the user's machine.
void open_url(std::string_view url);
void download_to_client(std::string_view path);
// Puts the text on the clipboard of the user's desktop (the client's in server mode).
void set_clipboard(std::string_view text);
// Tells the user in the frame's status bar what a step did that shows nowhere else (a backup
// written, where a file went); the line stays until the next one.
void show_status(std::string_view text);

// The error manager's window to the user.
class PresenterMessageSink : public data::MessageSink {
 public:
  data::Button show(const data::MessageBox& box) override;
};

}  // namespace tarnuvo::ui
