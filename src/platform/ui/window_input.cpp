// What a window does with its user's input: a key translated by the focused control (typing,
// cursor keys, spin steps, list and drop-down keys, the alert keys), and a user action of the
// scripted user or a presenter (a click, a choice, a typed text, a close) taken as the runtime
// takes it.
#include <algorithm>
#include <optional>

#include "platform/ui/thread_context.h"
#include "platform/ui/window.h"

namespace tarnuvo::ui {
namespace {

bool is_text_input(ControlType t) {
  return t == ControlType::Entry || t == ControlType::Text || t == ControlType::Spin ||
         t == ControlType::DropCombo;
}

std::string name_of(const ControlState& c) {
  return c.equate.empty() ? "control #" + std::to_string(c.id) : c.equate;
}

char ascii_upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

std::string ascii_upper(std::string s) {
  for (char& c : s) c = ascii_upper(c);
  return s;
}

// Where a multi-line text's cursor is: its byte offset, the end when it has none.
size_t cursor_of(const ControlState& c) {
  return c.cursor < 0 || static_cast<size_t>(c.cursor) > c.text.size()
             ? c.text.size()
             : static_cast<size_t>(c.cursor);
}

// The start of the line the offset lies in.
size_t line_start(const std::string& text, size_t at) {
  size_t nl = at == 0 ? std::string::npos : text.rfind('\n', at - 1);
  return nl == std::string::npos ? 0 : nl + 1;
}

// The cursor keys of a multi-line text: Enter starts a line, Up and Down move a line (keeping the
// column where the line is long enough), Home and End go to the line's ends. False for other keys.
bool move_text_cursor(ControlState& c, int k) {
  size_t at = cursor_of(c);
  const std::string& t = c.text;
  size_t start = line_start(t, at);
  size_t end = std::min(t.find('\n', at), t.size());
  switch (k) {
    case key::Home:
      at = start;
      break;
    case key::End:
      at = end;
      break;
    case key::Down: {
      if (end == t.size()) return true;
      size_t next_end = std::min(t.find('\n', end + 1), t.size());
      at = std::min(end + 1 + (at - start), next_end);
      break;
    }
    case key::Up: {
      if (start == 0) return true;
      size_t previous = line_start(t, start - 1);
      at = std::min(previous + (at - start), start - 1);
      break;
    }
    default:
      return false;
  }
  c.cursor = static_cast<int>(at);
  return true;
}

// A spin box's text moved one step up or down within its range, formatted by its picture. The
// text stays as it is when the picture cannot read it.
void step_spin(ControlState& c, bool up) {
  Value v;
  if (c.picture.empty()) {
    v = Value(c.text);
  } else {
    std::string error;
    std::optional<Picture> pic = Picture::parse(c.picture, &error);
    if (!pic || !deformat(*pic, c.text, v, error)) return;
  }
  Dec n = v.number() + (up ? Dec::of(c.step) : -Dec::of(c.step));
  if (c.low < c.high) n = std::clamp(n, Dec::of(c.low), Dec::of(c.high));
  c.text = c.picture.empty() ? Value(n).text() : format_picture(c.picture, Value(n));
}

}  // namespace

namespace detail {

// The handlers behind Window::translate_key and Window::take_action, one per control type for
// keys and one per action kind for user actions, found through the tables below. A friend of
// Window, so each handler works on the window's own state as the window itself would.
struct WindowInput {
  // --- Keys: one handler per control type ------------------------------------------------------

  // A key `k` (with its text `typed`) in the control `id`, which is `c`.
  using KeyHandler = void (*)(Window& w, int id, ControlState& c, int k, const std::string& typed);

  // Cursor keys scroll a list; a character key locates a row.
  static void list_key(Window& w, int id, ControlState&, int k, const std::string& typed) {
    EventCode code = EventCode::None;
    switch (k) {
      case key::Up:
        code = EventCode::ScrollUp;
        break;
      case key::Down:
        code = EventCode::ScrollDown;
        break;
      case key::PgUp:
        code = EventCode::PageUp;
        break;
      case key::PgDn:
        code = EventCode::PageDown;
        break;
      case key::Home:
        code = EventCode::ScrollTop;
        break;
      case key::End:
        code = EventCode::ScrollBottom;
        break;
      default:
        if (is_character_key(k)) w.queue(w.make(EventCode::Locate, id, k, ascii_upper(typed)));
        return;
    }
    w.queue(w.make(code, id, k));
  }

