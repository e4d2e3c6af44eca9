// The client's desktop presenter opens only web and mail links a session asks for: never a
// file, a program or anything else this machine would run.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <mutex>
#include <string>
#include <vector>

#include "platform/present/qt/qt_presenter.h"
#include "platform/shell/shell.h"

namespace tarnuvo::present {
namespace {

TEST(ClientLinks, OnlyWebAndMailLinksOpenOnTheClient) {
  std::mutex mutex;
  std::vector<std::string> opened;
  shell::set_opener([&](const std::string& url) {
    std::lock_guard lock(mutex);
    opened.push_back(url);
    return true;
  });
  std::vector<ui::FromPresenter> sent;
  {
    QtPresenter presenter([&](const ui::FromPresenter& m) { sent.push_back(m); });
    const char* links[] = {"file:///etc/passwd",  "/etc/passwd",
                           "javascript:alert(1)", "https://example.com/x",
                           "smb://server/share",  "mailto:anna@example.com",
                           "http://a b"};
    ui::DialogId id = 0;
    for (const char* link : links) {
      ui::DialogRequest r;
      r.id = ++id;
      r.thread = 1;
      r.kind = ui::DialogKind::OpenUrl;
      r.text = link;
      presenter.receive(r);
    }
    // The presenter takes its messages on its own turn of the event loop.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
          std::lock_guard lock(mutex);
          return opened.size() >= 2;
        },
        5000));
    QCoreApplication::processEvents();
  }
  shell::set_opener({});
  EXPECT_EQ(opened, (std::vector<std::string>{"https://example.com/x", "mailto:anna@example.com"}));
  EXPECT_TRUE(sent.empty()) << "a link is no question: nothing answers it";
}

}  // namespace
}  // namespace tarnuvo::present
