#include "client/graphics/graphics_thread.hpp"

#include <gtest/gtest.h>

#include "render/renderer/error.hpp"

namespace qnr::client {
namespace {

using vessik::render::RenderError;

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
}

}  // namespace
}  // namespace qnr::client