  // Up and Down step a drop-down's choice; a character picks a list's first item starting with it,
  // and is typed into a combo's text.
  static void drop_key(Window& w, int id, ControlState& c, int k, const std::string& typed) {
    int n = static_cast<int>(c.items.size());
    int to = 0;
    if (k == key::Up || k == key::Down) {
      to = std::clamp(c.choice + (k == key::Up ? -1 : 1), 1, n);
    } else if (c.type == ControlType::DropList && is_character_key(k) && !typed.empty()) {
      for (int i = 0; i < n; ++i) {
        const std::string& item = c.items[static_cast<size_t>(i)];
        if (!item.empty() && ascii_upper(item[0]) == ascii_upper(typed[0])) {
          to = i + 1;
          break;
        }
      }
    } else if (c.type == ControlType::DropCombo && is_character_key(k) && !c.read_only) {
      c.text += typed;
      w.edited_ = id;
      return;
    }
    if (n == 0 || to == 0 || to == c.choice) return;
    w.queue(w.make(EventCode::NewSelection, id, k), [id, to](Window& on) {
      ControlState& s = on.at(id);
      s.choice = to;
      s.text = s.items[static_cast<size_t>(to - 1)];
    });
  }

  // A character key types into an entry.
  static void entry_key(Window& w, int id, ControlState& c, int k, const std::string& typed) {
    if (c.read_only) return;
    if (is_character_key(k)) {
      c.text += typed;
      w.edited_ = id;
    }
  }

  // Up and Down step a spin box (the window hears of it as a new selection); other keys type as
  // in an entry.
  static void spin_key(Window& w, int id, ControlState& c, int k, const std::string& typed) {
    if ((k == key::Up || k == key::Down) && !c.read_only) {
      w.edited_ = 0;
      w.queue(w.make(EventCode::NewSelection, id, k),
              [id, up = k == key::Up](Window& on) { step_spin(on.at(id), up); });
      return;
    }
    entry_key(w, id, c, k, typed);
  }

  // A multi-line text: cursor keys move, characters and Enter are inserted at the cursor.
  static void text_key(Window& w, int id, ControlState& c, int k, const std::string& typed) {
    if (move_text_cursor(c, k) || c.read_only) return;
    std::string add = is_character_key(k) ? typed : k == key::Enter ? "\n" : "";
    if (add.empty()) return;
    size_t at = cursor_of(c);
    c.text.insert(at, add);
    if (c.cursor >= 0) c.cursor = static_cast<int>(at + add.size());
    w.edited_ = id;
  }

  // Space flips a check box.
  static void check_key(Window& w, int id, ControlState&, int k, const std::string&) {
    if (k != key::Space) return;
    w.queue(
        w.make(EventCode::Accepted, id, k),
        [id](Window& on) { on.at(id).checked = !on.at(id).checked; }, true);
  }

  // Space presses a button.
  static void button_key(Window& w, int id, ControlState&, int k, const std::string&) {
    if (k == key::Space) w.queue(w.make(EventCode::Accepted, id, k));
  }

  // The control types that take keys of their own; the others ignore them.
  static KeyHandler key_handler(ControlType t) {
    static constexpr std::pair<ControlType, KeyHandler> kTable[] = {
        {ControlType::List, &list_key},      {ControlType::DropList, &drop_key},
        {ControlType::DropCombo, &drop_key}, {ControlType::Spin, &spin_key},
        {ControlType::Entry, &entry_key},    {ControlType::Text, &text_key},
        {ControlType::Check, &check_key},    {ControlType::Button, &button_key},
    };
    for (const auto& [type, handler] : kTable) {
      if (type == t) return handler;
    }
    return nullptr;
  }

