// The headless presenter: waiting for dialogs and answering them; what the program asked of the
// user's machine.
#include <algorithm>

#include "platform/core/casefold.h"
#include "platform/present/headless/headless_parts.h"
#include "platform/ui/events.h"

namespace tarnuvo::present {
using namespace headless;  // the parts every file of the presenter shares

// Waits under mutex_ until some pending dialog satisfies `match`. `found` points into dialogs_ and
// is copied out while the lock is still held. With several matches, the last one in dialogs_'s
// iteration order is returned.
Status HeadlessPresenter::wait_dialog_where(
    const std::function<bool(const ui::DialogRequest&)>& match, Timeout timeout,
    ui::DialogRequest* out, std::string_view what) {
  std::unique_lock lock(mutex_);
  const ui::DialogRequest* found = nullptr;
  auto ready = [&] {
    found = nullptr;
    for (const auto& [id, d] : dialogs_) {
      if (match(d)) found = &d;
    }
    return found != nullptr;
  };
  if (!wait_locked(lock, timeout, ready)) {
    return Status::Error("no " + std::string(what) + " within " + ms(timeout) + "\n" +
                         describe_locked());
  }
  if (out) *out = *found;
  return Status::Ok();
}

Status HeadlessPresenter::wait_dialog(ui::DialogKind kind, Timeout timeout,
                                      ui::DialogRequest* out) {
  return wait_dialog_where([kind](const ui::DialogRequest& d) { return d.kind == kind; }, timeout,
                           out, kind_name(kind));
}

Status HeadlessPresenter::wait_any_dialog(Timeout timeout, ui::DialogRequest* out) {
  return wait_dialog_where([](const ui::DialogRequest&) { return true; }, timeout, out, "dialog");
}

// Matches by plain substring; an empty `contains` accepts any message box.
Status HeadlessPresenter::wait_message(std::string_view contains, Timeout timeout,
                                       ui::DialogRequest* out) {
  return wait_dialog_where(
      [contains](const ui::DialogRequest& d) {
        return d.kind == ui::DialogKind::Message && d.text.find(contains) != std::string::npos;
      },
      timeout, out, "message box containing " + quoted(contains));
}

// Waits for the dialog, lets `fill` choose the answer outside the lock, then removes the request.
// A non-empty string from `fill` fails without answering. If the request vanished meanwhile,
// nothing is sent. As in act(), the seq is set before send() so wait_taken can follow it.
Status HeadlessPresenter::answer(
    ui::DialogKind kind, Timeout timeout,
    const std::function<std::string(const ui::DialogRequest&, ui::DialogAnswer&)>& fill) {
  ui::DialogRequest request;
  if (Status s = wait_dialog(kind, timeout, &request); !s.ok()) return s;
  ui::DialogAnswer a;
  a.dialog = request.id;
  if (std::string problem = fill(request, a); !problem.empty()) return Status::Error(problem);
  {
    std::lock_guard lock(mutex_);
    if (dialogs_.erase(request.id) == 0) {
      return Status::Error(std::string("the ") + kind_name(kind) + " went away unanswered");
    }
    a.seq = ++next_seq_;
    threads_[request.thread].sent = a.seq;
  }
  send(a);
  return wait_taken(request.thread, a.seq, timeout, std::string("answer to ") + kind_name(kind));
}

// Button texts are compared with same_ascii after dropping '&' marks.
Status HeadlessPresenter::answer_message(std::string_view button, Timeout timeout) {
  std::string want = without_amp(button);
  return answer(ui::DialogKind::Message, timeout,
                [&want](const ui::DialogRequest& r, ui::DialogAnswer& a) -> std::string {
                  // With custom button texts the answer is the button's 1-based position (the
                  // second text gives 2). Standard buttons answer with the data::Button value
                  // itself.
                  if (!r.button_texts.empty()) {
                    std::vector<std::string> texts = ui::ask_buttons(r.button_texts);
                    for (size_t i = 0; i < texts.size(); ++i) {
                      if (same_ascii(without_amp(texts[i]), want)) {
                        a.button = static_cast<unsigned>(i + 1);
                        return {};
                      }
                    }
                  } else {
                    for (data::Button b : ui::buttons_of(r.buttons)) {
                      if (same_ascii(without_amp(ui::button_text(b)), want)) {
                        a.button = b;
                        return {};
                      }
                    }
                  }
                  return "the message box " + quoted(r.caption + ": " + r.text) +
                         " has no button " + quoted(want) + " (it has " + button_list(r) + ")";
                });
}

// An empty optional cancels the popup. Otherwise the first item whose text matches without '&' is
// chosen, 1-based. A greyed item fails instead of being answered.
Status HeadlessPresenter::answer_popup(std::optional<std::string_view> item, Timeout timeout) {
  return answer(ui::DialogKind::Popup, timeout,
                [&item](const ui::DialogRequest& r, ui::DialogAnswer& a) -> std::string {
                  if (!item) {
                    a.cancelled = true;
                    return {};
                  }
                  std::vector<ui::PopupItem> items = ui::popup_items(r.text);
                  for (size_t i = 0; i < items.size(); ++i) {
                    if (without_amp(items[i].text) == without_amp(*item)) {
                      if (!items[i].enabled)
                        return "popup item " + quoted(*item) + " is greyed out";
                      a.item = static_cast<int>(i) + 1;
                      return {};
                    }
                  }
                  return "the popup menu " + quoted(r.text) + " has no item " + quoted(*item);
                });
}

// An empty optional or an empty path cancels; any other path is passed on as given.
Status HeadlessPresenter::answer_file(std::optional<std::string_view> path, Timeout timeout) {
  return answer(ui::DialogKind::File, timeout,
                [&path](const ui::DialogRequest&, ui::DialogAnswer& a) -> std::string {
                  if (path && !path->empty()) {
                    a.path = std::string(*path);
                  } else {
                    a.cancelled = true;
                  }
                  return {};
                });
}

// An empty optional or a date of zero or below cancels the calendar.
Status HeadlessPresenter::answer_calendar(std::optional<int32_t> date, Timeout timeout) {
  return answer(ui::DialogKind::Calendar, timeout,
                [&date](const ui::DialogRequest&, ui::DialogAnswer& a) -> std::string {
                  if (date && *date > 0) {
                    a.date = *date;
                  } else {
                    a.cancelled = true;
                  }
                  return {};
                });
}

// The request's text holds printer names separated by '|'. Wrapping both sides in bars makes only
// whole names match: "Office|Lab" becomes "|Office|Lab|", which contains "|Lab|" but not "|La|".
Status HeadlessPresenter::answer_printer(std::optional<std::string_view> name, Timeout timeout) {
  return answer(ui::DialogKind::Printer, timeout,
                [&name](const ui::DialogRequest& r, ui::DialogAnswer& a) -> std::string {
                  if (!name) {
                    a.cancelled = true;
                    return {};
                  }
                  const std::string offered = "|" + r.text + "|";
                  // An empty name or one holding '|' is refused, since it could match across or
                  // between names.
                  if (name->empty() || name->find('|') != std::string_view::npos ||
                      offered.find("|" + std::string(*name) + "|") == std::string::npos) {
                    return "the printer dialog " + quoted(r.caption) + " offers no printer " +
                           quoted(*name) + " (it offers " + printer_list(r) + ")";
                  }
                  a.path = std::string(*name);
                  return {};
                });
}

// Returns copies of the pending requests, taken under the lock.
std::vector<ui::DialogRequest> HeadlessPresenter::dialogs() const {
  std::lock_guard lock(mutex_);
  std::vector<ui::DialogRequest> out;
  for (const auto& [id, d] : dialogs_) out.push_back(d);
  return out;
}

// This accessor and the three after it return copies made under the lock, so callers never read
// the shared fields while the program's threads change them.
std::vector<std::string> HeadlessPresenter::opened_urls() const {
  std::lock_guard lock(mutex_);
  return urls_;
}

std::vector<std::string> HeadlessPresenter::downloads() const {
  std::lock_guard lock(mutex_);
  return downloads_;
}

std::string HeadlessPresenter::clipboard() const {
  std::lock_guard lock(mutex_);
  return clipboard_;
}

std::string HeadlessPresenter::status_line() const {
  std::lock_guard lock(mutex_);
  return status_;
}

}  // namespace tarnuvo::present
