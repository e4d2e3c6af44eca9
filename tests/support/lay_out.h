// Lets Qt finish what a change of contents set in motion (layout requests, resizes, posted
// updates) before a test looks at sizes or grabs a picture: the posted events are delivered,
// not waited for.
#pragma once

#include <QCoreApplication>

namespace tarnuvo::test_support {

inline void lay_out() {
  // A layout request can post another one for the parent; a few rounds reach the top.
  for (int round = 0; round < 4; ++round) {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
  }
}

}  // namespace tarnuvo::test_support
