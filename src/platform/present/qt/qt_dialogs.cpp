// The dialogs a procedure thread asks for: message boxes, popup menus, file dialogs, calendars,
// the printer dialog.
#include <QAbstractButton>
#include <QCalendarWidget>
#include <QClipboard>
#include <QComboBox>
#include <QCursor>
#include <QDate>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QFormLayout>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMessageBox>
#include <QMetaObject>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QTreeView>
#include <QUrl>
#include <QVBoxLayout>
#include <QWindow>
#include <algorithm>

#include "platform/core/datetime.h"
#include "platform/data/error_manager.h"
#include "platform/present/qt/qt_presenter_parts.h"
#include "platform/present/qt/qt_status_line.h"
#include "platform/shell/shell.h"
#include "platform/ui/dialogs.h"

namespace tarnuvo::present {
namespace {

using detail::qs;

QMessageBox::ButtonRole role_of(data::Button b) {
  switch (b) {
    case data::Button_Yes:
      return QMessageBox::YesRole;
    case data::Button_No:
      return QMessageBox::NoRole;
    case data::Button_Cancel:
    case data::Button_Abort:
      return QMessageBox::RejectRole;
    default:
      return QMessageBox::AcceptRole;
  }
}

QMessageBox::Icon icon_of(uint8_t icon) {
  switch (static_cast<data::Icon>(icon)) {
    case data::Icon::Information:
      return QMessageBox::Information;
    case data::Icon::Exclamation:
      return QMessageBox::Warning;
    case data::Icon::Question:
      return QMessageBox::Question;
    case data::Icon::Stop:
      return QMessageBox::Critical;
  }
  return QMessageBox::NoIcon;
}

// OK (the default button) and Cancel of a dialog of ours, accepting and rejecting it.
QDialogButtonBox* ok_cancel(QDialog* dialog) {
  auto* buttons = new QDialogButtonBox(dialog);
  QPushButton* ok =
      buttons->addButton(qs(ui::button_text(data::Button_Ok)), QDialogButtonBox::AcceptRole);
  ok->setObjectName("OK");
  ok->setDefault(true);
  buttons->addButton(qs(ui::button_text(data::Button_Cancel)), QDialogButtonBox::RejectRole)
      ->setObjectName("Cancel");
  QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
  return buttons;
}

}  // namespace

// --- Dialogs ---------------------------------------------------------------------------------
// Every dialog is shown without blocking (the GUI thread never waits for a procedure thread, nor
// a thread for another's dialog); the asking thread's windows take no input until it is
// answered.

void QtPresenter::ask(const ui::DialogRequest& request, std::unique_ptr<QWidget> widget) {
  auto d = std::make_unique<Dialog>();
  d->request = request;
  d->widget = std::move(widget);
  QWidget* w = d->widget.get();
  int thread = request.thread;
  dialogs_[request.id] = std::move(d);
  set_top(thread, top_.count(thread) ? top_[thread] : 0);
  if (auto* menu = qobject_cast<QMenu*>(w)) {
    menu->popup(QCursor::pos());
    return;
  }
  // A dialog box: a title and a close button, nothing to minimise or maximise.
  w->setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                    Qt::WindowCloseButtonHint);
  QRect room;
  if (QScreen* screen = frame_->screen()) room = screen->availableGeometry();
  if (qobject_cast<QFileDialog*>(w)) {
    // Big enough for the names with their Size, Type and Date columns whole.
    QSize size = w->sizeHint().expandedTo(QSize(960, 600));
    if (!room.isEmpty()) size = size.boundedTo(room.size() * 0.9);
    w->resize(size);
  } else {
    // Its own size: a window manager that offers to maximise any dialog it may resize (openbox
    // does, whatever the hints ask) has nothing to offer.
    w->adjustSize();
    w->setFixedSize(w->size());
  }
  // Centred on the window that asked (else its thread's window, else the frame).
  QWidget* asker = outer_widget(request.window);
  if (!asker || !asker->isVisible()) asker = outer_widget(top_window(thread));
  if (!asker || !asker->isVisible()) asker = frame_.get();
  if (asker->isVisible()) {
    QRect r(QPoint(0, 0), w->size());
    r.moveCenter(asker->mapToGlobal(asker->rect().center()));
    if (!room.isEmpty()) {
      r.moveLeft(
          std::clamp(r.left(), room.left(), std::max(room.left(), room.right() - r.width())));
      r.moveTop(std::clamp(r.top(), room.top(), std::max(room.top(), room.bottom() - r.height())));
    }
    w->move(r.topLeft());
  }
  // Transient for the window it stands over (the frame, else the asker's own window), never for
  // a hidden one: the window manager keeps it above that window whatever the user clicks there.
  w->winId();  // its native window, for the hints
  QWindow* handle = w->windowHandle();
  QWidget* over = frame_->isVisible() ? frame_.get() : asker->window();
  if (over->isVisible() && over->windowHandle()) handle->setTransientParent(over->windowHandle());
  w->show();
  w->activateWindow();
}

