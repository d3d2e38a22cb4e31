// Our block encoders' output, decoded by a real Vulkan implementation (the
// software driver on our machines) and compared with our own decoders: the
// previews and the codec tests only mean something if the GPU reads the
// blocks the same way.

#include <gtest/gtest.h>

#include <cstring>

#include "render/renderer/buffer.hpp"
#include "render/renderer/image_wrap.hpp"
#include "tests/support/lavapipe_device.hpp"
#include "tools/assetgen/bc7.hpp"
#include "tools/assetgen/bc7_mode1.hpp"
#include "tools/assetgen/random.hpp"
#include "tools/assetgen/squish_codec.hpp"

namespace {

using namespace qnr::assetgen;
namespace vr = vessik::render;

constexpr int kSize = 16;

// The render library's headless device under the validation layer, asked to
// decode: blocks go into an image of their format, a blit into an RGBA8 image
// decodes them, and that is read back.
class GpuDecode : public qnr::test::LavapipeDevice {
  protected:
    bool can_blit_from(VkFormat format) const {
        VkFormatProperties p{};
        setup_->instance->fns().vkGetPhysicalDeviceFormatProperties(setup_->physical.handle, format,
                                                                    &p);
        return (p.optimalTilingFeatures & VK_FORMAT_FEATURE_BLIT_SRC_BIT) != 0;
    }

    Image decode(VkFormat format, const std::vector<std::uint8_t>& blocks, int size = kSize) {
        const auto extent = static_cast<std::uint32_t>(size);
        const VkDeviceSize out_bytes = static_cast<VkDeviceSize>(size) * size * 4;
        auto src = image(format, extent);
        auto dst = image(VK_FORMAT_R8G8B8A8_UNORM, extent);
        auto readback = vr::HostVisibleBuffer::create(device(), *memory_, out_bytes,
                                                      VK_BUFFER_USAGE_TRANSFER_DST_BIT,
                                                      vr::Placement::Freeable, "decoded read-back");
        Image out(size, size);
        if (!src || !dst || !readback) {
            ADD_FAILURE() << "could not make the decode images or buffer";
            return out;
        }
        std::memcpy(staging_->block().mapped(), blocks.data(), blocks.size());
        staging_->block().mark_dirty();
        EXPECT_TRUE(memory_->flush());

        const vr::DeviceFunctions& fn = device()->fns();
        auto ok = commander_->run_graphics([&](VkCommandBuffer cmd) {
            for (const vr::ImageWrap* i : {&*src, &*dst}) {
                i->transition(cmd, 0, VK_ACCESS_TRANSFER_WRITE_BIT, VK_IMAGE_LAYOUT_UNDEFINED,
                              VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL,
                              VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT);
            }
            VkBufferImageCopy copy{};
            copy.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
            copy.imageExtent = {extent, extent, 1};
            fn.vkCmdCopyBufferToImage(cmd, staging_->handle(), src->handle(),
                                      VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &copy);
            src->transition(cmd, VK_ACCESS_TRANSFER_WRITE_BIT, VK_ACCESS_TRANSFER_READ_BIT,
                            VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL,
                            VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, VK_PIPELINE_STAGE_TRANSFER_BIT,
                            VK_PIPELINE_STAGE_TRANSFER_BIT);
            VkImageBlit blit{};
            blit.srcSubresource = blit.dstSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
            blit.srcOffsets[1] = blit.dstOffsets[1] = {size, size, 1};
            fn.vkCmdBlitImage(cmd, src->handle(), VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL,
                              dst->handle(), VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &blit,
                              VK_FILTER_NEAREST);
            dst->transition(cmd, VK_ACCESS_TRANSFER_WRITE_BIT, VK_ACCESS_TRANSFER_READ_BIT,
                            VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL,
                            VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, VK_PIPELINE_STAGE_TRANSFER_BIT,
                            VK_PIPELINE_STAGE_TRANSFER_BIT);
            record_read_back(cmd, dst->handle(), readback->handle(), copy);
        });
        EXPECT_TRUE(ok) << ok.error().text();
        std::memcpy(out.pixels.data(), readback->block().mapped(), out_bytes);
        return out;
    }