  // --- User actions on the window itself -------------------------------------------------------

  // An action answered by the window whatever control it names: empty when taken, else why not.
  using WindowHandler = std::string (*)(Window& w, const UserAction& a);

  static std::string close(Window& w, const UserAction&) {
    w.queue(w.make(EventCode::CloseWindow, 0));
    return {};
  }

  static std::string sized(Window& w, const UserAction&) {
    w.queue(w.make(EventCode::Sized, 0));
    return {};
  }

  // The window's own rules decide what the wheel moves; a pointer over a hidden control or none
  // is over the window itself.
  static std::string wheel(Window& w, const UserAction& a) {
    if (a.control != 0 && !w.valid(a.control)) return no_control(w, a.control);
    if (a.number == 0) return {};
    Event e = w.make(EventCode::MouseWheel, a.control != 0 && w.visible(a.control) ? a.control : 0);
    // A real wheel turns a few notches at a time; a forged count is cut to what a user could.
    e.number = std::clamp(a.number, -kMaxWheelNotches, kMaxWheelNotches);
    w.queue(std::move(e));
    return {};
  }

  static WindowHandler window_handler(ActionKind kind) {
    switch (kind) {
      case ActionKind::Close:
        return &close;
      case ActionKind::Sized:
        return &sized;
      case ActionKind::Wheel:
        return &wheel;
      default:
        return nullptr;
    }
  }

  static std::string no_control(const Window& w, int id) {
    return "window \"" + w.title_ + "\" has no control #" + std::to_string(id);
  }

  // --- User actions on a control ---------------------------------------------------------------

  // A user action on a control that is there, shown and enabled.
  struct Acted {
    const UserAction& a;
    int id;
    ControlState& c;
    std::string name;  // how a refusal names the control
    std::string kind;  // its type's name

    std::string is_not(std::string_view what) const {
      return name + " is a " + kind + ", not " + std::string(what);
    }
    // A list's column `number`, refused when the list has none such.
    std::string no_column() const {
      if (a.number >= 1 && a.number <= static_cast<int>(c.columns.size())) return {};
      return name + " has no column " + std::to_string(a.number);
    }
  };
  using ControlHandler = std::string (*)(Window& w, const Acted& t);

  static std::string type(Window& w, const Acted& t) {
    if (!is_text_input(t.c.type)) return t.is_not("an entry");
    if (t.c.read_only) return t.name + " is read-only";
    const int id = t.id;
    w.move_focus(id);
    w.edited_ = 0;
    w.queue(
        w.make(EventCode::Accepted, id),
        [id, text = t.a.text](Window& on) {
          ControlState& s = on.at(id);
          s.text = text;
          // A combo's typed text that is one of its items chooses that item.
          if (s.type == ControlType::DropCombo) {
            auto it = std::find(s.items.begin(), s.items.end(), clip(text));
            s.choice = it == s.items.end() ? 0 : static_cast<int>(it - s.items.begin()) + 1;
          }
        },
        true);
    return {};
  }

  // A radio's press chooses it in its option group.
  static std::string press_radio(Window& w, const Acted& t) {
    const int id = t.id;
    int option = t.c.parent;
    if (!w.valid(option) || w.at(option).type != ControlType::Option) {
      return t.name + " is a radio outside an option";
    }
    std::vector<int> radios = w.children(option, ControlType::Radio);
    int index = static_cast<int>(std::find(radios.begin(), radios.end(), id) - radios.begin()) + 1;
    w.move_focus(id);
    if (w.at(option).choice == index) return {};
    w.queue(
        w.make(EventCode::Accepted, option, key::MouseLeft),
        [option, index](Window& on) { on.at(option).choice = index; }, true);
    return {};
  }

