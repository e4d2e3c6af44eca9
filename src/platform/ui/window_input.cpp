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

// --- User actions -----------------------------------------------------------------------------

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
  switch (c.type) {
    case ControlType::List: {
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
          if (is_character_key(k)) {
            queue(make(EventCode::Locate, control, k, ascii_upper(typed)));
          }
          return;
      }
      queue(make(code, control, k));
      return;
    }
    case ControlType::DropList:
    case ControlType::DropCombo: {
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
        edited_ = control;
        return;
      }
      if (n == 0 || to == 0 || to == c.choice) return;
      queue(make(EventCode::NewSelection, control, k), [control, to](Window& w) {
        ControlState& s = w.at(control);
        s.choice = to;
        s.text = s.items[static_cast<size_t>(to - 1)];
      });
      return;
    }
    case ControlType::Spin:
      if ((k == key::Up || k == key::Down) && !c.read_only) {
        // A spin step: the value moves and the window hears of it as a new selection.
        edited_ = 0;
        queue(make(EventCode::NewSelection, control, k),
              [control, up = k == key::Up](Window& w) { step_spin(w.at(control), up); });
        return;
      }
      [[fallthrough]];
    case ControlType::Entry:
      if (c.read_only) return;
      if (is_character_key(k)) {
        c.text += typed;
        edited_ = control;
      }
      return;
    case ControlType::Text: {
      if (move_text_cursor(c, k) || c.read_only) return;
      std::string add = is_character_key(k) ? typed : k == key::Enter ? "\n" : "";
      if (add.empty()) return;
      size_t at = cursor_of(c);
      c.text.insert(at, add);
      if (c.cursor >= 0) c.cursor = static_cast<int>(at + add.size());
      edited_ = control;
      return;
    }
    case ControlType::Check:
      if (k == key::Space) {
        queue(
            make(EventCode::Accepted, control, k),
            [control](Window& w) { w.at(control).checked = !w.at(control).checked; }, true);
      }
      return;
    case ControlType::Button:
      if (k == key::Space) queue(make(EventCode::Accepted, control, k));
      return;
    default:
      return;
  }
}

