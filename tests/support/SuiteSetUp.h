#pragma once
// A test suite's one-time set-up that cannot hide a failure. GoogleTest marks
// every test of a suite whose SetUpTestSuite failed as skipped, and ctest then
// counts them as skipped, not failed: a broken fixture would pass unseen.
// Instead, SetUpTestSuite starts from a fresh SuiteSetUp and runs its work
// through run(), which keeps the first thing that went wrong (and runs no
// later work once something has), and each test's SetUp fails with it
// (ASSERT_SUITE_SET_UP).

#include <gtest/gtest.h>

#include <exception>
#include <string>
#include <utility>

class SuiteSetUp {
public:
    template <class Work>
    void run(Work&& work) {
        if (failed())
            return;
        try {
            std::forward<Work>(work)();
        } catch (const std::exception& e) {
            m_error = e.what();
        } catch (...) {
            m_error = "an exception that is no std::exception";
        }
    }
    bool failed() const { return !m_error.empty(); }
    const std::string& error() const { return m_error; }

private:
    std::string m_error;
};

#define ASSERT_SUITE_SET_UP(suiteSetUp)                                                                                \
    ASSERT_FALSE((suiteSetUp).failed()) << "the suite's one-time set-up failed: " << (suiteSetUp).error()
