/*
 * Tests the pure choice functions behind swapchain creation: the surface format and present mode
 * taken from what a surface offers, whether the post pass must apply gamma itself, the frame-rate
 * cap by focus, and the image count, usage flags and extent from the surface capabilities. Each
 * test builds plain Vulkan structs or vectors by hand and checks the returned value, so no device,
 * surface or window is needed. Most tests are tables of cases run in a loop, with a label streamed
 * into each expectation so a failure names its case.
 */
#include "render/renderer/frame/swapchain_choice.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace vessik::render {
namespace {

// Pairs a format with the sRGB nonlinear colour space, the one colour space the chooser accepts,
// so tables below can list formats alone.
VkSurfaceFormatKHR srgb(VkFormat format) {
    return {format, VK_COLOR_SPACE_SRGB_NONLINEAR_KHR};
}

// The ten-bit format is listed last and still wins, so the choice follows a fixed format ranking
// rather than the position in the offered list.
TEST(SurfaceFormat, PrefersTenBitThenSrgbThenUnorm) {
    const std::vector<VkSurfaceFormatKHR> all = {srgb(VK_FORMAT_B8G8R8A8_UNORM),
                                                 srgb(VK_FORMAT_B8G8R8A8_SRGB),
                                                 srgb(VK_FORMAT_A2B10G10R10_UNORM_PACK32)};
    EXPECT_EQ(choose_surface_format(all)->format, VK_FORMAT_A2B10G10R10_UNORM_PACK32);
    // Taking the first two entries drops the ten-bit format, leaving the sRGB-encoding 8-bit
    // format ahead of plain UNORM; the first entry alone leaves only UNORM.
    EXPECT_EQ(choose_surface_format(std::span(all).first(2))->format, VK_FORMAT_B8G8R8A8_SRGB);
    EXPECT_EQ(choose_surface_format(std::span(all).first(1))->format, VK_FORMAT_B8G8R8A8_UNORM);
}

// The post pass encodes for an sRGB display and nothing else: a format in
// another colour space is no candidate, however high it stands in the order.
TEST(SurfaceFormat, OnlySrgbNonlinearPairsAreCandidates) {
    struct Case {
        const char* what;
        std::vector<VkSurfaceFormatKHR> offered;
        VkSurfaceFormatKHR chosen;
    };
    // Both pairs carry formats the ranking would favour, but in colour spaces other than sRGB
    // nonlinear.
    const VkSurfaceFormatKHR hdr10{VK_FORMAT_A2B10G10R10_UNORM_PACK32,
                                   VK_COLOR_SPACE_HDR10_ST2084_EXT};
    const VkSurfaceFormatKHR scrgb{VK_FORMAT_B8G8R8A8_SRGB,
                                   VK_COLOR_SPACE_EXTENDED_SRGB_LINEAR_EXT};
    // Each case offers the wrong-colour-space pair first, so a chooser matching on format alone
    // would return it and fail the case.
    const Case cases[] = {
        {"ten-bit only in HDR10",
         {hdr10, srgb(VK_FORMAT_B8G8R8A8_UNORM)},
         srgb(VK_FORMAT_B8G8R8A8_UNORM)},
        {"the sRGB format twice, linear first",
         {scrgb, srgb(VK_FORMAT_B8G8R8A8_SRGB)},
         srgb(VK_FORMAT_B8G8R8A8_SRGB)},
        {"ten-bit in both",
         {hdr10, srgb(VK_FORMAT_A2B10G10R10_UNORM_PACK32)},
         srgb(VK_FORMAT_A2B10G10R10_UNORM_PACK32)},
    };
    for (const Case& c : cases) {
        auto chosen = choose_surface_format(c.offered);
        ASSERT_TRUE(chosen) << c.what;
        EXPECT_EQ(chosen->format, c.chosen.format) << c.what;
        // The colour space is checked as well, since in the second case both offered pairs share
        // the same format.
        EXPECT_EQ(chosen->colorSpace, c.chosen.colorSpace) << c.what;
    }
    // When only other colour spaces are offered the result is an error, not a fallback to some
    // offered pair.
    const std::vector<VkSurfaceFormatKHR> none = {hdr10, scrgb};
    auto refused = choose_surface_format(none);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind(), RenderError::Kind::NoSuitableSurfaceFormat);
}

TEST(SurfaceFormat, NoCandidateIsAnError) {
    // A format outside the ranked ones is refused even in the right colour space.
    const std::vector<VkSurfaceFormatKHR> offered = {srgb(VK_FORMAT_R8G8B8A8_UNORM)};
    auto chosen = choose_surface_format(offered);
    ASSERT_FALSE(chosen);
    EXPECT_EQ(chosen.error().kind(), RenderError::Kind::NoSuitableSurfaceFormat);
    EXPECT_FALSE(choose_surface_format({}));
}

