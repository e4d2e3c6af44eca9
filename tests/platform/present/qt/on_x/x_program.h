// The whole program behind the desktop presenter on the X server of x_desktop_support: the frame
// in front and active before each test, and what the tests ask of the windows they see.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QScreen>
#include <QTest>
#include <string>

#include "../program_support.h"
#include "x_desktop_support.h"

namespace tarnuvo::present {

// The MDI child a widget is in.
inline QMdiSubWindow* child_of(QWidget* w) {
  for (; w; w = w->parentWidget()) {
    if (auto* sub = qobject_cast<QMdiSubWindow*>(w)) return sub;
  }
  return nullptr;
}

// With TARNUVO_SCREENSHOTS=<folder>: the X screen as the user sees it, as <name>.png.
inline void screenshot(const QString& name) {
  const QString folder = qEnvironmentVariable("TARNUVO_SCREENSHOTS");
  if (!folder.isEmpty()) {
    EXPECT_TRUE(QGuiApplication::primaryScreen()->grabWindow(0).save(folder + "/" + name + ".png"));
  }
}

// The window is the one the user works in: the active child, and in front where it shows, in
// the active frame.
inline ::testing::AssertionResult in_front_of(QtPresenter& p, ui::WindowId window) {
  auto* sub = qobject_cast<QMdiSubWindow*>(p.outer_widget(window));
  if (!sub) return ::testing::AssertionFailure() << "not an MDI child";
  if (p.mdi_area()->activeSubWindow() != sub) {
    QMdiSubWindow* active = p.mdi_area()->activeSubWindow();
    return ::testing::AssertionFailure()
           << "the active child is "
           << (active ? active->windowTitle().toStdString() : std::string("none"));
  }
  QMdiSubWindow* shown = child_of(xdesk::in_front_at(sub));
  if (shown != sub) {
    return ::testing::AssertionFailure()
           << "in front of it is " << (shown ? shown->windowTitle().toStdString() : "nothing");
  }
  if (!QApplication::activeWindow() || QApplication::activeWindow() != p.frame()) {
    return ::testing::AssertionFailure() << "the frame is not the active window";
  }
  return ::testing::AssertionSuccess();
}

class XProgram : public ProgramThroughQt {
 protected:
  explicit XProgram(bool real_frame = false) : ProgramThroughQt(real_frame) {}

  void SetUp() override {
    ProgramThroughQt::SetUp();
    if (HasFatalFailure() || frame_later_) return;
    // The frame in front, as the user has it.
    QMainWindow* frame = presenter_->frame();
    if (!frame_size_.isEmpty()) frame->resize(frame_size_);
    frame->raise();
    frame->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(frame, kProgramWaitMs))
        << "the frame never became the active window";
  }

  ::testing::AssertionResult in_front(ui::WindowId window) {
    return in_front_of(*presenter_, window);
  }

  QSize frame_size_;  // set before SetUp: the frame's size (else as ProgramThroughQt makes it)
};

}  // namespace tarnuvo::present