  static std::string press(Window& w, const Acted& t) {
    const int id = t.id;
    switch (t.c.type) {
      case ControlType::Button:
        w.move_focus(id);
        w.queue(w.make(EventCode::Accepted, id, key::MouseLeft));
        return {};
      case ControlType::MenuItem:
      case ControlType::ToolItem:
      case ControlType::Region:
        w.queue(w.make(EventCode::Accepted, id, key::MouseLeft));
        return {};
      case ControlType::Check:
        w.move_focus(id);
        w.queue(
            w.make(EventCode::Accepted, id, key::MouseLeft),
            [id](Window& on) { on.at(id).checked = !on.at(id).checked; }, true);
        return {};
      case ControlType::Radio:
        return press_radio(w, t);
      default:
        return t.name + " is a " + t.kind + " and cannot be pressed";
    }
  }

  static std::string key_in(Window& w, const Acted& t) {
    if (w.focusable(t.id)) w.move_focus(t.id);
    // A multi-line text's key comes with where the cursor stands (byte offset + 1).
    if (t.c.type == ControlType::Text && t.a.number > 0) t.c.cursor = t.a.number - 1;
    w.translate_key(t.id, t.a.key, t.a.text);
    return {};
  }

  // Pick, Open and RightClick: a list's row chosen (Open then accepted); a right-click may name
  // no row.
  static std::string row_click(Window& w, const Acted& t) {
    if (t.c.type != ControlType::List) return t.is_not("a list");
    const int id = t.id;
    const int n = t.a.number;
    bool row_needed = t.a.kind != ActionKind::RightClick || n != 0;
    if (row_needed && (n < 1 || n > static_cast<int>(t.c.rows.size()))) {
      return t.name + " has no row " + std::to_string(n) + " (it shows " +
             std::to_string(t.c.rows.size()) + ")";
    }
    w.move_focus(id);
    auto choose = [id, n](Window& on) {
      if (n > 0) on.at(id).choice = n;
    };
    if (t.a.kind == ActionKind::RightClick) {
      w.queue(w.make(EventCode::NewSelection, id, key::MouseRight), choose);
      return {};
    }
    if (t.c.choice != n) w.queue(w.make(EventCode::NewSelection, id, key::MouseLeft), choose);
    if (t.a.kind == ActionKind::Open) w.queue(w.make(EventCode::Accepted, id, key::MouseLeft2));
    return {};
  }

  static std::string check(Window& w, const Acted& t) {
    if (t.c.type != ControlType::Check) return t.is_not("a check box");
    const int id = t.id;
    const bool on = t.a.number != 0;
    w.move_focus(id);
    if (t.c.checked == on) return {};
    w.queue(
        w.make(EventCode::Accepted, id, key::MouseLeft),
        [id, on](Window& in) { in.at(id).checked = on; }, true);
    return {};
  }

  // An option group's radio chosen by its text is pressed; a drop-down's item is chosen and
  // accepted.
  static std::string choose(Window& w, const Acted& t) {
    const int id = t.id;
    if (t.c.type == ControlType::Option) {
      for (int r : w.children(id, ControlType::Radio)) {
        if (w.at(r).text == t.a.text) {
          UserAction press = t.a;
          press.kind = ActionKind::Press;
          press.control = r;
          return w.take_action(press);
        }
      }
      return t.name + " has no radio \"" + t.a.text + "\"";
    }
    if (t.c.type != ControlType::DropList && t.c.type != ControlType::DropCombo) {
      return t.is_not("a drop-down list");
    }
    auto it = std::find(t.c.items.begin(), t.c.items.end(), t.a.text);
    if (it == t.c.items.end()) return t.name + " has no item \"" + t.a.text + "\"";
    int index = static_cast<int>(it - t.c.items.begin()) + 1;
    w.move_focus(id);
    w.edited_ = 0;
    w.queue(w.make(EventCode::NewSelection, id, key::MouseLeft),
            [id, index, text = t.a.text](Window& on) {
              on.at(id).choice = index;
              on.at(id).text = text;
            });
    w.queue(w.make(EventCode::Accepted, id, key::MouseLeft), {}, true);
    return {};
  }

