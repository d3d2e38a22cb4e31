/*
 * Picks the Vulkan format and view component mapping a decoded DDS texture is uploaded with, and
 * describes the file's format in words for logs. A DX10 header decides alone: its DXGI value goes
 * through the vk_format_for switch. A legacy header goes through classify_legacy, which recognises
 * only two 32-bit layouts with an 8-bit alpha in the top byte. describe_format uses the same
 * classifier, then falls back to the four-character code text or a dump of flags and masks.
 * match_format logs that description at trace level before deciding, and reports an unsupported
 * file as no match.
 */
#include "dds/format_match.hpp"

#include <fmt/format.h>

#include "common/log.hpp"

namespace vessik::dds {

namespace {

// Log target for the trace message in match_format, so format matching can be filtered apart from
// other components.
constexpr const char* kTarget = "vessik_render::format";

// The only legacy layouts accepted, named from the high byte down: A8B8G8R8 has alpha in the top
// byte and red in the lowest; Other covers everything else, FOURCC files included.
enum class Legacy { A8B8G8R8, A8R8G8B8, Other };

// Gates first on a 32-bit RGB layout without a FOURCC flag whose alpha mask is the top byte; only
// then do the colour masks choose the order. Example: masks R 0x000000FF, G 0x0000FF00, B
// 0x00FF0000 put red in byte 0 of each little-endian pixel, so memory reads R, G, B, A and no
// swizzle is needed.
Legacy classify_legacy(const PixelFormat& pf) {
    if ((pf.flags & DDPF_RGB) == 0 || (pf.flags & DDPF_FOURCC) != 0 || pf.rgb_bit_count != 32 ||
        pf.a_bit_mask != 0xFF000000u) {
        return Legacy::Other;
    }
    if (pf.r_bit_mask == 0x000000FFu && pf.g_bit_mask == 0x0000FF00u &&
        pf.b_bit_mask == 0x00FF0000u) {
        return Legacy::A8B8G8R8;
    }
    if (pf.r_bit_mask == 0x00FF0000u && pf.g_bit_mask == 0x0000FF00u &&
        pf.b_bit_mask == 0x000000FFu) {
        return Legacy::A8R8G8B8;
    }
    // The gate passed but the colour masks match neither order, for example red and green swapped,
    // so the layout still counts as unsupported.
    return Legacy::Other;
}

std::string four_cc_text(std::uint32_t code) {
    std::string s;
    for (int i = 0; i < 4; ++i) {
        char c = static_cast<char>((code >> (8 * i)) & 0xFF);
        s += (c >= 0x20 && c < 0x7F) ? c : '?';
    }
    return s;
}

}  // namespace

// Maps each listed DXGI format onto the Vulkan format with the same channel layout and encoding.
// Every typeless format, UNKNOWN, the video and palette formats, and any value outside the list
// reach default and yield nothing, which match_format turns into no match.
std::optional<VkFormat> vk_format_for(DxgiFormat format) {
    using D = DxgiFormat;
    switch (format) {
        case D::R32G32B32A32_FLOAT:
            return VK_FORMAT_R32G32B32A32_SFLOAT;
        case D::R32G32B32A32_UINT:
            return VK_FORMAT_R32G32B32A32_UINT;
        case D::R32G32B32A32_SINT:
            return VK_FORMAT_R32G32B32A32_SINT;
        case D::R32G32B32_FLOAT:
            return VK_FORMAT_R32G32B32_SFLOAT;
        case D::R32G32B32_UINT:
            return VK_FORMAT_R32G32B32_UINT;
        case D::R32G32B32_SINT:
            return VK_FORMAT_R32G32B32_SINT;
        case D::R16G16B16A16_FLOAT:
            return VK_FORMAT_R16G16B16A16_SFLOAT;
        case D::R16G16B16A16_UNORM:
            return VK_FORMAT_R16G16B16A16_UNORM;
        case D::R16G16B16A16_UINT:
            return VK_FORMAT_R16G16B16A16_UINT;
        case D::R16G16B16A16_SNORM:
            return VK_FORMAT_R16G16B16A16_SNORM;
        case D::R16G16B16A16_SINT:
            return VK_FORMAT_R16G16B16A16_SINT;
        case D::R32G32_FLOAT:
            return VK_FORMAT_R32G32_SFLOAT;
        case D::R32G32_UINT:
            return VK_FORMAT_R32G32_UINT;
        case D::R32G32_SINT:
            return VK_FORMAT_R32G32_SINT;
        case D::D32_FLOAT_S8X24_UINT:
            return VK_FORMAT_D32_SFLOAT_S8_UINT;
        case D::R8G8B8A8_UNORM:
            return VK_FORMAT_R8G8B8A8_UNORM;
        case D::R8G8B8A8_UNORM_SRGB:
            return VK_FORMAT_R8G8B8A8_SRGB;
        case D::R8G8B8A8_UINT:
            return VK_FORMAT_R8G8B8A8_UINT;
        case D::R8G8B8A8_SNORM:
            return VK_FORMAT_R8G8B8A8_SNORM;
        case D::R8G8B8A8_SINT:
            return VK_FORMAT_R8G8B8A8_SINT;
        case D::R16G16_FLOAT:
            return VK_FORMAT_R16G16_SFLOAT;
        case D::R16G16_UNORM:
            return VK_FORMAT_R16G16_UNORM;
        case D::R16G16_UINT:
            return VK_FORMAT_R16G16_UINT;
        case D::R16G16_SNORM:
            return VK_FORMAT_R16G16_SNORM;
        case D::R16G16_SINT:
            return VK_FORMAT_R16G16_SINT;
        case D::D32_FLOAT:
            return VK_FORMAT_D32_SFLOAT;
        case D::R32_FLOAT:
            return VK_FORMAT_R32_SFLOAT;
        case D::R32_UINT:
            return VK_FORMAT_R32_UINT;
        case D::R32_SINT:
            return VK_FORMAT_R32_SINT;
        case D::D24_UNORM_S8_UINT:
            return VK_FORMAT_D24_UNORM_S8_UINT;
        case D::R8G8_UNORM:
            return VK_FORMAT_R8G8_UNORM;
        case D::R8G8_UINT:
            return VK_FORMAT_R8G8_UINT;
        case D::R8G8_SNORM:
            return VK_FORMAT_R8G8_SNORM;
        case D::R8G8_SINT:
            return VK_FORMAT_R8G8_SINT;
        case D::R16_FLOAT:
            return VK_FORMAT_R16_SFLOAT;
        case D::D16_UNORM:
            return VK_FORMAT_D16_UNORM;
        case D::R16_UNORM:
            return VK_FORMAT_R16_UNORM;
        case D::R16_UINT:
            return VK_FORMAT_R16_UINT;
        case D::R16_SNORM:
            return VK_FORMAT_R16_SNORM;
        case D::R16_SINT:
            return VK_FORMAT_R16_SINT;
        case D::R8_UNORM:
            return VK_FORMAT_R8_UNORM;
        case D::R8_UINT:
            return VK_FORMAT_R8_UINT;
        case D::R8_SNORM:
            return VK_FORMAT_R8_SNORM;
        case D::R8_SINT:
            return VK_FORMAT_R8_SINT;
        // Our BC1 textures carry no alpha; the RGB block formats make the
        // sampler return opaque pixels whatever the block's punch-through bit.
        case D::BC1_UNORM:
            return VK_FORMAT_BC1_RGB_UNORM_BLOCK;
        case D::BC1_UNORM_SRGB:
            return VK_FORMAT_BC1_RGB_SRGB_BLOCK;
        case D::BC2_UNORM:
            return VK_FORMAT_BC2_UNORM_BLOCK;
        case D::BC2_UNORM_SRGB:
            return VK_FORMAT_BC2_SRGB_BLOCK;
        case D::BC3_UNORM:
            return VK_FORMAT_BC3_UNORM_BLOCK;
        case D::BC3_UNORM_SRGB:
            return VK_FORMAT_BC3_SRGB_BLOCK;
        case D::BC4_UNORM:
            return VK_FORMAT_BC4_UNORM_BLOCK;
        case D::BC4_SNORM:
            return VK_FORMAT_BC4_SNORM_BLOCK;
        case D::BC5_UNORM:
            return VK_FORMAT_BC5_UNORM_BLOCK;
        case D::BC5_SNORM:
            return VK_FORMAT_BC5_SNORM_BLOCK;
        // DXGI names packed fields from the low bits up, Vulkan from the high
        // bits down, so the same 16-bit layouts read reversed.
        case D::B5G6R5_UNORM:
            return VK_FORMAT_R5G6B5_UNORM_PACK16;
        case D::B5G5R5A1_UNORM:
            return VK_FORMAT_A1R5G5B5_UNORM_PACK16;
        case D::B8G8R8A8_UNORM:
            return VK_FORMAT_B8G8R8A8_UNORM;
        case D::B8G8R8A8_UNORM_SRGB:
            return VK_FORMAT_B8G8R8A8_SRGB;
        case D::BC6H_UF16:
            return VK_FORMAT_BC6H_UFLOAT_BLOCK;
        case D::BC6H_SF16:
            return VK_FORMAT_BC6H_SFLOAT_BLOCK;
        case D::BC7_UNORM:
            return VK_FORMAT_BC7_UNORM_BLOCK;
        case D::BC7_UNORM_SRGB:
            return VK_FORMAT_BC7_SRGB_BLOCK;
        default:
            return std::nullopt;
    }
}

std::string describe_format(const Dds& dds) {
    // A DX10 header decides alone, even when the legacy pixel format fields are also filled in;
    // the DXGI table supplies the name, including its fallback text for unlisted values.
    if (dds.dx10) return dxgi_format_name(dds.dx10->dxgi_format);
    const PixelFormat& pf = dds.header.pixel_format;
    switch (classify_legacy(pf)) {
        case Legacy::A8B8G8R8:
            return "A8B8G8R8";
        case Legacy::A8R8G8B8:
            return "A8R8G8B8";
        case Legacy::Other:
            break;
    }
    // Reached for every FOURCC file, since classify_legacy reports Other whenever that flag is
    // set.
    if (pf.flags & DDPF_FOURCC) return four_cc_text(pf.four_cc);
    // Last resort for logs, showing every field classify_legacy looked at; an alpha mask of 0xFF
    // prints as 0x000000ff, because {:#010x} counts the 0x prefix in its width of ten.
    return fmt::format(
        "{}-bit legacy format (flags {:#x}, masks {:#010x} {:#010x} {:#010x} {:#010x})",
        pf.rgb_bit_count, pf.flags, pf.r_bit_mask, pf.g_bit_mask, pf.b_bit_mask, pf.a_bit_mask);
}

std::optional<FormatMatch> match_format(const Dds& dds) {
    // The description is built before the decision, so a refused file still shows in the trace
    // what it claimed to be.
    QNR_LOG_TRACE(kTarget, "Looking to match format {}", describe_format(dds));
    FormatMatch match;
    if (dds.dx10) {
        auto format = vk_format_for(dds.dx10->dxgi_format);
        // A DXGI format that vk_format_for does not map ends the match here; no legacy fallback is
        // tried.
        if (!format) return std::nullopt;
        match.format = *format;
        return match;
    }
    switch (classify_legacy(dds.header.pixel_format)) {
        case Legacy::A8B8G8R8:
            // Legacy 8-bit RGBA is taken as sRGB-encoded, with the identity mapping the default
            // FormatMatch already holds.
            match.format = VK_FORMAT_R8G8B8A8_SRGB;
            return match;
        case Legacy::A8R8G8B8:
            // Bytes B, G, R, A land in the R, G, B, A channels; the view swaps
            // red and blue back.
            match.format = VK_FORMAT_R8G8B8A8_SRGB;
            // Only red and blue are remapped; green and alpha sit at the same bytes in both orders
            // and keep the identity swizzle.
            match.components.r = VK_COMPONENT_SWIZZLE_B;
            match.components.b = VK_COMPONENT_SWIZZLE_R;
            return match;
        case Legacy::Other:
            return std::nullopt;
    }
    // Not reached for the three enumerators above; it keeps every path of the function returning a
    // value.
    return std::nullopt;
}

}  // namespace vessik::dds