void QtPresenter::finish(ui::DialogId id, ui::DialogAnswer a) {
  auto it = dialogs_.find(id);
  if (it == dialogs_.end()) return;  // answered already
  int thread = it->second->request.thread;
  it->second->widget.release()->deleteLater();  // we may be inside one of its signals
  dialogs_.erase(it);
  a.dialog = id;
  answer(thread, a);
  set_top(thread, top_.count(thread) ? top_[thread] : 0);
}

void QtPresenter::show_dialog(const ui::DialogRequest& request) {
  switch (request.kind) {
    case ui::DialogKind::Message:
      show_message(request);
      return;
    case ui::DialogKind::Popup:
      show_popup(request);
      return;
    case ui::DialogKind::File:
      show_file_dialog(request);
      return;
    case ui::DialogKind::Calendar:
      show_calendar(request);
      return;
    case ui::DialogKind::OpenUrl:  // only a web or mail link (a session's link on a client)
      shell::open_url(request.text);
      return;
    case ui::DialogKind::Download:  // the program's files are on this machine already
      return;
    case ui::DialogKind::Clipboard:
      QGuiApplication::clipboard()->setText(qs(request.text));
      return;
    case ui::DialogKind::Printer:
      show_printer_dialog(request);
      return;
    case ui::DialogKind::Status:
      detail::say_in_status_line(frame_->statusBar(), qs(request.text));
      return;
  }
}

