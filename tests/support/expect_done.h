// EXPECT_DONE / ASSERT_DONE: a present::Status (or anything with ok() and message()) that must
// be ok; more text can be streamed after it.
#pragma once

#include <gtest/gtest.h>

#define EXPECT_DONE(expr)                            \
  switch (0)                                         \
  case 0:                                            \
  default:                                           \
    if (const auto status_ = (expr); status_.ok()) { \
    } else                                           \
      ADD_FAILURE() << status_.message() << "\n"
#define ASSERT_DONE(expr)                            \
  switch (0)                                         \
  case 0:                                            \
  default:                                           \
    if (const auto status_ = (expr); status_.ok()) { \
    } else                                           \
      GTEST_FAIL() << status_.message() << "\n"