  static std::string bring_tab(Window& w, const Acted& t) {
    int sheet = t.c.parent;
    if (t.c.type != ControlType::Tab || !w.valid(sheet) || w.at(sheet).type != ControlType::Sheet) {
      return t.is_not("a tab of a sheet");
    }
    std::vector<int> tabs = w.children(sheet, ControlType::Tab);
    int index = static_cast<int>(std::find(tabs.begin(), tabs.end(), t.id) - tabs.begin()) + 1;
    if (w.at(sheet).choice == index) return {};
    w.queue(w.make(EventCode::TabChanging, sheet));
    w.queue(w.make(EventCode::NewSelection, sheet),
            [sheet, index](Window& on) { on.at(sheet).choice = index; });
    return {};
  }

  static std::string focus(Window& w, const Acted& t) {
    if (!w.focusable(t.id)) return t.name + " cannot take the focus";
    w.move_focus(t.id);
    return {};
  }

  static std::string header_click(Window& w, const Acted& t) {
    if (t.c.type != ControlType::List) return t.is_not("a list");
    if (std::string refused = t.no_column(); !refused.empty()) return refused;
    Event e = w.make(EventCode::HeaderPressed, t.id, key::MouseLeft);
    e.number = t.a.number;
    w.queue(std::move(e));
    return {};
  }

  static std::string column_width(Window& w, const Acted& t) {
    if (t.c.type != ControlType::List) return t.is_not("a list");
    if (std::string refused = t.no_column(); !refused.empty()) return refused;
    if (t.a.key < 1 || t.a.key > kMaxColumnWidth)
      return "a column cannot be " + std::to_string(t.a.key) + " wide";
    // The model keeps what the screen shows, so the presenter does not size it back.
    t.c.columns[static_cast<size_t>(t.a.number - 1)].width = t.a.key;
    Event e = w.make(EventCode::ColumnResized, t.id, t.a.key);
    e.number = t.a.number;
    w.queue(std::move(e));
    return {};
  }

  static std::string toggle(Window& w, const Acted& t) {
    if (t.c.type != ControlType::List) return t.is_not("a list");
    const int n = t.a.number;
    if (n < 1 || n > static_cast<int>(t.c.rows.size()))
      return t.name + " has no row " + std::to_string(n);
    if (t.c.rows[static_cast<size_t>(n - 1)].state == RowState::Leaf)
      return t.name + "'s row " + std::to_string(n) + " has no expand box";
    w.move_focus(t.id);
    Event e = w.make(EventCode::Toggled, t.id, key::MouseLeft);
    e.number = n;
    w.queue(std::move(e));
    return {};
  }

  // --- A canvas: points in hundredths of a millimetre, cut to what a canvas can hold --------

  static constexpr int kMaxCanvasPoint = 10'000'000;  // 100 m
  static int point(int v) { return std::clamp(v, -kMaxCanvasPoint, kMaxCanvasPoint); }

  static std::string canvas_event(Window& w, const Acted& t, EventCode code, int k) {
    if (t.c.type != ControlType::Canvas) return t.is_not("a canvas");
    w.move_focus(t.id);
    Event e = w.make(code, t.id, k | (t.a.key & (key::Shift | key::Ctrl)));
    e.x = point(t.a.x);
    e.y = point(t.a.y);
    e.x2 = point(t.a.x2);
    e.y2 = point(t.a.y2);
    w.queue(std::move(e));
    return {};
  }
  static std::string click(Window& w, const Acted& t) {
    return canvas_event(w, t, EventCode::Clicked, key::MouseLeft);
  }
  static std::string drag(Window& w, const Acted& t) {
    return canvas_event(w, t, EventCode::Dragged, key::MouseLeft);
  }
  static std::string double_click(Window& w, const Acted& t) {
    return canvas_event(w, t, EventCode::Accepted, key::MouseLeft2);
  }
  // A list's row dropped on the canvas: the list must be there, shown, and have that row.
  static std::string drop(Window& w, const Acted& t) {
    if (t.c.type != ControlType::Canvas) return t.is_not("a canvas");
    const int from = t.a.key;
    if (!w.valid(from) || w.at(from).type != ControlType::List)
      return "control #" + std::to_string(from) + " is not a list to drop from";
    const ControlState& list = w.at(from);
    if (!w.visible(from)) return name_of(list) + " is hidden";
    const int n = t.a.number;
    if (n < 1 || n > static_cast<int>(list.rows.size()))
      return name_of(list) + " has no row " + std::to_string(n);
    const Row& row = list.rows[static_cast<size_t>(n - 1)];
    w.move_focus(t.id);
    Event e = w.make(EventCode::Dropped, t.id, from, row.cells.empty() ? "" : row.cells[0].text);
    e.number = n;
    e.x = point(t.a.x);
    e.y = point(t.a.y);
    w.queue(std::move(e));
    return {};
  }

