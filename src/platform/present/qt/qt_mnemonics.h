// A window's own mnemonics before the frame's menu: Alt+letter while an MDI child is in front
// goes to the child's button, check box, radio, prompt or tab with that mnemonic; the frame's
// menu bar gets the letters the child does not use. (Qt alone sees the child's "Open Output
// &File" and the menu bar's "&File" as one window's two shortcuts, and the menu wins.)
#pragma once

#include <QObject>
#include <QPointer>
#include <functional>

class QMdiArea;
class QWidget;

namespace tarnuvo::present::detail {

class WindowMnemonics : public QObject {
 public:
  // `owner` (the frame) owns it; `own_key(focus, key)`: the key is one the window in front takes
  // itself (an alert key), left to its own handling.
  WindowMnemonics(QWidget* owner, QMdiArea* area, std::function<bool(QWidget*, int)> own_key);
  ~WindowMnemonics() override;

  // The widget in the active child whose mnemonic is Alt+`qt_key`, nullptr when none.
  QWidget* target(int qt_key) const;

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  QMdiArea* area_;
  std::function<bool(QWidget*, int)> own_key_;
  QPointer<QWidget> pending_;  // accepted on ShortcutOverride, acted on at its key press
  int pending_key_ = 0;
};

}  // namespace tarnuvo::present::detail