std::string Window::take_action(const UserAction& a) {
  if (a.kind == ActionKind::Close) {
    queue(make(EventCode::CloseWindow, 0));
    return {};
  }
  if (a.kind == ActionKind::Sized) {
    queue(make(EventCode::Sized, 0));
    return {};
  }
  if (a.kind == ActionKind::Wheel) {
    // The window's own rules decide what the wheel moves; a pointer over a hidden control or
    // none is over the window itself.
    if (a.control != 0 && !valid(a.control))
      return "window \"" + title_ + "\" has no control #" + std::to_string(a.control);
    if (a.number == 0) return {};
    Event e = make(EventCode::MouseWheel, a.control != 0 && visible(a.control) ? a.control : 0);
    // A real wheel turns a few notches at a time; a forged count is cut to what a user could.
    e.number = std::clamp(a.number, -kMaxWheelNotches, kMaxWheelNotches);
    queue(std::move(e));
    return {};
  }
  if (!valid(a.control))
    return "window \"" + title_ + "\" has no control #" + std::to_string(a.control);
  const int id = a.control;
  ControlState& c = at(id);
  const std::string name = name_of(c);
  // A tab behind its sheet's front tab is still there to be clicked.
  bool shows = a.kind == ActionKind::BringTab && c.type == ControlType::Tab
                   ? !c.hidden && (c.parent == 0 || visible(c.parent))
                   : visible(id);
  if (!shows) return name + " is hidden";
  if (!enabled(id)) return name + " is disabled";
  const std::string kind = control_type_name(c.type);
  switch (a.kind) {
    case ActionKind::Type: {
      if (!is_text_input(c.type)) return name + " is a " + kind + ", not an entry";
      if (c.read_only) return name + " is read-only";
      move_focus(id);
      edited_ = 0;
      std::string text = a.text;
      queue(
          make(EventCode::Accepted, id),
          [id, text](Window& w) {
            ControlState& s = w.at(id);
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
    case ActionKind::Press:
      switch (c.type) {
        case ControlType::Button:
          move_focus(id);
          queue(make(EventCode::Accepted, id, key::MouseLeft));
          return {};
        case ControlType::MenuItem:
        case ControlType::ToolItem:
        case ControlType::Region:
          queue(make(EventCode::Accepted, id, key::MouseLeft));
          return {};
        case ControlType::Check:
          move_focus(id);
          queue(
              make(EventCode::Accepted, id, key::MouseLeft),
              [id](Window& w) { w.at(id).checked = !w.at(id).checked; }, true);
          return {};
        case ControlType::Radio: {
          int option = c.parent;
          if (!valid(option) || at(option).type != ControlType::Option) {
            return name + " is a radio outside an option";
          }
          std::vector<int> radios = children(option, ControlType::Radio);
          int index =
              static_cast<int>(std::find(radios.begin(), radios.end(), id) - radios.begin()) + 1;
          move_focus(id);
          if (at(option).choice == index) return {};
          queue(
              make(EventCode::Accepted, option, key::MouseLeft),
              [option, index](Window& w) { w.at(option).choice = index; }, true);
          return {};
        }
        default:
          return name + " is a " + kind + " and cannot be pressed";
      }
    case ActionKind::Key:
      if (focusable(id)) move_focus(id);
      // A multi-line text's key comes with where the cursor stands (byte offset + 1).
      if (c.type == ControlType::Text && a.number > 0) c.cursor = a.number - 1;
      translate_key(id, a.key, a.text);
      return {};
    case ActionKind::Pick:
    case ActionKind::Open:
    case ActionKind::RightClick: {
      if (c.type != ControlType::List) return name + " is a " + kind + ", not a list";
      int n = a.number;
      bool row_needed = a.kind != ActionKind::RightClick || n != 0;
      if (row_needed && (n < 1 || n > static_cast<int>(c.rows.size()))) {
        return name + " has no row " + std::to_string(n) + " (it shows " +
               std::to_string(c.rows.size()) + ")";
      }
      move_focus(id);
      auto choose = [id, n](Window& w) {
        if (n > 0) w.at(id).choice = n;
      };
      if (a.kind == ActionKind::RightClick) {
        queue(make(EventCode::NewSelection, id, key::MouseRight), choose);
        return {};
      }
      if (c.choice != n) queue(make(EventCode::NewSelection, id, key::MouseLeft), choose);
      if (a.kind == ActionKind::Open) queue(make(EventCode::Accepted, id, key::MouseLeft2));
      return {};
    }
    case ActionKind::Check: {
      if (c.type != ControlType::Check) return name + " is a " + kind + ", not a check box";
      bool on = a.number != 0;
      move_focus(id);
      if (c.checked == on) return {};
      queue(
          make(EventCode::Accepted, id, key::MouseLeft),
          [id, on](Window& w) { w.at(id).checked = on; }, true);
      return {};
    }
    case ActionKind::Choose: {
      if (c.type == ControlType::Option) {
        for (int r : children(id, ControlType::Radio)) {
          if (at(r).text == a.text) {
            UserAction press = a;
            press.kind = ActionKind::Press;
            press.control = r;
            return take_action(press);
          }
        }
        return name + " has no radio \"" + a.text + "\"";
      }
      if (c.type != ControlType::DropList && c.type != ControlType::DropCombo) {
        return name + " is a " + kind + ", not a drop-down list";
      }
      auto it = std::find(c.items.begin(), c.items.end(), a.text);
      if (it == c.items.end()) return name + " has no item \"" + a.text + "\"";
      int index = static_cast<int>(it - c.items.begin()) + 1;
      move_focus(id);
      edited_ = 0;
      std::string text = a.text;
      queue(make(EventCode::NewSelection, id, key::MouseLeft), [id, index, text](Window& w) {
        w.at(id).choice = index;
        w.at(id).text = text;
      });
      queue(make(EventCode::Accepted, id, key::MouseLeft), {}, true);
      return {};
    }
    case ActionKind::BringTab: {
      int sheet = c.parent;
      if (c.type != ControlType::Tab || !valid(sheet) || at(sheet).type != ControlType::Sheet) {
        return name + " is a " + kind + ", not a tab of a sheet";
      }
      std::vector<int> tabs = children(sheet, ControlType::Tab);
      int index = static_cast<int>(std::find(tabs.begin(), tabs.end(), id) - tabs.begin()) + 1;
      if (at(sheet).choice == index) return {};
      queue(make(EventCode::TabChanging, sheet));
      queue(make(EventCode::NewSelection, sheet),
            [sheet, index](Window& w) { w.at(sheet).choice = index; });
      return {};
    }
    case ActionKind::Focus:
      if (!focusable(id)) return name + " cannot take the focus";
      move_focus(id);
      return {};
    case ActionKind::HeaderClick: {
      if (c.type != ControlType::List) return name + " is a " + kind + ", not a list";
      if (a.number < 1 || a.number > static_cast<int>(c.columns.size())) {
        return name + " has no column " + std::to_string(a.number);
      }
      Event e = make(EventCode::HeaderPressed, id, key::MouseLeft);
      e.number = a.number;
      queue(std::move(e));
      return {};
    }
    case ActionKind::ColumnWidth: {
      if (c.type != ControlType::List) return name + " is a " + kind + ", not a list";
      if (a.number < 1 || a.number > static_cast<int>(c.columns.size())) {
        return name + " has no column " + std::to_string(a.number);
      }
      if (a.key < 1 || a.key > kMaxColumnWidth)
        return "a column cannot be " + std::to_string(a.key) + " wide";
      // The model keeps what the screen shows, so the presenter does not size it back.
      c.columns[static_cast<size_t>(a.number - 1)].width = a.key;
      Event e = make(EventCode::ColumnResized, id, a.key);
      e.number = a.number;
      queue(std::move(e));
      return {};
    }
    case ActionKind::Toggle: {
      if (c.type != ControlType::List) return name + " is a " + kind + ", not a list";
      const int n = a.number;
      if (n < 1 || n > static_cast<int>(c.rows.size()))
        return name + " has no row " + std::to_string(n);
      if (c.rows[static_cast<size_t>(n - 1)].state == RowState::Leaf)
        return name + "'s row " + std::to_string(n) + " has no expand box";
      move_focus(id);
      Event e = make(EventCode::Toggled, id, key::MouseLeft);
      e.number = n;
      queue(std::move(e));
      return {};
    }
    case ActionKind::Close:
    case ActionKind::Wheel:
    case ActionKind::Sized:
      break;
  }
  return "unknown action";
}


}  // namespace tarnuvo::ui
