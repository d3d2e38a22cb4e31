/*
 * Checks how DDS textures are matched to Vulkan formats. vk_format_for is compared against a table
 * of expected pairs for every enum value from 0 to 199. match_format is run on fixtures built as
 * DX10, legacy RGBA-mask or legacy four-CC headers, and each run is checked for its format, its
 * component swizzle and the trace lines it logs. match_logged wraps a single match_format call in
 * a log capture, so each test sees only that call's messages. The last test checks that legacy
 * files survive an encode and decode and report the expected layer sizes.
 */
#include "dds/format_match.hpp"

#include <gtest/gtest.h>

#include <map>

#include "common/log.hpp"
#include "dds_fixtures.hpp"

namespace {

using namespace vessik::dds;
using namespace qnr::test;
using D = DxgiFormat;

// Expected DXGI-to-Vulkan pairs. Any enum value not listed here must map to no Vulkan format at
// all. The BGR packed formats map to Vulkan formats whose names differ from the DXGI names.
const std::map<D, VkFormat> kSupported = {
    {D::R32G32B32A32_FLOAT, VK_FORMAT_R32G32B32A32_SFLOAT},
    {D::R32G32B32A32_UINT, VK_FORMAT_R32G32B32A32_UINT},
    {D::R32G32B32A32_SINT, VK_FORMAT_R32G32B32A32_SINT},
    {D::R32G32B32_FLOAT, VK_FORMAT_R32G32B32_SFLOAT},
    {D::R32G32B32_UINT, VK_FORMAT_R32G32B32_UINT},
    {D::R32G32B32_SINT, VK_FORMAT_R32G32B32_SINT},
    {D::R16G16B16A16_FLOAT, VK_FORMAT_R16G16B16A16_SFLOAT},
    {D::R16G16B16A16_UNORM, VK_FORMAT_R16G16B16A16_UNORM},
    {D::R16G16B16A16_UINT, VK_FORMAT_R16G16B16A16_UINT},
    {D::R16G16B16A16_SNORM, VK_FORMAT_R16G16B16A16_SNORM},
    {D::R16G16B16A16_SINT, VK_FORMAT_R16G16B16A16_SINT},
    {D::R32G32_FLOAT, VK_FORMAT_R32G32_SFLOAT},
    {D::R32G32_UINT, VK_FORMAT_R32G32_UINT},
    {D::R32G32_SINT, VK_FORMAT_R32G32_SINT},
    {D::D32_FLOAT_S8X24_UINT, VK_FORMAT_D32_SFLOAT_S8_UINT},
    {D::R8G8B8A8_UNORM, VK_FORMAT_R8G8B8A8_UNORM},
    {D::R8G8B8A8_UNORM_SRGB, VK_FORMAT_R8G8B8A8_SRGB},
    {D::R8G8B8A8_UINT, VK_FORMAT_R8G8B8A8_UINT},
    {D::R8G8B8A8_SNORM, VK_FORMAT_R8G8B8A8_SNORM},
    {D::R8G8B8A8_SINT, VK_FORMAT_R8G8B8A8_SINT},
    {D::R16G16_FLOAT, VK_FORMAT_R16G16_SFLOAT},
    {D::R16G16_UNORM, VK_FORMAT_R16G16_UNORM},
    {D::R16G16_UINT, VK_FORMAT_R16G16_UINT},
    {D::R16G16_SNORM, VK_FORMAT_R16G16_SNORM},
    {D::R16G16_SINT, VK_FORMAT_R16G16_SINT},
    {D::D32_FLOAT, VK_FORMAT_D32_SFLOAT},
    {D::R32_FLOAT, VK_FORMAT_R32_SFLOAT},
    {D::R32_UINT, VK_FORMAT_R32_UINT},
    {D::R32_SINT, VK_FORMAT_R32_SINT},
    {D::D24_UNORM_S8_UINT, VK_FORMAT_D24_UNORM_S8_UINT},
    {D::R8G8_UNORM, VK_FORMAT_R8G8_UNORM},
    {D::R8G8_UINT, VK_FORMAT_R8G8_UINT},
    {D::R8G8_SNORM, VK_FORMAT_R8G8_SNORM},
    {D::R8G8_SINT, VK_FORMAT_R8G8_SINT},
    {D::R16_FLOAT, VK_FORMAT_R16_SFLOAT},
    {D::D16_UNORM, VK_FORMAT_D16_UNORM},
    {D::R16_UNORM, VK_FORMAT_R16_UNORM},
    {D::R16_UINT, VK_FORMAT_R16_UINT},
    {D::R16_SNORM, VK_FORMAT_R16_SNORM},
    {D::R16_SINT, VK_FORMAT_R16_SINT},
    {D::R8_UNORM, VK_FORMAT_R8_UNORM},
    {D::R8_UINT, VK_FORMAT_R8_UINT},
    {D::R8_SNORM, VK_FORMAT_R8_SNORM},
    {D::R8_SINT, VK_FORMAT_R8_SINT},
    {D::BC1_UNORM, VK_FORMAT_BC1_RGB_UNORM_BLOCK},
    {D::BC1_UNORM_SRGB, VK_FORMAT_BC1_RGB_SRGB_BLOCK},
    {D::BC2_UNORM, VK_FORMAT_BC2_UNORM_BLOCK},
    {D::BC2_UNORM_SRGB, VK_FORMAT_BC2_SRGB_BLOCK},
    {D::BC3_UNORM, VK_FORMAT_BC3_UNORM_BLOCK},
    {D::BC3_UNORM_SRGB, VK_FORMAT_BC3_SRGB_BLOCK},
    {D::BC4_UNORM, VK_FORMAT_BC4_UNORM_BLOCK},
    {D::BC4_SNORM, VK_FORMAT_BC4_SNORM_BLOCK},
    {D::BC5_UNORM, VK_FORMAT_BC5_UNORM_BLOCK},
    {D::BC5_SNORM, VK_FORMAT_BC5_SNORM_BLOCK},
    {D::B5G6R5_UNORM, VK_FORMAT_R5G6B5_UNORM_PACK16},
    {D::B5G5R5A1_UNORM, VK_FORMAT_A1R5G5B5_UNORM_PACK16},
    {D::B8G8R8A8_UNORM, VK_FORMAT_B8G8R8A8_UNORM},
    {D::B8G8R8A8_UNORM_SRGB, VK_FORMAT_B8G8R8A8_SRGB},
    {D::BC6H_UF16, VK_FORMAT_BC6H_UFLOAT_BLOCK},
    {D::BC6H_SF16, VK_FORMAT_BC6H_SFLOAT_BLOCK},
    {D::BC7_UNORM, VK_FORMAT_BC7_UNORM_BLOCK},
    {D::BC7_UNORM_SRGB, VK_FORMAT_BC7_SRGB_BLOCK},
};

// A mapping counts as identity only when all four components are VK_COMPONENT_SWIZZLE_IDENTITY. A
// mapping that names each channel explicitly (r to R and so on) would not pass.
bool is_identity(const VkComponentMapping& m) {
    return m.r == VK_COMPONENT_SWIZZLE_IDENTITY && m.g == VK_COMPONENT_SWIZZLE_IDENTITY &&
           m.b == VK_COMPONENT_SWIZZLE_IDENTITY && m.a == VK_COMPONENT_SWIZZLE_IDENTITY;
}

// Runs match_format and returns it with the format logs it wrote.
std::pair<std::optional<FormatMatch>, std::vector<std::string>> match_logged(const Dds& dds) {
    // Captured lines are collected by reference from inside the callback, so they must outlive the
    // capture object declared after them.
    std::vector<std::string> lines;
    qnr::log::ScopedCapture capture([&](const qnr::log::Record& r) {
        // Only Trace records of the format target are kept, so unrelated logging during
        // match_format cannot change the lines the tests compare.
        if (r.target == "vessik_render::format" && r.level == qnr::log::Level::Trace) {
            lines.emplace_back(r.message);
        }
    });
    auto match = match_format(dds);
    return {match, lines};
}

TEST(FormatMatch, EveryDxgiFormatInTheListAndNoOther) {
    // std::map keeps the first of two equal keys from an initializer list, so a duplicated or lost
    // row shows up here as a count other than 62.
    EXPECT_EQ(kSupported.size(), 62u);
    // Values with no named enumerator are cast as well, so any value outside the table that
    // vk_format_for accepts is caught.
    for (std::uint32_t v = 0; v < 200; ++v) {
        const auto format = static_cast<D>(v);
        auto vk = vk_format_for(format);
        auto it = kSupported.find(format);
        if (it == kSupported.end()) {
            EXPECT_FALSE(vk.has_value()) << dxgi_format_name(format);
        } else {
            // ASSERT rather than EXPECT, because *vk on an empty optional must not be reached.
            ASSERT_TRUE(vk.has_value()) << dxgi_format_name(format);
            EXPECT_EQ(*vk, it->second) << dxgi_format_name(format);
        }
    }
}

TEST(FormatMatch, Dx10Bc7IsTheBc7BlockFormatWithIdentityMapping) {
    auto [match, lines] = match_logged(dx10(D::BC7_UNORM, 8, 8));
    ASSERT_TRUE(match.has_value());
    EXPECT_EQ(match->format, VK_FORMAT_BC7_UNORM_BLOCK);
    EXPECT_TRUE(is_identity(match->components));
    EXPECT_EQ(lines, std::vector<std::string>{"Looking to match format BC7_UNORM"});

    // The typeless variant of the same block format is refused: a view needs a concrete type.
    auto [typeless, _] = match_logged(dx10(D::BC7_TYPELESS, 8, 8));
    EXPECT_FALSE(typeless.has_value());
}

TEST(FormatMatch, LegacyFilesOnlyAsEightBitRgba) {
    // Masks for 8-bit channels: R8 selects the lowest byte and A the highest. In memory the bytes
    // therefore read R, G, B, A.
    const std::uint32_t A = 0xFF000000, R8 = 0xFF, G8 = 0xFF00, B8 = 0xFF0000;
    {
        auto [match, lines] = match_logged(legacy_rgba(R8, G8, B8, A));
        ASSERT_TRUE(match.has_value());
        // Legacy 8-bit RGBA is matched as an sRGB format.
        EXPECT_EQ(match->format, VK_FORMAT_R8G8B8A8_SRGB);
        EXPECT_TRUE(is_identity(match->components));
        EXPECT_EQ(lines, std::vector<std::string>{"Looking to match format A8B8G8R8"});
    }
    {
        // Bytes B, G, R, A: the view must put them back.
        auto [match, lines] = match_logged(legacy_rgba(B8, G8, R8, A));
        ASSERT_TRUE(match.has_value());
        EXPECT_EQ(match->format, VK_FORMAT_R8G8B8A8_SRGB);
        // With red in the third byte, the view's red reads the stored blue position and its blue
        // reads the stored red position. Green and alpha stay in place.
        EXPECT_EQ(match->components.r, VK_COMPONENT_SWIZZLE_B);
        EXPECT_EQ(match->components.g, VK_COMPONENT_SWIZZLE_IDENTITY);
        EXPECT_EQ(match->components.b, VK_COMPONENT_SWIZZLE_R);
        EXPECT_EQ(match->components.a, VK_COMPONENT_SWIZZLE_IDENTITY);
        EXPECT_EQ(lines, std::vector<std::string>{"Looking to match format A8R8G8B8"});
    }
    {
        // The same texture saved as DXT5 is refused.
        auto [match, lines] = match_logged(legacy_four_cc(four_cc('D', 'X', 'T', '5'), 16));
        EXPECT_FALSE(match.has_value());
        EXPECT_EQ(lines, std::vector<std::string>{"Looking to match format DXT5"});
    }
    // DXT1 is refused like DXT5.
    EXPECT_FALSE(match_format(legacy_four_cc(four_cc('D', 'X', 'T', '1'), 8)).has_value());
    // A zero alpha mask (X8B8G8R8) is refused.
    EXPECT_FALSE(match_format(legacy_rgba(R8, G8, B8, 0)).has_value());  // X8B8G8R8
    // Swapping red and green has no swizzle on offer here; only the red and blue swap of the case
    // above is matched.
    EXPECT_FALSE(match_format(legacy_rgba(G8, R8, B8, A)).has_value());
}

TEST(FormatMatch, LegacyFilesDecodeWithTheirStorage) {
    const Dds dxt5 = legacy_four_cc(four_cc('D', 'X', 'T', '5'), 16, 8, 8);
    auto decoded = Dds::decode(dxt5.encode());
    ASSERT_TRUE(decoded.has_value()) << decoded.error().text();
    // A legacy header decodes without a DX10 extension.
    EXPECT_FALSE(decoded->dx10.has_value());
    // 8 x 8 DXT5 is 2 x 2 blocks of 16 bytes, so the layer is 2 * 2 * 16 = 64 bytes.
    EXPECT_EQ(*decoded->layer_size(), 64u);
    const Dds bgra = legacy_rgba(0xFF0000, 0xFF00, 0xFF, 0xFF000000, 3, 2);
    // 3 x 2 pixels at 4 bytes each gives 24 bytes.
    EXPECT_EQ(*bgra.layer_size(), 24u);
    EXPECT_TRUE(Dds::decode(bgra.encode()).has_value());
}

}  // namespace
