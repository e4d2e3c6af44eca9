// Every window the program registers, opened in a 1280x800 frame: it fits the frame, its
// controls lie inside it without covering each other, no caption is cut, and money columns show
// without scrolling. With TARNUVO_SCREENSHOTS=<folder>, a picture of each is saved there.
#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <algorithm>
#include <atomic>
#include <memory>
#include <set>
#include <sstream>

#include "app/program.h"
#include "platform/backup/backup_manager.h"
#include "program_support.h"
#include "platform/ui/runtime.h"
#include "platform/ui/window_manager.h"

namespace tarnuvo::present {
namespace {

constexpr int kWaitMs = kProgramWaitMs;

class Layout : public ProgramThroughQt {
 protected:
  void SetUp() override {
    ProgramThroughQt::SetUp();
    presenter_->frame()->resize(1280, 800);
    QTest::qWait(50);
  }

  // Any dialog now shown is cancelled.
  bool dismiss_dialogs() {
    bool any = false;
    for (ui::DialogKind kind :
         {ui::DialogKind::Message, ui::DialogKind::Popup, ui::DialogKind::File,
          ui::DialogKind::Calendar, ui::DialogKind::Printer}) {
      QWidget* d = presenter_->dialog(kind);
      if (!d) continue;
      any = true;
      if (auto* box = qobject_cast<QMessageBox*>(d)) {
        QAbstractButton* b = box->escapeButton();
        if (!b) b = box->findChild<QPushButton*>("No");
        if (!b && !box->buttons().isEmpty()) b = box->buttons().back();
        if (b) b->click();
      } else if (auto* menu = qobject_cast<QMenu*>(d)) {
        menu->close();
      } else if (auto* dialog = qobject_cast<QDialog*>(d)) {
        dialog->reject();
      }
    }
    return any;
  }