  private:
    vr::RenderResult<vr::ImageWrap> image(VkFormat format, std::uint32_t extent) {
        auto made =
            vr::ImageWrap::create(device(), *memory_, format, {extent, extent}, 1,
                                  vr::ImageKind::Colour2D, VK_IMAGE_TILING_OPTIMAL,
                                  VK_IMAGE_USAGE_TRANSFER_DST_BIT | VK_IMAGE_USAGE_TRANSFER_SRC_BIT,
                                  vr::Placement::Freeable, "decode image");
        EXPECT_TRUE(made) << made.error().text();
        return made;
    }
};

// Translucent ramps above, opaque spots of four colours below (what mode 1
// is for), so every block differs.
Image test_picture() {
    static const Rgba8 kSpots[4] = {
        {200, 40, 30, 255}, {30, 180, 60, 255}, {40, 60, 220, 255}, {240, 240, 230, 255}};
    Rng rng(11);
    Image img(kSize, kSize);
    for (int y = 0; y < kSize; ++y) {
        for (int x = 0; x < kSize; ++x) {
            img.at(x, y) = y < 8 ? Rgba8{static_cast<std::uint8_t>(x * 16),
                                         static_cast<std::uint8_t>(255 - y * 20),
                                         static_cast<std::uint8_t>((x * y) & 255),
                                         static_cast<std::uint8_t>(120 + x * 8)}
                                 : kSpots[rng.next() % 4];
        }
    }
    return img;
}

int worst_difference(const Image& a, const Image& b, int channels) {
    int worst = 0;
    for (std::size_t i = 0; i < a.pixels.size(); ++i) {
        const int va[4] = {a.pixels[i].r, a.pixels[i].g, a.pixels[i].b, a.pixels[i].a};
        const int vb[4] = {b.pixels[i].r, b.pixels[i].g, b.pixels[i].b, b.pixels[i].a};
        for (int c = 0; c < channels; ++c) worst = std::max(worst, std::abs(va[c] - vb[c]));
    }
    return worst;
}

TEST_F(GpuDecode, VulkanReadsOurBlocksAsOurDecodersDo) {
    const Image picture = test_picture();
    struct Case {
        const char* name;
        VkFormat format;
        std::vector<std::uint8_t> blocks;
        qnr::Result<Image> ours;
        int channels;
        int tolerance;  // BC1 and BC4 leave the interpolation's rounding to the implementation
    };
    auto bc7 = encode_bc7(picture);
    // The picture must exercise both BC7 modes we write: 1 (opaque noise and
    // edges) and 6 (the translucent ramps).
    int mode1 = 0, mode6 = 0;
    for (std::size_t b = 0; b < bc7.size(); b += 16) {
        if ((bc7[b] & 0x03) == 0x02) ++mode1;
        if ((bc7[b] & 0x7F) == 0x40) ++mode6;
    }
    EXPECT_GT(mode1, 0);
    EXPECT_GT(mode6, 0);
    auto bc1 = encode_bc1(picture);
    auto bc4 = encode_bc4(picture);
    Case cases[] = {
        {"BC7", VK_FORMAT_BC7_UNORM_BLOCK, bc7, decode_bc7(bc7, kSize, kSize), 4, 0},
        {"BC1", VK_FORMAT_BC1_RGB_UNORM_BLOCK, bc1, decode_bc1(bc1, kSize, kSize), 3, 3},
        {"BC4", VK_FORMAT_BC4_UNORM_BLOCK, bc4, decode_bc4(bc4, kSize, kSize), 1, 1},
    };
    for (Case& c : cases) {
        ASSERT_TRUE(c.ours) << c.name;
        if (!can_blit_from(c.format)) {
            ADD_FAILURE() << c.name << ": the device cannot blit from this format";
            continue;
        }
        Image theirs = decode(c.format, c.blocks);
        EXPECT_LE(worst_difference(*c.ours, theirs, c.channels), c.tolerance) << c.name;
    }
}

// Mode 1 blocks of every one of the 64 partitions, with random endpoints and
// indices, written bit by bit: the driver's partition and anchor tables must
// agree with ours on each of them, whatever our encoder would choose.
TEST_F(GpuDecode, EveryTwoSubsetPartitionDecodesAlike) {
    ASSERT_TRUE(can_blit_from(VK_FORMAT_BC7_UNORM_BLOCK));
    const int side = 32;  // 8 x 8 blocks, block p of partition p
    Rng rng(64);
    std::vector<std::uint8_t> blocks(64 * 16);
    for (int p = 0; p < 64; ++p) {
        bc7::Block b;
        bc7::BitWriter w(b);
        w.put(2, 2);
        w.put(static_cast<unsigned>(p), 6);
        for (int k = 0; k < 12; ++k) w.put(static_cast<unsigned>(rng.next() & 63), 6);
        w.put(static_cast<unsigned>(rng.next() & 3), 2);
        for (int i = 0; i < 16; ++i) {
            const bool anchor = i == 0 || i == bc7::second_anchor(p);
            w.put(static_cast<unsigned>(rng.next() & 7), anchor ? 2 : 3);
        }
        std::memcpy(&blocks[static_cast<std::size_t>(p) * 16], b.data(), 16);
    }
    // Blocks are laid out row by row: 8 per row of the 32-pixel image.
    auto ours = decode_bc7(blocks, side, side);
    ASSERT_TRUE(ours);
    Image theirs = decode(VK_FORMAT_BC7_UNORM_BLOCK, blocks, side);
    for (int p = 0; p < 64; ++p) {
        int worst = 0;
        for (int i = 0; i < 16; ++i) {
            const int x = (p % 8) * 4 + i % 4, y = (p / 8) * 4 + i / 4;
            const Rgba8 &a = ours->at(x, y), &t = theirs.at(x, y);
            worst =
                std::max({worst, std::abs(a.r - t.r), std::abs(a.g - t.g), std::abs(a.b - t.b)});
        }
        EXPECT_EQ(worst, 0) << "partition " << p;
    }
}

}  // namespace
