// The print preview at the desktop: the page image shows, Next clicked with the mouse turns the
// page, and Print clicked answers that the user printed. The document view shows the pages as
// formatted, read-only text (bold kept, a money column aligned at its right edge, the pages
// marked) that the user selects and copies; Close or Esc ends it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QLabel>
#include <QMainWindow>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextDocument>
#include <atomic>

#include "platform/present/qt/qt_picture.h"
#include "platform/report/document_view.h"
#include "platform/report/print_preview.h"
#include "platform/ui/runtime.h"
#include "preview_pages.h"
#include "program_support.h"

namespace tarnuvo::present {
namespace {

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

// "Fit width" shows the page as wide as the area (a portrait page then runs below it, reached
// with the scroll bar), and the area reaches down to the window's bottom edge.
TEST_F(PrintPreviewThroughQt, FitWidthFillsTheAreasWidthAndTheAreaReachesTheBottom) {
  presenter_->frame()->resize(1360, 850);
  const report::Document doc = three_pages();
  std::atomic<bool> done = false;
  ASSERT_NE(ui::start(
                [&] {
                  report::Print_Preview(doc);
                  done = true;
                },
                0),
            0);
  const ui::WindowId preview = wait_window("Print Preview");
  ASSERT_NE(preview, 0u);
  auto* page = dynamic_cast<detail::PictureBox*>(widget(preview, "?PAGEIMAGE"));
  ASSERT_NE(page, nullptr);
  QWidget* body = widget<QPushButton>(preview, "?CLOSE")->parentWidget();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !page->painted().isEmpty(); }, kProgramWaitMs));
  const QRect area = page->viewport()->rect();
  EXPECT_NEAR(page->painted().width(), area.width(), 2) << "the page as wide as the area";
  EXPECT_GT(page->painted().height(), area.height()) << "a portrait page runs below";
  EXPECT_GT(page->verticalScrollBar()->maximum(), 0) << "the rest of the page is reached";
  const int bottom = page->mapTo(body, QPoint(0, page->height())).y();
  EXPECT_GE(bottom, body->height() - 16) << "the area ends at the window's bottom";
  QTest::mouseClick(widget<QPushButton>(preview, "?CLOSE"), Qt::LeftButton);
  EXPECT_TRUE(QTest::qWaitFor([&] { return done.load(); }, kProgramWaitMs));
  EXPECT_TRUE(wait_gone("Print Preview"));
}

class DocumentViewThroughQt : public ProgramThroughQt {
 protected:
  // The document view of three_pages() on a procedure thread; its window (0 when none shows).
  ui::WindowId open_view() {
    if (ui::start(
            [this] {
              report::WORDPREVIEW(doc_);
              done_ = true;
            },
            0) == 0)
      return 0;
    return wait_window("Document Preview");
  }
  const report::Document doc_ = three_pages();
  std::atomic<bool> done_ = false;
};

TEST_F(DocumentViewThroughQt, ThePagesTextsShowReadOnlyAndCloseEndsIt) {
  const ui::WindowId view = open_view();
  ASSERT_NE(view, 0u);
  auto* text = widget<QTextBrowser>(view, "?DOCUMENT");
  auto* status = widget<QLabel>(view, "?STATUS");
  ASSERT_TRUE(text && status);
  EXPECT_TRUE(text->isReadOnly());
  EXPECT_TRUE(text->toPlainText().simplified().startsWith("Page 1 of 3 Invoice 101 - page 1 of 3"))
      << text->toPlainText().toStdString();
  EXPECT_TRUE(text->toPlainText().contains("Page 3 of 3"));
  EXPECT_EQ(status->text(), "3 pages, portrait");
  EXPECT_GT(text->height(), 300) << "the text takes the window's room";
  const QString shots = qEnvironmentVariable("TARNUVO_SCREENSHOTS");
  if (!shots.isEmpty()) {
    EXPECT_TRUE(presenter_->frame()->grab().save(shots + "/document_view.png"));
  }
  QTest::mouseClick(widget<QPushButton>(view, "?CLOSE"), Qt::LeftButton);
  EXPECT_TRUE(QTest::qWaitFor([&] { return done_.load(); }, kProgramWaitMs));
  EXPECT_TRUE(wait_gone("Document Preview"));
}

