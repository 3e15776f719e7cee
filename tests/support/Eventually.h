#pragma once
// Waiting assertions for GoogleTest. Qt's QTRY_* macros report through
// QtTest's own logger, which a GoogleTest program never starts, so a QTRY_*
// that times out fails nothing. These poll as QTRY_* does (QTest::qWaitFor:
// events processed, 5 s) and fail the test when the condition never holds.
// Each takes a streamed message like any GoogleTest assertion.

#include <QTest>

#include <gtest/gtest.h>

#define EVENTUALLY_HOLDS_(condition) QTest::qWaitFor([&] { return static_cast<bool>(condition); })

#define EXPECT_EVENTUALLY(condition)                                                                                   \
    EXPECT_TRUE(EVENTUALLY_HOLDS_(condition)) << "still false after 5 s: " #condition "\n"
#define ASSERT_EVENTUALLY(condition)                                                                                   \
    ASSERT_TRUE(EVENTUALLY_HOLDS_(condition)) << "still false after 5 s: " #condition "\n"

// Waits for the two to be equal, then compares them with GoogleTest's printing.
#define ASSERT_EVENTUALLY_EQ(actual, expected)                                                                         \
    switch (0)                                                                                                         \
    case 0:                                                                                                            \
    default:                                                                                                           \
        if (EVENTUALLY_HOLDS_((actual) == (expected))) {                                                               \
        } else                                                                                                         \
            ASSERT_EQ(actual, expected)
