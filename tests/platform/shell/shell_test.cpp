// Links reach the opener whole and only when they are web or mail links.
#include "platform/shell/shell.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tarnuvo::shell {
namespace {

TEST(Shell, OnlyWebAndMailLinksAreOpened) {
  std::vector<std::string> opened;
  set_opener([&](const std::string& url) {
    opened.push_back(url);
    return true;
  });
  const std::string long_mail = "mailto:" + std::string(300, 'a') + "@example.com";
  struct Case {
    std::string url;
    bool opens;
  } cases[] = {
      {"https://example.com/a?b=c&d=e", true},
      {"HTTP://example.com", true},
      {long_mail, true},  // never cut
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"/usr/bin/xterm", false},
      {"--help", false},
      {"https://", false},
      {"https://example.com/ -e rm", false},
      {"mailto:a@b.c\nBcc: x@y.z", false},
      {"", false},
  };
  for (const Case& c : cases) {
    opened.clear();
    EXPECT_EQ(open_url(c.url), c.opens) << c.url;
    if (c.opens) {
      ASSERT_EQ(opened.size(), 1u) << c.url;
      EXPECT_EQ(opened[0], c.url);
    } else {
      EXPECT_TRUE(opened.empty()) << c.url;
    }
  }
  set_opener({});
}

}  // namespace
}  // namespace tarnuvo::shell
