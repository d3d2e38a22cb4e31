#pragma once
// How a test that needs what a machine may lack (a Vulkan driver, the
// validation layer, a display, the generated assets) steps aside: skipped
// with its reason, except under CI (the environment variable CI set and not
// empty), where it fails instead, so that a CI run can never pass without
// having drawn. Every such test goes through QNR_SKIP_TEST, and the
// end-to-end scripts through skip_test in scripts/e2e/lib.sh.

#include <gtest/gtest.h>

#include <cstdlib>

namespace qnr::test {

inline bool skipping_fails() {
    const char* ci = std::getenv("CI");
    return ci != nullptr && *ci != '\0';
}

}  // namespace qnr::test

// Ends the test (or its SetUp) like GTEST_SKIP; the reason may be streamed:
// QNR_SKIP_TEST("The layer " << name << " is not installed").
#define QNR_SKIP_TEST(reason)                                                 \
    do {                                                                      \
        if (::qnr::test::skipping_fails()) {                                  \
            GTEST_FAIL() << reason << " (CI is set, so this is not skipped)"; \
        }                                                                     \
        GTEST_SKIP() << reason;                                               \
    } while (false)