  static ControlHandler control_handler(ActionKind kind) {
    static constexpr std::pair<ActionKind, ControlHandler> kTable[] = {
        {ActionKind::Type, &type},
        {ActionKind::Press, &press},
        {ActionKind::Key, &key_in},
        {ActionKind::Pick, &row_click},
        {ActionKind::Open, &row_click},
        {ActionKind::RightClick, &row_click},
        {ActionKind::Check, &check},
        {ActionKind::Choose, &choose},
        {ActionKind::BringTab, &bring_tab},
        {ActionKind::Focus, &focus},
        {ActionKind::HeaderClick, &header_click},
        {ActionKind::ColumnWidth, &column_width},
        {ActionKind::Toggle, &toggle},
        {ActionKind::Click, &click},
        {ActionKind::Drag, &drag},
        {ActionKind::Drop, &drop},
        {ActionKind::Double, &double_click},
    };
    for (const auto& [k, handler] : kTable) {
      if (k == kind) return handler;
    }
    return nullptr;
  }

  // Why the control cannot take the action now (empty when it can).
  static std::string refusal(const Window& w, const UserAction& a, const ControlState& c) {
    // A tab behind its sheet's front tab is still there to be clicked.
    bool shows = a.kind == ActionKind::BringTab && c.type == ControlType::Tab
                     ? !c.hidden && (c.parent == 0 || w.visible(c.parent))
                     : w.visible(a.control);
    if (!shows) return name_of(c) + " is hidden";
    if (!w.enabled(a.control)) return name_of(c) + " is disabled";
    return {};
  }
};

}  // namespace detail

// --- Focus -------------------------------------------------------------------------------------

void Window::leave_focus() {
  if (edited_ != 0 && edited_ == focus_ && valid(edited_)) {
    queue(make(EventCode::Accepted, edited_), {}, true);
  }
  edited_ = 0;
}

void Window::move_focus(int to) {
  if (focus_ == to || !valid(to)) return;
  leave_focus();
  focus_ = to;
  queue(make(EventCode::Selected, to));
}

// --- Keys and user actions ---------------------------------------------------------------------

void Window::translate_key(int control, int k, std::string_view text, bool alerts) {
  std::string typed = text.empty() ? key_text(k) : std::string(text);
  if (alerts && alerted(k)) {
    queue(make(EventCode::AlertKey, control, k, typed));
    return;
  }
  if (k == key::Tab || k == (key::Shift | key::Tab)) {
    int next = next_focusable(control, k != key::Tab);
    if (next != 0 && next != control) {
      move_focus(next);
    } else {
      leave_focus();
    }
    return;
  }
  if (k == key::Esc) {
    queue(make(EventCode::CloseWindow, 0, k));
    return;
  }
  if (!valid(control)) return;
  ControlState& c = at(control);
  if (auto handler = detail::WindowInput::key_handler(c.type)) handler(*this, control, c, k, typed);
}

std::string Window::take_action(const UserAction& a) {
  using detail::WindowInput;
  if (auto handler = WindowInput::window_handler(a.kind)) return handler(*this, a);
  if (!valid(a.control)) return WindowInput::no_control(*this, a.control);
  ControlState& c = at(a.control);
  if (std::string refused = WindowInput::refusal(*this, a, c); !refused.empty()) return refused;
  auto handler = WindowInput::control_handler(a.kind);
  if (handler == nullptr) return "unknown action";
  return handler(*this, {a, a.control, c, name_of(c), control_type_name(c.type)});
}

}  // namespace tarnuvo::ui
