/*
 * Checks RenderError in several ways. It checks the fixed text of each kind and the payload each
 * kind requires, with a Panic when a constructor is given a kind of the wrong payload. It checks
 * how a VkResult becomes a text, a std::error_code and part of a chained message that names the
 * failing call. It also checks that vk_check, VESSIK_VK_TRY and VESSIK_VK_CHECK pass only
 * VK_SUCCESS and record the name of the Vulkan function the call reached.
 */
#include <gtest/gtest.h>

#include "common/panic.hpp"
#include "render/renderer/error.hpp"

namespace vessik::render {
namespace {

using Kind = RenderError::Kind;

// wrap passes the inner text through unchanged, io prefixes "I/O error: ", general and the others
// with a text quote it, and vulkan shows only the result's name. Kinds built with of have a fixed
// text.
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
    // Only text() is compared; the call a Vulkan error names appears in chained().
    for (const auto& c : cases) EXPECT_EQ(c.error.text(), c.text);
}

// Every kind has one payload class: InnerError, Quoted or None.
TEST(RenderError, ConstructorsTakeOnlyKindsOfTheirPayload) {
    EXPECT_EQ(RenderError::payload(Kind::Dds), RenderError::Payload::InnerError);
    EXPECT_EQ(RenderError::payload(Kind::General), RenderError::Payload::Quoted);
    EXPECT_EQ(RenderError::payload(Kind::SwapchainTimeout), RenderError::Payload::None);
    // A kind with a payload made without one would show a text missing its
    // part, so the mismatch is a programming error.
    EXPECT_THROW(RenderError::wrap(Kind::General, "x"), qnr::Panic);
    // Io is refused by wrap, so an I/O error can only come from io().
    EXPECT_THROW(RenderError::wrap(Kind::Io, "x"), qnr::Panic);
    // of() on a kind that needs a payload, such as Mesh or DeviceNotSuitable, panics as well.
    EXPECT_THROW(RenderError::of(Kind::Mesh), qnr::Panic);
    EXPECT_THROW(RenderError::of(Kind::DeviceNotSuitable), qnr::Panic);
}

TEST(RenderError, VulkanFailureNamesTheCallInTheChain) {
    const auto error = RenderError::vulkan(VK_ERROR_INITIALIZATION_FAILED, "vkCreateInstance");
    // The original VkResult stays readable after construction.
    EXPECT_EQ(error.result(), VK_ERROR_INITIALIZATION_FAILED);
    // The chained form joins the outer message, the result name and "returned by" plus the call,
    // with ": " between them.
    EXPECT_EQ(wrap("Failed to create a new renderer", error).chained(),
              "Failed to create a new renderer: VK_ERROR_INITIALIZATION_FAILED: returned by "
              "vkCreateInstance");
    // A value without a known name is printed as VkResult and the number: -12345 gives
    // "VkResult(-12345)".
    EXPECT_EQ(RenderError::vulkan(static_cast<VkResult>(-12345), "vkX").text(), "VkResult(-12345)");
}

TEST(RenderError, VulkanResultsAsErrorCodes) {
    struct Case {
        VkResult result;
        const char* message;
    };
    const Case cases[] = {
        {VK_ERROR_INITIALIZATION_FAILED, "VK_ERROR_INITIALIZATION_FAILED"},
        {VK_ERROR_OUT_OF_DEVICE_MEMORY, "VK_ERROR_OUT_OF_DEVICE_MEMORY"},
        {static_cast<VkResult>(-12345), "VkResult(-12345)"},
    };
    for (const Case& c : cases) {
        // The error_code's message matches the text RenderError shows for the same result.
        const std::error_code code = vulkan_code(c.result);
        EXPECT_EQ(code.message(), c.message);
        // The code is found from far up the chain and told apart from the same
        // number in another category.
        const qnr::Error chain = wrap("outer", RenderError::vulkan(c.result, "vkX")).context("top");
        EXPECT_EQ(chain.code(), code);
        // The same number in the generic category is not equal, which shows Vulkan results have a
        // category of their own.
        EXPECT_NE(chain.code(), std::error_code(code.value(), std::generic_category()));
    }
    // Different results must map to different codes.
    EXPECT_NE(vulkan_code(VK_ERROR_INITIALIZATION_FAILED), vulkan_code(VK_ERROR_LAYER_NOT_PRESENT));
    // An I/O failure keeps its operating-system code.
    EXPECT_EQ(
        wrap("Failed to load", RenderError::io(std::make_error_code(std::errc::io_error))).code(),
        std::errc::io_error);
}

// The "I/O error" prefix appears exactly once in the chain.
TEST(RenderError, AnIoErrorSaysItsTextOnce) {
    EXPECT_EQ(wrap("Failed to load", RenderError::io("No such file or directory")).chained(),
              "Failed to load: I/O error: No such file or directory");
    EXPECT_EQ(
        wrap("Failed to upload", RenderError::io("Cannot write device memory directly.")).chained(),
        "Failed to upload: I/O error: Cannot write device memory directly.");
}

TEST(RenderError, CheckPassesSuccessOnly) {
    // Only VK_SUCCESS passes. VK_INCOMPLETE is not an error code, yet it is reported as a failure
    // that names the call.
    EXPECT_TRUE(vk_check(VK_SUCCESS, "vkA"));
    const auto failed = vk_check(VK_INCOMPLETE, "vkB");
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().call(), "vkB");
}

// The checking macros name the function the call invokes, however it is reached.
RenderStatus create_through(PFN_vkCreateInstance create) {
    VkInstance instance = VK_NULL_HANDLE;
    struct {
        PFN_vkCreateInstance vkCreateInstance;
    } fns{create};
    VESSIK_VK_TRY(fns.vkCreateInstance(nullptr, nullptr, &instance));
    return {};
}

TEST(RenderError, CheckMacrosNameTheCall) {
    // The call name is found at compile time, skipping the object path, including its own call
    // such as fns(), to take the vk-prefixed function.
    static_assert(
        vk_call_name("device->fns().vkCreateImage(device->handle(), &info, nullptr, &i)") ==
        "vkCreateImage");
    static_assert(vk_call_name("vk.vkQueueSubmit(queue, 1, &submit, fence)") == "vkQueueSubmit");

    // A lambda without captures converts to the PFN function pointer type.
    const auto failing = [](const VkInstanceCreateInfo*, const VkAllocationCallbacks*,
                            VkInstance*) { return VK_ERROR_INITIALIZATION_FAILED; };
    const auto failed = create_through(failing);
    ASSERT_FALSE(failed);
    EXPECT_EQ(wrap("Failed to create a new renderer", failed.error()).chained(),
              "Failed to create a new renderer: VK_ERROR_INITIALIZATION_FAILED: returned by "
              "vkCreateInstance");
    const auto fine = [](const VkInstanceCreateInfo*, const VkAllocationCallbacks*, VkInstance*) {
        return VK_SUCCESS;
    };
    EXPECT_TRUE(create_through(fine));
    // The same setup for VESSIK_VK_CHECK, which yields a result value instead of returning.
    // VK_NOT_READY counts as a failure here.
    struct {
        PFN_vkGetFenceStatus vkGetFenceStatus;
    } vk{[](VkDevice, VkFence) { return VK_NOT_READY; }};
    const auto checked = VESSIK_VK_CHECK(vk.vkGetFenceStatus(VK_NULL_HANDLE, VK_NULL_HANDLE));
    ASSERT_FALSE(checked);
    EXPECT_EQ(checked.error().call(), "vkGetFenceStatus");
}

}  // namespace
}  // namespace vessik::render
