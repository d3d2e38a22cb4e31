#pragma once
// A captured frame turned into what a PNG holds: 8-bit RGB, rows top first.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "render/renderer/vk.hpp"

namespace qnr::client {

struct RgbImage {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    // width * height * 3 bytes.
    std::vector<std::uint8_t> rgb;
};

// From texels of a swapchain format (B8G8R8A8 and R8G8B8A8, UNORM or sRGB,
// and A2B10G10R10_UNORM_PACK32), whose bytes are already display-encoded:
// the channels are reordered, ten-bit ones rounded to eight, alpha dropped.
// None for another format, or texels too few for the size.
std::optional<RgbImage> frame_to_rgb(std::span<const std::byte> texels, std::uint32_t width,
                                     std::uint32_t height, VkFormat format);

}  // namespace qnr::client
