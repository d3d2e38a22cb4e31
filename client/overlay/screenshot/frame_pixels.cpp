/*
 * Converts tightly packed four-byte texels of a few swapchain formats into a three-byte RGB
 * buffer. layout_of maps the Vulkan format to one of three byte layouts once, and the loop then
 * copies or unpacks each texel, using ten_to_eight for the packed ten-bit format.
 */
#include "client/overlay/screenshot/frame_pixels.hpp"

#include <cstring>

namespace qnr::client {
namespace {

enum class Layout : std::uint8_t { Bgra8, Rgba8, A2Bgr10 };

std::optional<Layout> layout_of(VkFormat format) {
    switch (format) {
        case VK_FORMAT_B8G8R8A8_UNORM:
        case VK_FORMAT_B8G8R8A8_SRGB:
            return Layout::Bgra8;
        case VK_FORMAT_R8G8B8A8_UNORM:
        case VK_FORMAT_R8G8B8A8_SRGB:
            return Layout::Rgba8;
        case VK_FORMAT_A2B10G10R10_UNORM_PACK32:
            return Layout::A2Bgr10;
        default:
            return std::nullopt;
    }
}

// Rounds to nearest: 512 gives (512 * 255 + 511) / 1023 = 128, 1023 gives 255. The mask drops the
// higher channels left in a shifted word.
std::uint8_t ten_to_eight(std::uint32_t v) {
    return static_cast<std::uint8_t>(((v & 0x3FF) * 255 + 511) / 1023);
}

}  // namespace

std::optional<RgbImage> frame_to_rgb(std::span<const std::byte> texels, std::uint32_t width,
                                     std::uint32_t height, VkFormat format) {
    const auto layout = layout_of(format);
    if (!layout) return std::nullopt;
    // Computed in size_t so width * height cannot wrap in 32 bits.
    const std::size_t count = std::size_t{width} * height;
    // Four bytes per texel are needed; bytes past count * 4 are never read.
    if (texels.size() < count * 4) return std::nullopt;
    RgbImage out{width, height, std::vector<std::uint8_t>(count * 3)};
    const auto* in = reinterpret_cast<const std::uint8_t*>(texels.data());
    std::uint8_t* rgb = out.rgb.data();
    for (std::size_t i = 0; i < count; ++i, in += 4, rgb += 3) {
        switch (*layout) {
            case Layout::Bgra8:
                // In B8G8R8A8 byte 0 is blue and byte 2 red, so they swap places.
                rgb[0] = in[2];
                rgb[1] = in[1];
                rgb[2] = in[0];
                break;
            case Layout::Rgba8:
                rgb[0] = in[0];
                rgb[1] = in[1];
                rgb[2] = in[2];
                break;
            case Layout::A2Bgr10: {
                // The packed word is in the machine's order (little-endian here).
                std::uint32_t word = 0;
                std::memcpy(&word, in, 4);
                // A2B10G10R10 keeps red in bits 0-9, green in 10-19 and blue in 20-29; the top two
                // alpha bits are never read.
                rgb[0] = ten_to_eight(word);
                rgb[1] = ten_to_eight(word >> 10);
                rgb[2] = ten_to_eight(word >> 20);
                break;
            }
        }
    }
    return out;
}

}  // namespace qnr::client