void QtPresenter::show_message(const ui::DialogRequest& request) {
  auto box = std::make_unique<QMessageBox>();
  box->setObjectName("MessageBox");
  box->setWindowTitle(qs(request.caption));
  box->setText(qs(request.text).replace('|', '\n'));
  box->setIcon(icon_of(request.icon));
  box->setWindowModality(Qt::NonModal);  // other threads' windows stay live
  ui::DialogId id = request.id;
  QMessageBox* shown = box.get();
  if (!request.button_texts.empty()) {
    // Buttons of the system's own texts, answered by number; closing answers the default.
    std::vector<std::string> texts = ui::ask_buttons(request.button_texts);
    std::vector<QAbstractButton*> numbered;
    for (size_t i = 0; i < texts.size(); ++i) {
      QPushButton* w = box->addButton(qs(texts[i]), QMessageBox::AcceptRole);
      w->setObjectName(qs(texts[i]).remove('&'));
      numbered.push_back(w);
      if (i + 1 == request.default_button) {
        box->setDefaultButton(w);
        box->setEscapeButton(w);  // Esc and the title bar's close answer the default
      }
    }
    unsigned fallback = request.default_button;
    QObject::connect(shown, &QMessageBox::finished, frame_.get(),
                     [this, id, shown, numbered, fallback] {
                       ui::DialogAnswer a;
                       a.button = fallback;
                       for (size_t i = 0; i < numbered.size(); ++i) {
                         if (numbered[i] == shown->clickedButton()) {
                           a.button = static_cast<unsigned>(i + 1);
                         }
                       }
                       finish(id, a);
                     });
    ask(request, std::move(box));
    return;
  }
  std::vector<data::Button> buttons = ui::buttons_of(request.buttons);
  std::vector<std::pair<QAbstractButton*, data::Button>> by_widget;
  for (data::Button b : buttons) {
    QPushButton* w = box->addButton(qs(ui::button_text(b)), role_of(b));
    w->setObjectName(qs(ui::button_text(b)).remove('&'));
    by_widget.emplace_back(w, b);
    if (b == request.default_button) box->setDefaultButton(w);
    if (b == data::Button_Cancel) box->setEscapeButton(w);
  }
  // Closed without a button: Cancel when there is one, else the default button.
  data::Button fallback = static_cast<data::Button>(request.default_button);
  for (data::Button b : buttons) {
    if (b == data::Button_Cancel) fallback = b;
  }
  QObject::connect(shown, &QMessageBox::finished, frame_.get(),
                   [this, id, shown, by_widget, fallback] {
                     ui::DialogAnswer a;
                     a.button = fallback;
                     for (const auto& [w, b] : by_widget) {
                       if (w == shown->clickedButton()) a.button = b;
                     }
                     finish(id, a);
                   });
  ask(request, std::move(box));
}

void QtPresenter::show_popup(const ui::DialogRequest& request) {
  auto menu = std::make_unique<QMenu>();
  menu->setObjectName("Popup");
  std::vector<ui::PopupItem> items = ui::popup_items(request.text);
  size_t n = 0;
  for (const QString& part : qs(request.text).split('|')) {
    if (part == "-") {
      menu->addSeparator();
      continue;
    }
    if (n >= items.size()) break;
    const ui::PopupItem& item = items[n++];
    QAction* action = menu->addAction(qs(item.text));
    action->setEnabled(item.enabled);
    action->setCheckable(item.checked);
    action->setChecked(item.checked);
    action->setData(static_cast<int>(n));
  }
  ui::DialogId id = request.id;
  QObject::connect(menu.get(), &QMenu::triggered, frame_.get(), [this, id](QAction* action) {
    ui::DialogAnswer a;
    a.item = action->data().toInt();
    finish(id, a);
  });
  // A menu hides before it tells which item was chosen: cancel only once that has passed.
  QObject::connect(menu.get(), &QMenu::aboutToHide, frame_.get(), [this, id] {
    QMetaObject::invokeMethod(
        frame_.get(),
        [this, id] {
          ui::DialogAnswer a;
          a.cancelled = true;
          finish(id, a);
        },
        Qt::QueuedConnection);
  });
  ask(request, std::move(menu));
}

