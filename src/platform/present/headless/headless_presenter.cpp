/*
 * Mirrors the window runtime for tests: it attaches either locally, through a Link the runtime
 * holds, or remotely, with outgoing messages handed to a callback and incoming ones fed to
 * receive(). Each message in either direction is encoded to bytes and decoded again before use,
 * and its size is added to the traffic counters. Incoming messages update the windows, top
 * windows, threads, dialogs and refusals under mutex_, and cv_ then wakes any waiter. Outgoing
 * messages are passed on without the lock held. Destruction disconnects a local link.
 */
#include "platform/present/headless/headless_presenter.h"

#include <algorithm>

#include "platform/ui/events.h"

namespace tarnuvo::present {

// The runtime holds the link, not the presenter: dropping the presenter disconnects it.
class HeadlessPresenter::Link : public ui::Presenter {
 public:
  explicit Link(std::weak_ptr<HeadlessPresenter> target) : target_(std::move(target)) {}
  void receive(const ui::ToPresenter& message) override {
    // Once the presenter is gone, lock() yields nothing and the message is dropped, so the runtime
    // never calls into a destroyed presenter.
    if (auto p = target_.lock()) p->receive(message);
  }

 private:
  std::weak_ptr<HeadlessPresenter> target_;
};

std::shared_ptr<HeadlessPresenter> HeadlessPresenter::connect() {
  auto p = std::make_shared<HeadlessPresenter>(Key());
  // The Link needs a weak_ptr to p, so it can only be made after p is owned by a shared_ptr, not
  // inside the constructor.
  p->link_ = std::make_shared<Link>(p);
  ui::connect_presenter(p->link_);
  return p;
}

std::shared_ptr<HeadlessPresenter> HeadlessPresenter::connect_remote(
    std::function<void(const ui::FromPresenter&)> link) {
  auto p = std::make_shared<HeadlessPresenter>(Key());
  // A remote presenter has no link_, so disconnect() does nothing for it and it gets messages only
  // when receive() is called directly.
  p->remote_ = std::move(link);
  return p;
}

HeadlessPresenter::~HeadlessPresenter() { disconnect(); }

void HeadlessPresenter::disconnect() {
  if (link_) ui::disconnect_presenter(link_.get());
}

// --- Receiving ---------------------------------------------------------------------------------

void HeadlessPresenter::receive(const ui::ToPresenter& message) {
  // The round trip makes a message the wire format cannot carry show up as a protocol error here,
  // not only over a real connection.
  std::string bytes = encode(to_message(message));
  Message decoded;
  DecodeError e = decode(bytes, decoded);
  std::optional<ui::ToPresenter> m;
  if (e == DecodeError::None) m = to_presenter(decoded);
  {
    std::lock_guard lock(mutex_);
    // Traffic is counted even for messages that fail to decode or to fit the mirror.
    traffic_.messages++;
    traffic_.bytes += bytes.size();
    if (e != DecodeError::None) {
      errors_.push_back(std::string("received message does not decode: ") + present::describe(e));
    } else if (!m) {
      errors_.push_back("received a message meant for the runtime");
    } else {
      apply(*m);
    }
  }
  // Waiters are woken after the lock is released, so they can take the mutex at once and recheck
  // their conditions.
  cv_.notify_all();
}

void HeadlessPresenter::apply(const ui::ToPresenter& message) {
  std::visit(
      [this](const auto& m) {
        using T = std::decay_t<decltype(m)>;
        if constexpr (std::is_same_v<T, ui::WindowOpened>) {
          // An opening replaces the whole stored state, so a second opening with the same id
          // overwrites the first.
          windows_[m.window.id] = m.window;
        } else if constexpr (std::is_same_v<T, ui::WindowChanged>) {
          auto it = windows_.find(m.window);
          if (it == windows_.end()) {
            errors_.push_back("change of unknown window " + std::to_string(m.window));
            return;
          }
          ui::WindowState& w = it->second;
          w.title = m.title;
          w.icon = m.icon;
          w.focus = m.focus;
          for (const ui::ControlState& c : m.controls) {
            // Control ids are 1-based positions: id 3 is controls[2]. With 4 controls, id 5 (i ==
            // 4) is appended and id 7 is an error. Id 0 casts to the largest size_t, so it never
            // matches and is reported as unknown.
            size_t i = static_cast<size_t>(c.id - 1);
            if (c.id >= 1 && i < w.controls.size()) {
              w.controls[i] = c;
            } else if (i == w.controls.size()) {
              w.controls.push_back(c);
            } else {
              errors_.push_back("change of unknown control " + std::to_string(c.id));
            }
          }
        } else if constexpr (std::is_same_v<T, ui::ListRows>) {
          auto it = windows_.find(m.window);
          if (it == windows_.end() || m.control < 1 ||
              m.control > static_cast<int>(it->second.controls.size())) {
            errors_.push_back("rows of an unknown list");
            return;
          }
          ui::ControlState& c = it->second.controls[static_cast<size_t>(m.control - 1)];
          c.rows = m.rows;
          c.choice = m.choice;
          c.scroll = m.scroll;
        } else if constexpr (std::is_same_v<T, ui::WindowClosed>) {
          windows_.erase(m.window);
        } else if constexpr (std::is_same_v<T, ui::TopWindow>) {
          // Window 0 means the thread has no top window now.
          if (m.window == 0) {
            top_.erase(m.thread);
          } else {
            top_[m.thread] = m.window;
          }
        } else if constexpr (std::is_same_v<T, ui::DialogRequest>) {
          // URLs, downloads, clipboard and status are only recorded; just the remaining kinds are
          // kept as dialogs waiting for an answer.
          if (m.kind == ui::DialogKind::OpenUrl) {
            urls_.push_back(m.text);
          } else if (m.kind == ui::DialogKind::Download) {
            downloads_.push_back(m.text);
          } else if (m.kind == ui::DialogKind::Clipboard) {
            clipboard_ = m.text;
          } else if (m.kind == ui::DialogKind::Status) {
            status_ = m.text;
          } else {
            dialogs_[m.id] = m;
          }
        } else if constexpr (std::is_same_v<T, ui::ThreadWaiting>) {
          ThreadInfo& t = threads_[m.thread];
          // max keeps the consumed count from going backwards when a smaller count arrives later.
          t.consumed = std::max(t.consumed, m.consumed);
        } else if constexpr (std::is_same_v<T, ui::ThreadEnded>) {
          ThreadInfo& t = threads_[m.thread];
          t.consumed = std::max(t.consumed, m.consumed);
          // An ended thread loses its top window, its dialogs and its windows along with it.
          t.ended = true;
          top_.erase(m.thread);
          std::erase_if(dialogs_, [&](const auto& d) { return d.second.thread == m.thread; });
          std::erase_if(windows_, [&](const auto& w) { return w.second.thread == m.thread; });
        } else if constexpr (std::is_same_v<T, ui::ActionRefused>) {
          // Refusals are keyed by the seq of the refused action.
          refused_[m.seq] = m.reason;
        }
      },
      message);
}

void HeadlessPresenter::send(const ui::FromPresenter& m) {
  std::string bytes = encode(to_message(m));
  Message decoded;
  DecodeError e = decode(bytes, decoded);
  std::optional<ui::FromPresenter> back;
  if (e == DecodeError::None) back = from_presenter(decoded);
  {
    std::lock_guard lock(mutex_);
    traffic_.messages++;
    traffic_.bytes += bytes.size();
    if (!back)
      errors_.push_back(std::string("sent message does not decode: ") + present::describe(e));
  }
  // When the round trip fails, nothing reaches the runtime; the failure appears only in
  // protocol_errors().
  if (!back) return;
  if (remote_) {
    remote_(*back);
  } else {
    ui::deliver(*back);
  }
}

// Copies are returned under the lock, so callers get a consistent snapshot.
HeadlessPresenter::Traffic HeadlessPresenter::traffic() const {
  std::lock_guard lock(mutex_);
  return traffic_;
}

std::vector<std::string> HeadlessPresenter::protocol_errors() const {
  std::lock_guard lock(mutex_);
  return errors_;
}

}  // namespace tarnuvo::present