TEST_F(DocumentViewThroughQt, EscInTheTextClosesIt) {
  const ui::WindowId view = open_view();
  ASSERT_NE(view, 0u);
  auto* text = widget<QTextBrowser>(view, "?DOCUMENT");
  ASSERT_NE(text, nullptr);
  text->setFocus(Qt::MouseFocusReason);
  QTest::keyClick(text, Qt::Key_PageDown);  // the widget's own key: it stays open
  ASSERT_TRUE(settle());
  EXPECT_FALSE(done_.load());
  QTest::keyClick(text, Qt::Key_Escape);
  EXPECT_TRUE(QTest::qWaitFor([&] { return done_.load(); }, kProgramWaitMs));
  EXPECT_TRUE(wait_gone("Document Preview"));
}

TEST_F(DocumentViewThroughQt, HeadingsStayBoldMoneyAlignsRightAndPagesAreMarkedAndCopied) {
  const ui::WindowId view = open_view();
  ASSERT_NE(view, 0u);
  auto* text = widget<QTextBrowser>(view, "?DOCUMENT");
  ASSERT_NE(text, nullptr);
  QTextDocument* document = text->document();
  // Every page marked, in order.
  const QString plain = document->toPlainText();
  const qsizetype one = plain.indexOf("Page 1 of 3"), two = plain.indexOf("Page 2 of 3"),
                  three = plain.indexOf("Page 3 of 3");
  EXPECT_TRUE(one >= 0 && one < two && two < three) << plain.toStdString();
  // The heading bold and at its size; the line beside it not bold.
  const QTextCursor heading = document->find("Invoice 102 - page 2 of 3");
  ASSERT_FALSE(heading.isNull());
  EXPECT_GE(heading.charFormat().fontWeight(), QFont::Bold);
  EXPECT_NEAR(heading.charFormat().font().pointSizeF(), 16, 0.5);
  const QTextCursor chair = document->find("Chair, oak");
  ASSERT_FALSE(chair.isNull());
  EXPECT_LT(chair.charFormat().fontWeight(), QFont::Bold);
  // The amounts, short and long, end at the same right edge, right of the item's text.
  const QTextCursor short_amount = document->find("$40.00");
  const QTextCursor long_amount = document->find("$1,240.00");
  ASSERT_FALSE(short_amount.isNull());
  ASSERT_FALSE(long_amount.isNull());
  EXPECT_TRUE(short_amount.block().blockFormat().alignment() & Qt::AlignRight);
  text->setTextCursor(short_amount);  // the selection's end: where the amount's text ends
  const int short_end = text->cursorRect().right();
  text->setTextCursor(long_amount);
  const int long_end = text->cursorRect().right();
  EXPECT_NEAR(short_end, long_end, 2);
  QTextCursor chair_end = chair;
  text->setTextCursor(chair_end);
  EXPECT_GT(short_end, text->cursorRect().right() + 50);
  // Selected with the keyboard and copied.
  text->setFocus(Qt::MouseFocusReason);
  QTest::keyClick(text, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClick(text, Qt::Key_C, Qt::ControlModifier);
  EXPECT_TRUE(QTest::qWaitFor(
      [] { return QApplication::clipboard()->text().contains("Invoice 103 - page 3 of 3"); },
      kProgramWaitMs));
  QTest::mouseClick(widget<QPushButton>(view, "?CLOSE"), Qt::LeftButton);
  EXPECT_TRUE(QTest::qWaitFor([&] { return done_.load(); }, kProgramWaitMs));
  EXPECT_TRUE(wait_gone("Document Preview"));
}

}  // namespace
}  // namespace tarnuvo::present