void QtPresenter::show_file_dialog(const ui::DialogRequest& request) {
  auto dialog = std::make_unique<QFileDialog>();
  dialog->setObjectName("FileDialog");
  dialog->setOption(QFileDialog::DontUseNativeDialog);
  dialog->setWindowTitle(qs(request.caption));
  dialog->setAcceptMode(request.save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  dialog->setFileMode(request.save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
  // "Text files|*.txt|All files|*.*": pairs of a description and its patterns.
  QStringList parts = qs(request.mask).split('|');
  QStringList filters;
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    filters << parts[i] + " (" + QString(parts[i + 1]).replace(';', ' ') + ")";
  }
  if (!filters.isEmpty()) dialog->setNameFilters(filters);
  // "*.CSV" finds "prices.csv" too.
  dialog->setFilter(dialog->filter() & ~QDir::Filters(QDir::CaseSensitive));
  if (!request.text.empty()) dialog->selectFile(qs(request.text));
  // The names with their Size, Type and Date columns, each as wide as what it shows once the
  // folder is read; the names take the rest.
  dialog->setViewMode(QFileDialog::Detail);
  if (auto* tree = dialog->findChild<QTreeView*>("treeView")) {
    tree->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    tree->header()->setStretchLastSection(false);
    if (auto* files = dialog->findChild<QFileSystemModel*>()) {
      QObject::connect(files, &QFileSystemModel::directoryLoaded, tree, [tree] {
        for (int column = 1; column < tree->header()->count(); ++column) {
          tree->resizeColumnToContents(column);
        }
      });
    }
  }
  ui::DialogId id = request.id;
  QFileDialog* shown = dialog.get();
  QObject::connect(shown, &QFileDialog::finished, frame_.get(), [this, id, shown](int result) {
    ui::DialogAnswer a;
    QStringList chosen = shown->selectedFiles();
    if (result == QDialog::Accepted && !chosen.isEmpty()) {
      a.path = chosen.front().toStdString();
    } else {
      a.cancelled = true;
    }
    finish(id, a);
  });
  ask(request, std::move(dialog));
}

void QtPresenter::show_calendar(const ui::DialogRequest& request) {
  auto dialog = std::make_unique<QDialog>();
  dialog->setObjectName("Calendar");
  dialog->setWindowTitle(qs(request.caption));
  auto* layout = new QVBoxLayout(dialog.get());
  auto* calendar = new QCalendarWidget(dialog.get());
  calendar->setObjectName("CalendarWidget");
  Ymd start = ymd_of(request.date > 0 ? request.date : today());
  calendar->setSelectedDate(QDate(start.year, start.month, start.day));
  QDialogButtonBox* buttons = ok_cancel(dialog.get());
  layout->addWidget(calendar);
  layout->addWidget(buttons);
  QDialog* shown = dialog.get();
  QObject::connect(calendar, &QCalendarWidget::activated, shown, &QDialog::accept);
  ui::DialogId id = request.id;
  QObject::connect(shown, &QDialog::finished, frame_.get(), [this, id, calendar](int result) {
    ui::DialogAnswer a;
    QDate d = calendar->selectedDate();
    if (result == QDialog::Accepted && d.isValid()) {
      a.date = day_number(d.year(), d.month(), d.day());
    } else {
      a.cancelled = true;
    }
    finish(id, a);
  });
  ask(request, std::move(dialog));
}

// The printers offered in a drop-down, the proposed one chosen; OK answers the one chosen.
void QtPresenter::show_printer_dialog(const ui::DialogRequest& request) {
  auto dialog = std::make_unique<QDialog>();
  dialog->setObjectName("PrinterDialog");
  dialog->setWindowTitle(qs(request.caption));
  auto* layout = new QVBoxLayout(dialog.get());
  auto* form = new QFormLayout;
  auto* choice = new QComboBox(dialog.get());
  choice->setObjectName("Printer");
  choice->addItems(qs(request.text).split('|'));
  choice->setCurrentIndex(
      std::clamp(static_cast<int>(request.default_button) - 1, 0, choice->count() - 1));
  choice->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  choice->setMinimumContentsLength(24);
  auto* label = new QLabel(QStringLiteral("&Printer:"), dialog.get());
  label->setBuddy(choice);
  form->addRow(label, choice);
  QDialogButtonBox* buttons = ok_cancel(dialog.get());
  layout->addLayout(form);
  layout->addWidget(buttons);
  QDialog* shown = dialog.get();
  choice->setFocus();
  ui::DialogId id = request.id;
  QObject::connect(shown, &QDialog::finished, frame_.get(), [this, id, choice](int result) {
    ui::DialogAnswer a;
    if (result == QDialog::Accepted && choice->currentIndex() >= 0) {
      a.path = choice->currentText().toStdString();
    } else {
      a.cancelled = true;
    }
    finish(id, a);
  });
  ask(request, std::move(dialog));
}

}  // namespace tarnuvo::present
