// One QApplication (widgets) for every test of the program it is linked into, on Qt's offscreen
// platform unless QT_QPA_PLATFORM says otherwise; made before the first test, gone after the last.
#include <gtest/gtest.h>

#include <QApplication>
#include <memory>

namespace {

class QtAppEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    app_ = std::make_unique<QApplication>(argc_, argv_);
  }
  void TearDown() override { app_.reset(); }

 private:
  int argc_ = 1;
  char name_[8] = "tests";
  char* argv_[2] = {name_, nullptr};
  std::unique_ptr<QApplication> app_;
};

// gtest owns its environments.
::testing::Environment* const kQtApp =
    ::testing::AddGlobalTestEnvironment(std::make_unique<QtAppEnvironment>().release());

}  // namespace
