// The GUI application that prints need (fonts, QPdfWriter), on Qt's offscreen platform, for
// every test of the program it is linked into.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <cstdlib>
#include <memory>

namespace {

class QtGuiEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    app_ = std::make_unique<QGuiApplication>(argc_, argv_);
  }
  void TearDown() override { app_.reset(); }

 private:
  int argc_ = 1;
  char name_[8] = "tests";
  char* argv_[2] = {name_, nullptr};
  std::unique_ptr<QGuiApplication> app_;
};

// gtest owns its environments.
::testing::Environment* const kQtGui =
    ::testing::AddGlobalTestEnvironment(std::make_unique<QtGuiEnvironment>().release());

}  // namespace
