// Questions and dialogs on a real X server with a window manager: each stays above the frame
// (transient for it) when the user clicks the frame's empty background, shows only its close
// button, and hands the front back to the window that asked once it is answered.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QHeaderView>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QStringList>
#include <QTableWidget>
#include <QTest>
#include <atomic>
#include <filesystem>
#include <functional>
#include <string>

#include "platform/present/qt/qt_presenter_parts.h"
#include "platform/report/layout_writer.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/runtime.h"
#include "platform/ui/window.h"
#include "x_desktop_support.h"
#include "x_program.h"

namespace tarnuvo::present {
namespace {

class Questions : public XProgram {
 protected:
  Questions() { frame_size_ = QSize(1360, 850); }

  // A point of the frame's background that no window covers, in the MDI area's viewport.
  QPoint empty_background() const {
    QWidget* room = presenter_->mdi_area()->viewport();
    QRegion free(room->rect().adjusted(10, 10, -10, -10));
    for (QMdiSubWindow* sub : presenter_->mdi_area()->subWindowList()) {
      if (sub->isVisible()) free -= sub->geometry().adjusted(-10, -10, 10, 10);
    }
    for (QWidget* w : QApplication::topLevelWidgets()) {
      if (w->isVisible() && w != presenter_->frame()) {
        free -= QRect(room->mapFromGlobal(w->frameGeometry().topLeft()), w->frameGeometry().size())
                    .adjusted(-10, -10, 10, 10);
      }
    }
    return free.isEmpty() ? QPoint() : free.boundingRect().bottomRight() - QPoint(5, 5);
  }

  // The user clicks the frame's empty background; true once the frame has the click (the window
  // manager has done what it does on that click by then: it lets the click through last).
  ::testing::AssertionResult click_background() {
    QWidget* room = presenter_->mdi_area()->viewport();
    const QPoint at = empty_background();
    if (at.isNull()) return ::testing::AssertionFailure() << "no empty background to click";
    bool pressed = false;
    detail::EventWatch* watch = new detail::EventWatch(room, [&](QEvent* e) {
      // (A second click there soon after is a double click.)
      if (e->type() == QEvent::MouseButtonPress || e->type() == QEvent::MouseButtonDblClick)
        pressed = true;
      return false;
    });
    const bool clicked = xdesk::click_at(room, at);
    const bool arrived = QTest::qWaitFor([&] { return pressed; }, kProgramWaitMs);
    delete watch;
    if (!clicked || !arrived) return ::testing::AssertionFailure() << "the click did not arrive";
    return ::testing::AssertionSuccess();
  }

  // The dialog is what the user sees at its middle, transient for the frame, with nothing to
  // minimise or maximise.
  ::testing::AssertionResult above_the_frame(QWidget* dialog) {
    QWidget* at = xdesk::in_front_at(dialog);
    if (!at || at->window() != dialog) {
      return ::testing::AssertionFailure()
             << "in front of the dialog is "
             << (at ? at->window()->metaObject()->className() + std::string(" ") +
                          at->window()->windowTitle().toStdString()
                    : std::string("nothing"));
    }
    return ::testing::AssertionSuccess();
  }

  ::testing::AssertionResult transient_for_the_frame(QWidget* dialog) {
    const unsigned long over = xdesk::transient_for(dialog);
    if (over != presenter_->frame()->winId()) {
      return ::testing::AssertionFailure() << "WM_TRANSIENT_FOR names 0x" << std::hex << over
                                           << ", the frame is 0x" << presenter_->frame()->winId();
    }
    return ::testing::AssertionSuccess();
  }