TEST(SurfaceFormat, GammaInShaderOnlyWhenTheFormatDoesNotEncode) {
    // An _SRGB format encodes on write, so the shader must not encode again; UNORM formats, eight-
    // or ten-bit, need the shader's gamma.
    EXPECT_FALSE(needs_gamma(srgb(VK_FORMAT_B8G8R8A8_SRGB)));
    EXPECT_TRUE(needs_gamma(srgb(VK_FORMAT_B8G8R8A8_UNORM)));
    EXPECT_TRUE(needs_gamma(srgb(VK_FORMAT_A2B10G10R10_UNORM_PACK32)));
    // Outside the sRGB nonlinear colour space no gamma is applied, even for a UNORM format.
    EXPECT_FALSE(needs_gamma({VK_FORMAT_A2B10G10R10_UNORM_PACK32, VK_COLOR_SPACE_HDR10_HLG_EXT}));
}

TEST(PresentMode, FollowsThePreferenceOrder) {
    struct Case {
        std::vector<VkPresentModeKHR> offered;
        VkPresentModeKHR chosen;
    };
    // Mailbox and FIFO relaxed each beat FIFO, FIFO beats immediate, and an empty list still
    // yields FIFO, the one mode Vulkan requires every surface to support.
    const Case cases[] = {
        {{VK_PRESENT_MODE_FIFO_KHR, VK_PRESENT_MODE_MAILBOX_KHR}, VK_PRESENT_MODE_MAILBOX_KHR},
        {{VK_PRESENT_MODE_FIFO_KHR, VK_PRESENT_MODE_FIFO_RELAXED_KHR},
         VK_PRESENT_MODE_FIFO_RELAXED_KHR},
        {{VK_PRESENT_MODE_IMMEDIATE_KHR, VK_PRESENT_MODE_FIFO_KHR}, VK_PRESENT_MODE_FIFO_KHR},
        {{VK_PRESENT_MODE_IMMEDIATE_KHR}, VK_PRESENT_MODE_IMMEDIATE_KHR},
        {{}, VK_PRESENT_MODE_FIFO_KHR},
    };
    for (const Case& c : cases) EXPECT_EQ(choose_present_mode(c.offered), c.chosen);
}

TEST(PresentMode, VsyncOnTakesFifoAndOffTakesImmediateThenMailbox) {
    struct Case {
        Vsync vsync;
        std::vector<VkPresentModeKHR> offered;
        VkPresentModeKHR chosen;
    };
    const std::vector<VkPresentModeKHR> all = {
        VK_PRESENT_MODE_FIFO_KHR, VK_PRESENT_MODE_MAILBOX_KHR, VK_PRESENT_MODE_IMMEDIATE_KHR,
        VK_PRESENT_MODE_FIFO_RELAXED_KHR};
    // Auto takes mailbox from the full list; On takes FIFO even from an empty list; Off prefers
    // immediate, then mailbox, and without either falls to FIFO, passing over FIFO relaxed.
    const Case cases[] = {
        {Vsync::Auto, all, VK_PRESENT_MODE_MAILBOX_KHR},
        {Vsync::On, all, VK_PRESENT_MODE_FIFO_KHR},
        {Vsync::Off, all, VK_PRESENT_MODE_IMMEDIATE_KHR},
        {Vsync::Off,
         {VK_PRESENT_MODE_FIFO_KHR, VK_PRESENT_MODE_MAILBOX_KHR},
         VK_PRESENT_MODE_MAILBOX_KHR},
        {Vsync::Off,
         {VK_PRESENT_MODE_FIFO_RELAXED_KHR, VK_PRESENT_MODE_FIFO_KHR},
         VK_PRESENT_MODE_FIFO_KHR},
        {Vsync::On, {}, VK_PRESENT_MODE_FIFO_KHR},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(choose_present_mode(c.offered, c.vsync), c.chosen)
            << variant_name(c.vsync) << " -> " << present_mode_name(c.chosen);
    }
}

