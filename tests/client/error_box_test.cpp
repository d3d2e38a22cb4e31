/*
 * Checks three things. error_box_text lays out an error, its numbered causes and an optional log
 * path. A process-wide startup failure slot keeps the first note from any thread, and taking it
 * empties the slot. QNR_NO_ERROR_BOX turns the box off.
 */
#include "client/error_box.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <thread>
#include <vector>

namespace qnr::client {
namespace {

TEST(ErrorBox, TextHoldsTheErrorItsCausesAndTheLog) {
    const Error error("Couldn't load config file",
                      Error("Failed to load config file", Error("Is a directory")));
    EXPECT_EQ(error_box_text(error, "/home/ada/.local/state/quennar/client.log"),
              "Couldn't load config file\n\nCaused by:\n    0: Failed to load config file\n    1: "
              "Is a directory\n\nThe log of this run: /home/ada/.local/state/quennar/client.log");
    // With no causes and an empty log path only the message remains.
    EXPECT_EQ(error_box_text(Error("No device"), {}), "No device");
}

TEST(ErrorBox, TheFirstFailureNotedOnAnyThreadIsTheOneShown) {
    // Expects an empty slot at the start, so no earlier test in this process may note a failure.
    EXPECT_FALSE(take_startup_failure());
    note_startup_failure(Error("Graphics system failed"));
    // The second note comes from another thread after the first and is dropped.
    std::thread([] { note_startup_failure(Error("Network system failed")); }).join();
    const auto taken = take_startup_failure();
    ASSERT_TRUE(taken);
    EXPECT_EQ(taken->message(), "Graphics system failed");
    EXPECT_FALSE(take_startup_failure());
}

TEST(ErrorBox, NeverWantedWhenTheEnvironmentSaysSo) {
    setenv("QNR_NO_ERROR_BOX", "1", 1);
    EXPECT_FALSE(error_box_wanted());
    // Unset again so that later tests see the default.
    unsetenv("QNR_NO_ERROR_BOX");
}

}  // namespace
}  // namespace qnr::client