  // Closes every window of the thread (answering what they ask) until the thread has none.
  bool close_thread(int thread) {
    return QTest::qWaitFor(
        [&] {
          dismiss_dialogs();
          ui::WindowId top = presenter_->top_window(thread);
          if (top == 0) return true;
          if (presenter_->settled()) {
            if (QWidget* outer = presenter_->outer_widget(top)) outer->close();
          }
          return false;
        },
        kWaitMs);
  }
};

// The text a caption shows, without its "&" marks.
QString shown_text(QString text) {
  text.replace("&&", "\x01");
  text.remove('&');
  text.replace("\x01", "&");
  return text;
}

// The problems of one open window, each naming the control.
std::vector<std::string> problems(QtPresenter& p, ui::WindowId id) {
  std::vector<std::string> out;
  QWidget* outer = p.outer_widget(id);
  QWidget* body = p.window_widget(id);
  QMdiArea* mdi = p.mdi_area();
  if (!outer || !body) return {"the window is not shown"};
  // Fits the frame's client area.
  if (outer != p.frame() &&
      !QRect(QPoint(0, 0), mdi->viewport()->size()).contains(outer->geometry())) {
    std::ostringstream s;
    s << "the window (" << outer->width() << "x" << outer->height() << " at " << outer->x() << ","
      << outer->y() << ") does not fit the frame's " << mdi->viewport()->width() << "x"
      << mdi->viewport()->height();
    out.push_back(s.str());
  }
  // The controls that show, in the body's coordinates.
  struct Shown {
    std::string name;
    QWidget* widget;
    QRect rect;
  };
  std::vector<Shown> shown;
  for (QWidget* w : body->findChildren<QWidget*>()) {
    if (w->objectName().isEmpty() || !w->objectName().startsWith('?')) continue;
    if (!w->isVisibleTo(body) || w->size().isEmpty()) continue;
    // Hidden behind another tab.
    bool behind = false;
    for (QWidget* a = w->parentWidget(); a && a != body; a = a->parentWidget()) {
      behind = behind || !a->isVisibleTo(body);
    }
    if (behind) continue;
    shown.push_back({w->objectName().toStdString(), w,
                     QRect(w->mapTo(body, QPoint(0, 0)), w->size())});
  }
  for (const Shown& s : shown) {
    if (!body->rect().contains(s.rect)) out.push_back(s.name + " lies outside its window");
  }
  for (size_t i = 0; i < shown.size(); ++i) {
    for (size_t j = i + 1; j < shown.size(); ++j) {
      const Shown &a = shown[i], &b = shown[j];
      if (a.widget->isAncestorOf(b.widget) || b.widget->isAncestorOf(a.widget)) continue;
      if (a.rect.intersects(b.rect)) out.push_back(a.name + " and " + b.name + " overlap");
    }
  }
  // Captions that do not fit.
  for (const Shown& s : shown) {
    if (auto* label = qobject_cast<QLabel*>(s.widget); label && !label->wordWrap()) {
      QString text = shown_text(label->text());
      int need = label->fontMetrics().horizontalAdvance(text);
      if (!text.contains('\n') && need > label->contentsRect().width()) {
        out.push_back(s.name + " \"" + text.toStdString() + "\" is cut (" +
                      std::to_string(label->contentsRect().width()) + " of " +
                      std::to_string(need) + " px)");
      }
    }
    if (auto* tabs = qobject_cast<QTabWidget*>(s.widget)) {
      QTabBar* bar = tabs->tabBar();
      for (int t = 0; t < bar->count(); ++t) {
        if (!bar->isTabVisible(t)) continue;
        QString text = shown_text(bar->tabText(t));
        int need = bar->fontMetrics().horizontalAdvance(text);
        if (bar->tabRect(t).width() < need || bar->tabRect(t).right() > bar->width()) {
          out.push_back(s.name + " tab \"" + text.toStdString() + "\" is cut");
        }
      }
    }
    if (auto* table = qobject_cast<QTableWidget*>(s.widget)) {
      QHeaderView* header = table->horizontalHeader();
      for (int k = 0; k < table->columnCount(); ++k) {
        QTableWidgetItem* h = table->horizontalHeaderItem(k);
        if (!h || header->isSectionHidden(k)) continue;
        int need = header->fontMetrics().horizontalAdvance(h->text());
        if (header->sectionSize(k) < need) {
          out.push_back(s.name + " column \"" + h->text().toStdString() + "\" header is cut");
        }
        // A money column shows without scrolling sideways.
        QString picture = h->data(Qt::UserRole).toString();
        bool money = picture.contains(".2");
        if (money && header->sectionViewportPosition(k) + header->sectionSize(k) >
                         table->viewport()->width()) {
          out.push_back(s.name + " money column \"" + h->text().toStdString() +
                        "\" is out of sight");
        }
      }
    }
  }
  return out;
}

TEST_F(Layout, EveryRegisteredWindowFitsTheFrameAndShowsItsControlsWhole) {
  const QString folder = qEnvironmentVariable("TARNUVO_SCREENSHOTS");
  std::vector<std::string> names = ui::registered_procedures();
  ASSERT_FALSE(names.empty());
  std::vector<std::string> without_window;
  int checked = 0;
  // Checks the window the thread shows; none when the thread ends without one (`ended`, when
  // given, turns true as its procedure returns).
  auto check = [&](const std::string& name, int thread,
                   std::shared_ptr<std::atomic<bool>> ended = nullptr) {
    ui::WindowId id = 0;
    bool shown = false;
    (void)QTest::qWaitFor(
        [&] {
          if (dismiss_dialogs()) return false;
          id = presenter_->top_window(thread);
          shown = id != 0 && presenter_->settled() && presenter_->window_widget(id)->isEnabled();
          return shown || (ended && *ended);
        },
        kWaitMs);
    if (shown) {
      ++checked;
      QTest::qWait(20);  // let the layout settle
      std::string title = presenter_->procedure_of(id);
      for (const std::string& p : problems(*presenter_, id)) {
        ADD_FAILURE() << "window " << title << " (started as " << name << "): " << p;
      }
      if (!folder.isEmpty()) {
        QString file = folder + "/" + QString::fromStdString(title) + ".png";
        EXPECT_TRUE(presenter_->frame()->grab().save(file)) << "cannot write " << file.toStdString();
      }
    } else {
      without_window.push_back(name);
    }
    EXPECT_TRUE(close_thread(thread)) << name << " does not close";
  };
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    // A form opens for a new record; a list or dialog ignores the request.
    auto ended = std::make_shared<std::atomic<bool>>(false);
    int thread = ui::start(
        [name, ended] {
          ui::Request_Code = ui::InsertRecord;
          if (ui::Procedure p = ui::find_procedure(name)) p();
          *ended = true;
        },
        25000);
    ASSERT_NE(thread, 0);
    check(name, thread, ended);
  }
  // The backup kit's manager window, which the kit starts itself.
  {
    backup::BackupManager& kit = app::process_globals()->GlobalBackupManager;
    kit.Init("DataBackup.isam");
    kit.SetTitle("Backup Manager");
    int thread = kit.OpenManager();
    if (thread != 0) check("the backup kit's manager", thread);
  }
  EXPECT_GT(checked, 10) << "too few windows opened to check";
  if (!without_window.empty()) {
    std::string list;
    for (const std::string& n : without_window) list += " " + n;
    std::cout << "opened no window of their own:" << list << "\n";
  }
}

}  // namespace
}  // namespace tarnuvo::present