TEST(FrameCap, TheBackgroundCapHoldsOnlyWithoutTheKeyboardAndNeverRaisesTheCap) {
    struct Case {
        std::uint32_t fps_cap, background;
        bool focused;
        std::uint32_t cap;
    };
    // A cap of 0 means uncapped, so an unfocused window with fps_cap 0 gets the background 15; a
    // background cap above the main one (15 over 10) is ignored, and a background cap of 0 leaves
    // the main cap in force.
    const Case cases[] = {
        {120, 15, true, 120}, {120, 15, false, 15}, {0, 15, false, 15}, {0, 15, true, 0},
        {10, 15, false, 10},  {120, 0, false, 120}, {0, 0, false, 0},
    };
    for (const Case& c : cases) {
        Settings s;
        s.fps_cap = c.fps_cap;
        s.background_fps_cap = c.background;
        EXPECT_EQ(frame_cap(s, c.focused), c.cap)
            << c.fps_cap << " " << c.background << " " << c.focused;
    }
}

TEST(ImageCount, ThreeWithinTheSurfaceBounds) {
    struct Case {
        std::uint32_t min, max, chosen;
    };
    // The target of three is clamped into the surface's bounds, with a max of 0 meaning no upper
    // bound as in Vulkan: {1,2} gives 2, {4,0} gives 4.
    const Case cases[] = {{2, 0, 3}, {1, 8, 3}, {1, 2, 2}, {4, 0, 4}, {4, 8, 4}};
    for (const Case& c : cases) {
        VkSurfaceCapabilitiesKHR caps{};
        caps.minImageCount = c.min;
        caps.maxImageCount = c.max;
        EXPECT_EQ(choose_image_count(caps), c.chosen) << c.min << ".." << c.max;
    }
}

// Screenshots copy from the swapchain images, which only a surface that
// offers transfer-source use allows; the colour attachment is always asked.
TEST(ImageUsage, TransferSourceOnlyWhereTheSurfaceOffersIt) {
    VkSurfaceCapabilitiesKHR caps{};
    caps.supportedUsageFlags = VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT;
    // The colour attachment is always requested; offered bits other than transfer source, such as
    // transfer destination and storage, are never added.
    EXPECT_EQ(choose_image_usage(caps), VkImageUsageFlags{VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT});
    caps.supportedUsageFlags = VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT |
                               VK_IMAGE_USAGE_TRANSFER_SRC_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT |
                               VK_IMAGE_USAGE_STORAGE_BIT;
    EXPECT_EQ(choose_image_usage(caps), VkImageUsageFlags{VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT |
                                                          VK_IMAGE_USAGE_TRANSFER_SRC_BIT});
}

// A surface that leaves the extent open (Wayland) takes the window's drawable
// size, asked afresh at every re-creation, so the swapchain follows resizes;
// nothing with no area (minimised) is ever handed to the driver.
TEST(Extent, SurfaceSizeWinsElseTheWindowsDrawableSizeWithinBounds) {
    // UINT32_MAX in currentExtent is the Vulkan marker for a surface whose size the swapchain
    // decides.
    constexpr std::uint32_t kOpen = UINT32_MAX;
    struct Case {
        const char* what;
        VkExtent2D current;
        DrawableSize drawable;
        std::optional<VkExtent2D> chosen;
    };
    // A defined currentExtent wins over the drawable size; an open one takes the drawable size
    // clamped to the image extent bounds, so 5000x2000 becomes 4096x1024; a zero side on either
    // source yields no extent.
    const Case cases[] = {
        {"the surface's own size", {1280, 720}, {800, 600}, VkExtent2D{1280, 720}},
        {"open: the drawable size", {kOpen, kOpen}, {1600, 900}, VkExtent2D{1600, 900}},
        {"open, after a resize", {kOpen, kOpen}, {1024, 768}, VkExtent2D{1024, 768}},
        {"open, clamped to the bounds", {kOpen, kOpen}, {5000, 2000}, VkExtent2D{4096, 1024}},
        {"minimised surface", {0, 0}, {800, 600}, std::nullopt},
        {"minimised surface, one side", {640, 0}, {800, 600}, std::nullopt},
        {"open, minimised window", {kOpen, kOpen}, {0, 0}, std::nullopt},
    };
    for (const Case& c : cases) {
        VkSurfaceCapabilitiesKHR caps{};
        caps.currentExtent = c.current;
        caps.minImageExtent = {1, 1};
        caps.maxImageExtent = {4096, 1024};
        const std::optional<VkExtent2D> chosen = choose_extent(caps, c.drawable);
        // Presence is compared first so the dereferences below run only when both sides hold an
        // extent.
        ASSERT_EQ(chosen.has_value(), c.chosen.has_value()) << c.what;
        if (!chosen) continue;
        EXPECT_EQ(chosen->width, c.chosen->width) << c.what;
        EXPECT_EQ(chosen->height, c.chosen->height) << c.what;
    }
}

}  // namespace
}  // namespace vessik::render