  // Nothing to minimise or maximise: the hints the window manager reads ask for a title and a
  // close button only (Motif functions and decorations), and a dialog of its own size (all but
  // the file dialog) is not offered to maximise. (Openbox offers to minimise any window whatever
  // its hints say.)
  ::testing::AssertionResult only_closes(QWidget* dialog, bool fixed_size) {
    // "flags, functions, decorations, input mode, status"
    const QStringList motif = xdesk::property(dialog, "_MOTIF_WM_HINTS").split(", ");
    constexpr uint kFunctionsMinMax = 0x08 | 0x10, kDecorMinMax = 0x20 | 0x40;
    if (motif.size() < 3 || (motif[1].toUInt(nullptr, 16) & kFunctionsMinMax) != 0 ||
        (motif[2].toUInt(nullptr, 16) & kDecorMinMax) != 0) {
      return ::testing::AssertionFailure() << "Motif hints " << motif.join(", ").toStdString();
    }
    QString actions;
    if (!QTest::qWaitFor([&] { return !(actions = xprop_actions(dialog)).isEmpty(); },
                         kProgramWaitMs)) {
      return ::testing::AssertionFailure() << "the window manager set no allowed actions";
    }
    if (!actions.contains("_NET_WM_ACTION_CLOSE") || (fixed_size && actions.contains("MAXIMIZE"))) {
      return ::testing::AssertionFailure() << "allowed: " << actions.toStdString();
    }
    return ::testing::AssertionSuccess();
  }
  static QString xprop_actions(QWidget* w) { return xdesk::property(w, "_NET_WM_ALLOWED_ACTIONS"); }
};

// Every kind of dialog a window's thread asks: above the frame after a click on the frame's
// background, transient for the frame, asking for nothing to minimise or maximise.
TEST_F(Questions, EveryDialogStaysAboveTheFrameAndOnlyCloses) {
  struct Case {
    const char* name;
    ui::DialogKind kind;
    std::function<void()> ask;
  };
  const Case cases[] = {
      {"message", ui::DialogKind::Message,
       [] {
         ui::message("Remove the report layout x.rpt?", "Report manager", data::Icon::Question,
                     data::Button_Yes | data::Button_No, data::Button_No);
       }},
      {"file", ui::DialogKind::File,
       [] { ui::file_dialog("Open a file", "All files|*.*", false); }},
      {"calendar", ui::DialogKind::Calendar, [] { ui::calendar("Select a Date", 0); }},
      {"printer", ui::DialogKind::Printer,
       [] {
         ui::printer_dialog("Print", {"First printer", "Second printer"}, 0);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::atomic<bool> done{false};
    ASSERT_NE(ui::start(
                  [&] {
                    ui::Window w("Asking_Window", "Asking");
                    w.button("?GO", "Go");
                    if (!w.open()) return;
                    w.flush();
                    c.ask();
                    done = true;
                  },
                  0),
              0);
    QWidget* dialog = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return (dialog = presenter_->dialog(c.kind)) && dialog->isVisible(); },
        kProgramWaitMs));
    EXPECT_TRUE(transient_for_the_frame(dialog));
    EXPECT_TRUE(only_closes(dialog, c.kind != ui::DialogKind::File));
    ASSERT_TRUE(click_background());
    EXPECT_TRUE(above_the_frame(dialog)) << "after a click on the frame's background";
    if (c.kind == ui::DialogKind::Message) screenshot("x_question_after_background_click");
    qobject_cast<QDialog*>(dialog)->reject();
    ASSERT_TRUE(QTest::qWaitFor([&] { return done.load(); }, kProgramWaitMs));
    ASSERT_TRUE(wait_gone("Asking"));
  }
}

// The report manager, with Quotations open as well: sorted by a header click, the highlight stays
// on its layout; the question on removing it, answered Yes, leaves the report manager, not
// Quotations, in front; asked again, it stays above the frame whatever the user clicks there.
TEST_F(Questions, RemovingALayoutKeepsTheQuestionAboveAndTheManagerInFront) {
  report::Layout alpha;
  alpha.name = "Alpha invoice";
  alpha.type = "Invoice";
  std::string error;
  ASSERT_TRUE(report::save_layout(alpha, (folder_ / "zeta.rpt").string(), error)) << error;
  ASSERT_NE(ui::start("Quotations", 25000), 0);
  ASSERT_NE(wait_window("Quotations"), 0u);
  ASSERT_NE(ui::start("Report_Manager", 25000), 0);
  const ui::WindowId manager = wait_window("Report manager");
  ASSERT_NE(manager, 0u);
  ASSERT_TRUE(xdesk::click(widget(manager, "?EXPAND")));
  auto* tree = widget<QTableWidget>(manager, "?TREECONTROL");
  ASSERT_NE(tree, nullptr);
  // Delete on the layout's row: the question, once it is the active window.
  auto ask_removal = [&](const QString& file) -> QMessageBox* {
    int row = -1;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
          for (int r = 0; r < tree->rowCount() && row < 0; ++r) {
            if (tree->item(r, 1) && tree->item(r, 1)->text().trimmed() == file) row = r;
          }
          return row >= 0 && settle();
        },
        kProgramWaitMs));
    if (row < 0) return nullptr;
    EXPECT_TRUE(
        xdesk::click_at(tree->viewport(), tree->visualItemRect(tree->item(row, 1)).center()));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return settle() && widget(manager, "?RTREPORTDELETEBUTTON")->isEnabled(); },
        kProgramWaitMs));
    EXPECT_TRUE(xdesk::click(widget(manager, "?RTREPORTDELETEBUTTON")));
    QMessageBox* box = nullptr;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return (box = presenter_->message_box()) && box->isVisible(); }, kProgramWaitMs));
    if (!box) return nullptr;
    EXPECT_EQ(box->text(), "Remove the report layout " + file + "?");
    EXPECT_TRUE(QTest::qWaitForWindowActive(box, kProgramWaitMs));
    return box;
  };

  // Sorted by the report's name, "Alpha invoice" now comes before "Invoice", and the highlight
  // stays on invoice.rpt.
  auto row_of = [&](const QString& file) {
    for (int r = 0; r < tree->rowCount(); ++r) {
      if (tree->item(r, 1) && tree->item(r, 1)->text().trimmed() == file) return r;
    }
    return -1;
  };
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return row_of("invoice.rpt") >= 0 && settle(); }, kProgramWaitMs));
  ASSERT_TRUE(xdesk::click_at(tree->viewport(),
                              tree->visualItemRect(tree->item(row_of("invoice.rpt"), 1)).center()));
  QHeaderView* header = tree->horizontalHeader();
  ASSERT_TRUE(xdesk::click_at(
      header, QPoint(header->sectionViewportPosition(0) + 20, header->height() / 2)));
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        return settle() && header->isSortIndicatorShown() && header->sortIndicatorSection() == 0 &&
               row_of("zeta.rpt") >= 0 && row_of("zeta.rpt") < row_of("invoice.rpt");
      },
      kProgramWaitMs))
      << "the Report header did not sort";
  const QList<QTableWidgetItem*> highlighted = tree->selectedItems();
  ASSERT_FALSE(highlighted.isEmpty());
  EXPECT_EQ(highlighted.front()->row(), row_of("invoice.rpt"));
  screenshot("x_report_manager_sorted");

  QMessageBox* box = ask_removal("invoice.rpt");
  ASSERT_NE(box, nullptr);
  xdesk::user_pause();
  ASSERT_TRUE(xdesk::click(box->findChild<QPushButton*>("Yes")));
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        return presenter_->message_box() == nullptr && settle() &&
               !std::filesystem::exists(folder_ / "invoice.rpt");
      },
      kProgramWaitMs))
      << "Yes did not remove the layout";
  ASSERT_TRUE(QTest::qWaitForWindowActive(presenter_->frame(), kProgramWaitMs));
  ASSERT_TRUE(settle());
  EXPECT_TRUE(in_front(manager)) << "after Yes";

  box = ask_removal("project.rpt");
  ASSERT_NE(box, nullptr);
  EXPECT_TRUE(transient_for_the_frame(box));
  for (int click = 1; click <= 2; ++click) {
    SCOPED_TRACE("click " + std::to_string(click));
    ASSERT_TRUE(click_background());
    EXPECT_TRUE(above_the_frame(box));
  }
  if (above_the_frame(box)) ASSERT_TRUE(xdesk::click(box->findChild<QPushButton*>("No")));
}

}  // namespace
}  // namespace tarnuvo::present
