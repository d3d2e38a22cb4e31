#include "client/graphics/graphics_thread.hpp"

#include <gtest/gtest.h>

#include <cerrno>

#include "render/renderer/error.hpp"
#include "tests/client/state_fixture.hpp"

namespace qnr::client {
namespace {

using vessik::render::RenderError;

// A setting applied through the state reaches the renderer's feed once,
// with the top-level brightness in the renderer's record.
TEST(GraphicsThread, TheSettingsFeedHandsOverEachAppliedChangeOnce) {
    qnr::test::StateAssets assets;
    auto state = assets.make_state();
    auto feed = settings_feed(state);
    EXPECT_FALSE(feed().has_value());
    Config next = *state->settings.read();
    next.brightness = 1.5f;
    next.graphics.renderer.vsync = vessik::render::Vsync::On;
    next.graphics.renderer.background_fps_cap = 30;
    state->apply_settings(next);
    const auto seen = feed();
    ASSERT_TRUE(seen.has_value());
    EXPECT_EQ(seen->brightness, 1.5f);
    EXPECT_EQ(seen->vsync, vessik::render::Vsync::On);
    EXPECT_EQ(seen->background_fps_cap, 30u);
    EXPECT_FALSE(feed().has_value());
}

// Set-up errors reach the thread as chains; the driver's own failure must be
// told apart however deep it sits.
TEST(GraphicsThread, DriverInitializationFailureIsFoundAnywhereInTheChain) {
    const Error init = vessik::render::wrap(
        "Failed to create a new renderer",
        RenderError::vulkan(VK_ERROR_INITIALIZATION_FAILED, "vkCreateInstance"));
    EXPECT_TRUE(is_vulkan_initialization_failure(init));
    EXPECT_TRUE(is_vulkan_initialization_failure(init.context("outer")));

    const Error other =
        vessik::render::wrap("Failed to create a new renderer",
                             RenderError::vulkan(VK_ERROR_LAYER_NOT_PRESENT, "vkCreateInstance"));
    EXPECT_FALSE(is_vulkan_initialization_failure(other));
    EXPECT_FALSE(is_vulkan_initialization_failure(
        vessik::render::wrap("x", RenderError::of(RenderError::Kind::NoSuitableDevice))));

    // A link below the driver's failure that carries a code of its own (the
    // errno of a file the driver could not read, say) does not hide it.
    const Error deeper("Failed to create a new renderer",
                       vessik::render::vulkan_code(VK_ERROR_INITIALIZATION_FAILED),
                       qnr::os_error_from_errno(ENOENT).context("loading the ICD"));
    EXPECT_TRUE(is_vulkan_initialization_failure(deeper.context("outer")));
    // And a driver failure above a deeper one still counts.
    const Error above("Failed to create a new renderer",
                      RenderError::vulkan(VK_ERROR_INITIALIZATION_FAILED, "vkCreateDevice")
                          .to_error()
                          .context("device"));
    EXPECT_TRUE(is_vulkan_initialization_failure(
        Error("outer", vessik::render::vulkan_code(VK_ERROR_DEVICE_LOST), above)));
}

}  // namespace
}  // namespace qnr::client
