// What the files of the headless presenter share: the texts its failure messages are made of,
// and its bounded wait. headless_presenter.cpp holds the mirror (receiving and sending),
// reading.cpp the reads and waits on it, acting.cpp the user's actions, dialogs.cpp the answers
// to dialogs and what the program asked of the user's machine.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/data/error_manager.h"
#include "platform/present/headless/headless_presenter.h"
#include "platform/ui/dialogs.h"

namespace tarnuvo::present {
namespace headless {

// A text as the user reads it: without "&" marks and without the keys after a tab.
inline std::string without_amp(std::string_view s) {
  std::string out;
  for (char c : s) {
    if (c == '\t') break;
    if (c != '&') out += c;
  }
  return out;
}

inline std::string quoted(std::string_view s) { return "\"" + std::string(s) + "\""; }

inline std::string ms(Timeout t) { return std::to_string(t.count()) + " ms"; }

inline const char* kind_name(ui::DialogKind k) {
  switch (k) {
    case ui::DialogKind::Message:
      return "message box";
    case ui::DialogKind::Popup:
      return "popup menu";
    case ui::DialogKind::File:
      return "file dialog";
    case ui::DialogKind::Calendar:
      return "calendar";
    case ui::DialogKind::OpenUrl:
      return "open URL";
    case ui::DialogKind::Download:
      return "download";
    case ui::DialogKind::Clipboard:
      return "clipboard";
    case ui::DialogKind::Printer:
      return "printer dialog";
    case ui::DialogKind::Status:
      return "status line";
  }
  return "dialog";
}

// The printers a printer dialog offers: "\"Office\", \"Tarnuvo Test Printer\"".
inline std::string printer_list(const ui::DialogRequest& d) {
  std::string out;
  size_t start = 0;
  for (;;) {
    const size_t bar = d.text.find('|', start);
    out += (start > 0 ? ", " : "") + quoted(d.text.substr(start, bar - start));
    if (bar == std::string::npos) break;
    start = bar + 1;
  }
  return out;
}

// The buttons of a message box as the user reads them: "General, Individual, None".
inline std::string button_list(const ui::DialogRequest& d) {
  std::vector<std::string> texts;
  if (!d.button_texts.empty()) {
    texts = ui::ask_buttons(d.button_texts);
  } else {
    for (data::Button b : ui::buttons_of(d.buttons)) texts.emplace_back(ui::button_text(b));
  }
  std::string out;
  for (const std::string& t : texts) out += (out.empty() ? "" : ", ") + without_amp(t);
  return out;
}

}  // namespace headless

template <typename Pred>
bool HeadlessPresenter::wait_locked(std::unique_lock<std::mutex>& lock, Timeout timeout,
                                    Pred pred) {
  return cv_.wait_for(lock, timeout, pred);
}

}  // namespace tarnuvo::present
