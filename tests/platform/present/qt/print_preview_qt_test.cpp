// The print preview at the desktop: the page image shows, Next clicked with the mouse turns the
// page, and Print clicked answers that the user printed. The document view shows the pages' texts
// read-only; Close or Esc ends it.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <atomic>

#include "platform/report/document_view.h"
#include "platform/report/print_preview.h"
#include "platform/ui/runtime.h"
#include "program_support.h"

namespace tarnuvo::present {
namespace {

// Three A4 pages, each with a heading, a ruled line and a shaded box.
report::Document three_pages() {
  report::Document doc;
  for (int n = 1; n <= 3; ++n) {
    report::Page page;
    report::DrawOp heading;
    heading.rect = QRectF(20, 20, 170, 12);
    heading.text = "Invoice 10" + std::to_string(n) + " - page " + std::to_string(n) + " of 3";
    heading.font.size = 16;
    heading.font.bold = true;
    page.ops.push_back(heading);
    report::DrawOp rule;
    rule.kind = report::DrawOp::Line;
    rule.rect = QRectF(20, 34, 170, 0);
    rule.pen = 0.5;
    page.ops.push_back(rule);
    report::DrawOp box;
    box.kind = report::DrawOp::Box;
    box.rect = QRectF(20, 40 + 20 * n, 170, 15);
    box.fill = "#d0d8e8";
    page.ops.push_back(box);
    report::DrawOp line;
    line.rect = QRectF(24, 44 + 20 * n, 160, 8);
    line.text = "Chair, oak   2 x 20.00   40.00";
    page.ops.push_back(line);
    doc.pages.push_back(page);
  }
  return doc;
}

class PrintPreviewThroughQt : public ProgramThroughQt {};

TEST_F(PrintPreviewThroughQt, NextTurnsThePageAndPrintAnswersTrue) {
  const report::Document doc = three_pages();
  std::atomic<int> answer = -1;
  ASSERT_NE(ui::start([&] { answer = report::Print_Preview(doc) ? 1 : 0; }, 0), 0);
  const ui::WindowId preview = wait_window("Print Preview");
  ASSERT_NE(preview, 0u);
  auto* counter = widget<QLabel>(preview, "?PAGE");
  auto* next = widget<QPushButton>(preview, "?NEXT");
  auto* previous = widget<QPushButton>(preview, "?PREVIOUS");
  auto* print = widget<QPushButton>(preview, "?PRINT");
  QWidget* page = widget(preview, "?PAGEIMAGE");
  ASSERT_TRUE(counter && next && previous && print && page);
  EXPECT_EQ(counter->text(), "Page 1 of 3");
  EXPECT_FALSE(previous->isEnabled());
  EXPECT_GT(page->width(), 100) << "the page takes the window's room";

  const QString shots = qEnvironmentVariable("TARNUVO_SCREENSHOTS");
  if (!shots.isEmpty()) {
    EXPECT_TRUE(presenter_->frame()->grab().save(shots + "/print_preview.png"));
  }

  QTest::mouseClick(next, Qt::LeftButton);
  EXPECT_TRUE(QTest::qWaitFor([&] { return counter->text() == "Page 2 of 3"; }, kProgramWaitMs));
  EXPECT_TRUE(QTest::qWaitFor([&] { return previous->isEnabled(); }, kProgramWaitMs));

  QTest::mouseClick(print, Qt::LeftButton);
  EXPECT_TRUE(QTest::qWaitFor([&] { return answer.load() == 1; }, kProgramWaitMs));
  EXPECT_TRUE(wait_gone("Print Preview"));
}

using DocumentViewThroughQt = ProgramThroughQt;

TEST_F(DocumentViewThroughQt, ThePagesTextsShowReadOnlyAndCloseEndsIt) {
  const report::Document doc = three_pages();
  std::atomic<bool> done = false;
  ASSERT_NE(ui::start(
                [&] {
                  report::WORDPREVIEW(doc);
                  done = true;
                },
                0),
            0);
  const ui::WindowId view = wait_window("Document Preview");
  ASSERT_NE(view, 0u);
  auto* text = widget<QPlainTextEdit>(view, "?DOCUMENT");
  auto* status = widget<QLabel>(view, "?STATUS");
  ASSERT_TRUE(text && status);
  EXPECT_TRUE(text->isReadOnly());
  EXPECT_TRUE(text->toPlainText().startsWith("Page 1 of 3\n\nInvoice 101 - page 1 of 3\n"));
  EXPECT_TRUE(text->toPlainText().contains("Page 3 of 3"));
  EXPECT_EQ(status->text(), "3 pages, portrait");
  EXPECT_GT(text->height(), 300) << "the text takes the window's room";
  const QString shots = qEnvironmentVariable("TARNUVO_SCREENSHOTS");
  if (!shots.isEmpty()) {
    EXPECT_TRUE(presenter_->frame()->grab().save(shots + "/document_view.png"));
  }
  QTest::mouseClick(widget<QPushButton>(view, "?CLOSE"), Qt::LeftButton);
  EXPECT_TRUE(QTest::qWaitFor([&] { return done.load(); }, kProgramWaitMs));
  EXPECT_TRUE(wait_gone("Document Preview"));
}

TEST_F(DocumentViewThroughQt, EscInTheTextClosesIt) {
  const report::Document doc = three_pages();
  std::atomic<bool> done = false;
  ASSERT_NE(ui::start(
                [&] {
                  report::WORDPREVIEW(doc);
                  done = true;
                },
                0),
            0);
  const ui::WindowId view = wait_window("Document Preview");
  ASSERT_NE(view, 0u);
  auto* text = widget<QPlainTextEdit>(view, "?DOCUMENT");
  ASSERT_NE(text, nullptr);
  text->setFocus(Qt::MouseFocusReason);
  QTest::keyClick(text, Qt::Key_PageDown);  // the widget's own key: it stays open
  ASSERT_TRUE(settle());
  EXPECT_FALSE(done.load());
  QTest::keyClick(text, Qt::Key_Escape);
  EXPECT_TRUE(QTest::qWaitFor([&] { return done.load(); }, kProgramWaitMs));
  EXPECT_TRUE(wait_gone("Document Preview"));
}

}  // namespace
}  // namespace tarnuvo::present
