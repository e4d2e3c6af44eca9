/*
 * Turns each dialog call into a DialogRequest sent to the presenter through the calling thread's
 * context. Asking calls go through wait_answer. It routes the dialog id to this thread, queues and
 * flushes the request, then loops on the thread's inbound queue until this dialog's answer
 * arrives. Meanwhile it drops answers meant for other dialogs, refuses actions and still delivers
 * posted events. One-way calls such as open_url go through tell, which queues and flushes without
 * waiting. The public functions then map a missing, cancelled or out-of-range answer onto a
 * fallback of their own.
 */
#include "platform/ui/dialogs.h"

#include <atomic>
#include <cstdio>

#include "platform/core/datetime.h"
#include "platform/ui/thread_context.h"
#include "platform/ui/window.h"

namespace tarnuvo::ui {
namespace {

// Message boxes show their buttons in this sequence, whatever the bit order of the set.
constexpr data::Button kButtonOrder[] = {
    data::Button_Ok,    data::Button_Yes,    data::Button_No,    data::Button_Abort,
    data::Button_Retry, data::Button_Ignore, data::Button_Cancel};

// Splits on every '|' with no escaping and keeps empty pieces: "a||b" gives "a", "" and "b", and
// "" gives one empty piece.
std::vector<std::string_view> split_bar(std::string_view s) {
  std::vector<std::string_view> out;
  size_t start = 0;
  for (;;) {
    size_t bar = s.find('|', start);
    // With npos as the count, substr takes the rest of the string.
    out.push_back(s.substr(start, bar == std::string_view::npos ? bar : bar - start));
    if (bar == std::string_view::npos) break;
    start = bar + 1;
  }
  return out;
}

// Shows `request` through the presenter and waits for its answer; `answered` is false when it
// was cancelled because there is no presenter or the runtime ends every loop.
DialogAnswer wait_answer(DialogRequest request, bool& answered) {
  answered = false;
  DialogAnswer cancelled;
  cancelled.cancelled = true;
  // Returns before an id is taken or any thread state is set, so there is nothing to undo.
  if (!detail::presenter() || detail::ending()) return cancelled;
  std::shared_ptr<detail::ThreadContext> ctx = detail::current_context();
  request.id = detail::new_dialog_id();
  request.thread = ctx->number();
  // The dialog belongs to the thread's top window, or to 0 when the thread has none.
  request.window = ctx->top() ? ctx->top()->id() : 0;
  // The id is routed to this thread before the request is queued; unroute_dialog undoes this after
  // the loop.
  detail::route_dialog(request.id, request.thread);
  // The pointer is to this local request, so it is cleared after the loop, before the request goes
  // out of scope.
  ctx->set_dialog(&request);
  ctx->queue_message(request);
  ctx->flush(true);
  DialogAnswer answer = cancelled;
  for (;;) {
    detail::Inbound in;
    // The loop leaves on this dialog's answer, or on another inbound kind once the runtime is
    // ending or the presenter is gone.
    ctx->pop(in, std::nullopt);
    if (in.kind == detail::Inbound::Kind::Answer) {
      // Every answer is consumed, even one for another dialog, which is then dropped.
      ctx->consume(in.answer.seq);
      if (in.answer.dialog == request.id) {
        answer = in.answer;
        answered = true;
        break;
      }
    } else if (in.kind == detail::Inbound::Kind::Action) {
      // Each action arriving during the wait is refused with a message naming the dialog by its
      // caption, or by its text when the caption is empty.
      ctx->refuse(in.action.seq, "a dialog is open on this thread: \"" +
                                     (request.caption.empty() ? request.text : request.caption) +
                                     "\"");
      ctx->consume(in.action.seq);
      ctx->flush(true);
    } else if (in.kind == detail::Inbound::Kind::Post) {
      // Posted events still reach the matching window of this thread during the wait; an id
      // matching none of them drops the event.
      for (Window* w : ctx->windows()) {
        if (w->id() == in.window) w->post(in.event);
      }
    } else if (detail::ending() || !detail::presenter()) {
      break;
    }
  }
  ctx->set_dialog(nullptr);
  detail::unroute_dialog(request.id);
  return answer;
}

// Sends a one-way request with no routing, no set_dialog and no wait; nothing is sent without a
// presenter.
void tell(DialogKind kind, std::string_view text) {
  if (!detail::presenter()) return;
  DialogRequest request;
  request.kind = kind;
  request.text = std::string(text);
  std::shared_ptr<detail::ThreadContext> ctx = detail::current_context();
  request.id = detail::new_dialog_id();
  request.thread = ctx->number();
  request.window = ctx->top() ? ctx->top()->id() : 0;
  ctx->queue_message(std::move(request));
  ctx->flush(false);
}

}  // namespace

const char* button_text(data::Button button) {
  switch (button) {
    case data::Button_Ok:
      return "&OK";
    case data::Button_Yes:
      return "&Yes";
    case data::Button_No:
      return "&No";
    case data::Button_Cancel:
      return "Cancel";
    case data::Button_Retry:
      return "&Retry";
    case data::Button_Abort:
      return "&Abort";
    case data::Button_Ignore:
      return "&Ignore";
  }
  // Reached only for a value that is none of the seven enumerators.
  return "";
}

// Bits of the set outside the seven known buttons are ignored.
std::vector<data::Button> buttons_of(unsigned buttons) {
  std::vector<data::Button> out;
  for (data::Button b : kButtonOrder) {
    if (buttons & b) out.push_back(b);
  }
  return out;
}

data::Button message(const data::MessageBox& box) {
  // An empty set is treated as OK alone.
  unsigned buttons = box.buttons != 0 ? box.buttons : data::Button_Ok;
  // Example: buttons Yes|No with default OK give fallback Yes, the first of the set in
  // kButtonOrder.
  data::Button fallback =
      (buttons & box.default_button) ? box.default_button : buttons_of(buttons).front();
  DialogRequest request;
  request.kind = DialogKind::Message;
  request.text = box.text;
  request.caption = box.caption;
  request.icon = static_cast<uint8_t>(box.icon);
  request.buttons = buttons;
  request.default_button = fallback;
  // A box closed without a button answers Cancel when it has one, else its default.
  data::Button closed = (buttons & data::Button_Cancel) ? data::Button_Cancel : fallback;
  bool answered = false;
  DialogAnswer a = wait_answer(std::move(request), answered);
  if (!answered) {
    // Nobody to answer (the client gone, the program ending): the answer that changes least,
    // Cancel, else No, else Abort, else the default. The default of a Retry|Abort box would
    // retry for ever.
    data::Button gone = closed;
    // Example: with no answer, Retry|Abort gives Abort, Yes|No gives No, and OK alone keeps
    // closed, which is OK.
    if (!(buttons & data::Button_Cancel)) {
      if (buttons & data::Button_No) {
        gone = data::Button_No;
      } else if (buttons & data::Button_Abort) {
        gone = data::Button_Abort;
      }
    }
    // Only a missing presenter is logged; a runtime that is ending while the presenter is still
    // there prints nothing.
    if (!detail::presenter()) {
      std::fprintf(stderr, "[%s] %s -> %s\n", box.caption.c_str(), box.text.c_str(),
                   button_text(gone));
    }
    return gone;
  }
  // A cancelled answer, or one naming no button of the set, counts as closing the box.
  if (a.cancelled || (a.button & buttons) == 0) return closed;
  return static_cast<data::Button>(a.button);
}

data::Button message(std::string_view text, std::string_view caption, data::Icon icon,
                     unsigned buttons, data::Button default_button) {
  data::MessageBox box;
  box.text = std::string(text);
  box.caption = std::string(caption);
  box.icon = icon;
  box.buttons = buttons;
  box.default_button = default_button;
  return message(box);
}

std::vector<std::string> ask_buttons(std::string_view buttons) {
  if (buttons.empty()) return {button_text(data::Button_Ok)};
  std::vector<std::string> out;
  for (std::string_view part : split_bar(buttons)) out.emplace_back(part);
  return out;
}

int ask(std::string_view text, std::string_view caption, data::Icon icon, std::string_view buttons,
        int default_button) {
  std::vector<std::string> texts = ask_buttons(buttons);
  const int count = static_cast<int>(texts.size());
  // Example: three buttons with default 5 give fallback 1; with default 2 the fallback stays 2.
  const int fallback = default_button >= 1 && default_button <= count ? default_button : 1;
  DialogRequest request;
  request.kind = DialogKind::Message;
  request.text = std::string(text);
  request.caption = std::string(caption);
  request.icon = static_cast<uint8_t>(icon);
  // The presenter gets the bar-separated texts as given, or "&OK" when none were given.
  request.button_texts = buttons.empty() ? texts.front() : std::string(buttons);
  request.default_button = static_cast<unsigned>(fallback);
  bool answered = false;
  DialogAnswer a = wait_answer(std::move(request), answered);
  if (!answered) {
    if (!detail::presenter()) {
      std::fprintf(stderr, "[%.*s] %.*s -> no answer\n", static_cast<int>(caption.size()),
                   caption.data(), static_cast<int>(text.size()), text.data());
    }
    // 0 lies outside 1..count, so it tells a missing answer apart from a closed box.
    return 0;
  }
  // Closing the question answers its default.
  if (a.cancelled || a.button < 1 || a.button > static_cast<unsigned>(count)) return fallback;
  return static_cast<int>(a.button);
}

std::vector<PopupItem> popup_items(std::string_view items) {
  std::vector<PopupItem> out;
  if (items.empty()) return out;
  for (std::string_view part : split_bar(items)) {
    // A separator is skipped before numbering, so in "a|-|b" the item b is 2.
    if (part == "-") continue;
    PopupItem item;
    // Markers may repeat and mix in any order until a character that is none of them: "~+Save" is
    // disabled, checked and reads "Save".
    for (bool more = true; more && !part.empty();) {
      more = false;
      if (part.front() == '~') {
        item.enabled = false;
        part.remove_prefix(1);
        more = true;
      } else if (part.front() == '+' || part.front() == '-') {
        item.checked = part.front() == '+';
        part.remove_prefix(1);
        more = true;
      }
    }
    item.text = std::string(part);
    out.push_back(std::move(item));
  }
  return out;
}

int popup(std::string_view items) {
  DialogRequest request;
  request.kind = DialogKind::Popup;
  request.text = std::string(items);
  bool answered = false;
  DialogAnswer a = wait_answer(std::move(request), answered);
  // Items are parsed here to check the answer: a number out of range, or one naming a disabled
  // item, gives 0 whatever the presenter returned.
  std::vector<PopupItem> list = popup_items(items);
  if (!answered || a.cancelled || a.item < 1 || a.item > static_cast<int>(list.size())) return 0;
  return list[static_cast<size_t>(a.item - 1)].enabled ? a.item : 0;
}

std::optional<std::string> file_dialog(std::string_view title, std::string_view mask, bool save,
                                       std::string_view file) {
  DialogRequest request;
  request.kind = DialogKind::File;
  request.caption = std::string(title);
  request.mask = std::string(mask);
  request.save = save;
  request.text = std::string(file);
  bool answered = false;
  DialogAnswer a = wait_answer(std::move(request), answered);
  // An empty path is treated as cancelled.
  if (!answered || a.cancelled || a.path.empty()) return std::nullopt;
  return a.path;
}

std::optional<int32_t> calendar(std::string_view title, int32_t start) {
  DialogRequest request;
  request.kind = DialogKind::Calendar;
  request.caption = std::string(title);
  // A start of 0 or below asks for today's day number.
  request.date = start > 0 ? start : today();
  bool answered = false;
  DialogAnswer a = wait_answer(std::move(request), answered);
  // A day number of 0 or below from the presenter counts as cancelled.
  if (!answered || a.cancelled || a.date <= 0) return std::nullopt;
  return a.date;
}

std::optional<std::string> printer_dialog(std::string_view title,
                                          const std::vector<std::string>& names, int preselected) {
  // With no names there is nothing to offer, so no dialog is shown.
  if (names.empty()) return std::nullopt;
  DialogRequest request;
  request.kind = DialogKind::Printer;
  request.caption = std::string(title);
  for (size_t i = 0; i < names.size(); ++i) request.text += (i > 0 ? "|" : "") + names[i];
  const int count = static_cast<int>(names.size());
  // default_button carries a 1-based position: preselected 2 of 3 names sends 3, while -1 or 3
  // sends 1.
  request.default_button =
      static_cast<unsigned>(preselected >= 0 && preselected < count ? preselected + 1 : 1);
  bool answered = false;
  DialogAnswer a = wait_answer(std::move(request), answered);
  if (!answered || a.cancelled) return std::nullopt;
  // Only a printer offered is an answer.
  for (const std::string& n : names)
    if (n == a.path) return a.path;
  return std::nullopt;
}

void open_url(std::string_view url) { tell(DialogKind::OpenUrl, url); }

void download_to_client(std::string_view path) { tell(DialogKind::Download, path); }

void set_clipboard(std::string_view text) { tell(DialogKind::Clipboard, text); }

void show_status(std::string_view text) { tell(DialogKind::Status, text); }

// Every error-manager box goes through message(), including its fallbacks when there is no
// presenter.
data::Button PresenterMessageSink::show(const data::MessageBox& box) { return message(box); }

}  // namespace tarnuvo::ui
