#include <gtest/gtest.h>

#include "render/renderer/error.hpp"

namespace vessik::render {
namespace {

using Kind = RenderError::Kind;

TEST(RenderError, FixedTexts) {
    struct Case {
        RenderError error;
        const char* text;
    };
    const Case cases[] = {
        {RenderError::wrap(Kind::Mesh, "bad mesh"), "bad mesh"},
        {RenderError::wrap(Kind::VulkanLoader, "no loader"), "no loader"},
        {RenderError::io("gone"), "I/O error: gone"},
        {RenderError::vulkan(VK_ERROR_OUT_OF_DEVICE_MEMORY, "vkAllocateMemory"),
         "VK_ERROR_OUT_OF_DEVICE_MEMORY"},
        {RenderError::general("odd"), "General Error: 'odd'"},
        {RenderError::missing_extensions("Extension X (revision 1)"),
         "Vulkan Extensions Missing: 'Extension X (revision 1)'"},
        {RenderError::of(Kind::NoSuitableDevice), "No Suitable Graphics Device Found"},
        {RenderError::device_not_suitable("Not enough memory"),
         "Device not suitable: 'Not enough memory'"},
        {RenderError::of(Kind::OutOfGraphicsMemory),
         "Out of graphics memory (or memory type requested does not exist)"},
        {RenderError::of(Kind::MemoryNotHostWritable), "Device memory is not host writable"},
        {RenderError::of(Kind::NoSuitableSurfaceFormat), "No Suitable Surface Format Found"},
        {RenderError::of(Kind::WrongVertexType), "Mesh has wrong vertex type"},
        {RenderError::of(Kind::UnsupportedFormat), "Unsupported or indeterminate file format"},
        {RenderError::of(Kind::SwapchainTimeout),
         "Swapchain acquire timed out (perhaps took longer than 4 seconds)"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.error.text(), c.text);
}

TEST(RenderError, VulkanFailureNamesTheCallInTheChain) {
    const auto error = RenderError::vulkan(VK_ERROR_INITIALIZATION_FAILED, "vkCreateInstance");
    EXPECT_EQ(error.result(), VK_ERROR_INITIALIZATION_FAILED);
    EXPECT_EQ(wrap("Failed to create a new renderer", error).chained(),
              "Failed to create a new renderer: VK_ERROR_INITIALIZATION_FAILED: returned by "
              "vkCreateInstance");
    EXPECT_EQ(RenderError::vulkan(static_cast<VkResult>(-12345), "vkX").text(), "VkResult(-12345)");
}

TEST(RenderError, AnIoErrorSaysItsTextOnce) {
    EXPECT_EQ(wrap("Failed to load", RenderError::io("No such file or directory")).chained(),
              "Failed to load: I/O error: No such file or directory");
    EXPECT_EQ(
        wrap("Failed to upload", RenderError::io("Cannot write device memory directly.")).chained(),
        "Failed to upload: I/O error: Cannot write device memory directly.");
}

TEST(RenderError, CheckPassesSuccessOnly) {
    EXPECT_TRUE(vk_check(VK_SUCCESS, "vkA"));
    const auto failed = vk_check(VK_INCOMPLETE, "vkB");
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().call(), "vkB");
}

}  // namespace
}  // namespace vessik::render
