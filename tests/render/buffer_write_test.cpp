/*
 * Checks how data is written into host-visible blocks from a MemoryManager built on the fake
 * backend: how the element stride is rounded, where writes are refused at the end of a block or in
 * unmapped memory, how a ByteWriter handles a partial write, and what image create info and
 * subresource range each ImageKind produces. The fixture allocates blocks through the manager, and
 * a successful write dirties the block's chunk, so a later manager.flush reaches the backend.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstring>

#include "render/renderer/buffer.hpp"
#include "render/renderer/image_wrap.hpp"
#include "tests/render/fake_memory.hpp"

namespace vessik::render {
namespace {

// At 152 bytes the record is below the 256-byte uniform alignment, so its stride rounds up to 256
// and one record fills a 256-byte block.
struct Params {
    std::array<std::uint8_t, 152> bytes;
};

class HostWriteTest : public ::testing::Test {
  protected:
    std::shared_ptr<qnr::test::FakeMemoryBackend> backend =
        std::make_shared<qnr::test::FakeMemoryBackend>();
    // fake_limits sets the uniform alignment to 256 and the texel-buffer alignment to 16, and
    // these numbers decide every stride below.
    MemoryManager manager{backend, qnr::test::fake_memory_properties(), qnr::test::fake_limits()};

    // The mask 0b0100 admits only memory type 2 of fake_memory_properties.
    Block host_block(std::uint64_t size, VkBufferUsageFlags usage) {
        // Type 2: host-visible without coherence, so flushes are visible.
        auto b = manager.allocate({size, 1, 0b0100}, VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT, usage,
                                  ResourceKind::Linear, Placement::Freeable, "host");
        EXPECT_TRUE(b);
        return std::move(*b);
    }
};

// The stride is the size rounded up to a multiple of the alignment, so 257 becomes 512; an
// alignment of 1 or 0 leaves the size unchanged.
TEST(ElementStride, RoundsUpToTheAlignmentFromTwo) {
    EXPECT_EQ(element_stride(152, 256), 256u);
    EXPECT_EQ(element_stride(256, 256), 256u);
    EXPECT_EQ(element_stride(257, 256), 512u);
    EXPECT_EQ(element_stride(12, 1), 12u);
    EXPECT_EQ(element_stride(12, 0), 12u);
}

TEST_F(HostWriteTest, UniformRecordFitsOnceUnderTheStrideRule) {
    const Block block = host_block(256, VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT);
    Params p{};
    p.bytes.fill(7);
    ASSERT_TRUE(write_elements(block, 256, 0, &p, sizeof p, 1));
    EXPECT_EQ(std::to_integer<int>(block.mapped()[151]), 7);
    // Index 1 at stride 256 starts at byte 256, which is the end of the block, so nothing fits and
    // the write is refused.
    const auto past = write_elements(block, 256, 1, &p, sizeof p, 1);
    ASSERT_FALSE(past);
    EXPECT_EQ(past.error().kind(), RenderError::Kind::General);
}

TEST_F(HostWriteTest, ArraysLandAtStrideAndMarkTheChunkDirty) {
    const Block block = host_block(64, VK_BUFFER_USAGE_UNIFORM_TEXEL_BUFFER_BIT);  // alignment 16
    const std::uint32_t records[3][2] = {{1, 2}, {3, 4}, {5, 6}};
    // Starting at index 1 with stride 16, the three 8-byte records go to offsets 16, 32 and 48, so
    // the last one ends at 56, within the 64 bytes.
    ASSERT_TRUE(write_elements(block, 64, 1, records, sizeof records[0], 3));
    std::uint32_t at48[2];
    std::memcpy(at48, block.mapped() + 48, sizeof at48);
    EXPECT_EQ(at48[0], 5u);
    EXPECT_EQ(at48[1], 6u);
    // From index 2 the third record would start at 64, past the end of the block.
    EXPECT_FALSE(write_elements(block, 64, 2, records, sizeof records[0], 3));
    // Type 2 is not coherent, so the chunk dirtied by the successful write produces exactly one
    // backend flush.
    ASSERT_TRUE(manager.flush());
    EXPECT_EQ(backend->flushes, 1);
}

TEST_F(HostWriteTest, UnmappedMemoryIsNotWritable) {
    // The mask 0b0001 allows only type 0, which is device-local and not host-visible, so the block
    // has no mapping.
    auto device = manager.allocate({64, 1, 0b0001}, VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT, 0,
                                   ResourceKind::Linear, Placement::Freeable, "device");
    ASSERT_TRUE(device);
    const std::uint32_t x = 1;
    EXPECT_EQ(write_elements(*device, 64, 0, &x, sizeof x, 1).error().text(),
              "Device memory is not host writable");
    ByteWriter writer(*device, 64);
    EXPECT_EQ(writer.write_all(std::as_bytes(std::span(&x, 1))).error().text(),
              "I/O error: Cannot write device memory directly.");
}

TEST_F(HostWriteTest, ByteWriterFillsToTheEndThenFails) {
    // Ten bytes hold the first six bytes and only four of the second six.
    const Block block = host_block(10, 0);
    ByteWriter writer(block, 10);
    const std::array<std::byte, 6> six{std::byte{1}, std::byte{2}, std::byte{3},
                                       std::byte{4}, std::byte{5}, std::byte{6}};
    ASSERT_TRUE(writer.write_all(six));
    auto failed = writer.write_all(six);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().text(), "I/O error: failed to write whole buffer");
    // The partial write still counts: the position stops at the end of the block, and byte 9 holds
    // the fourth byte of the array.
    EXPECT_EQ(writer.position(), 10u);
    EXPECT_EQ(std::to_integer<int>(block.mapped()[9]), 4);
    // Once the block is full, write reports zero bytes written and does not return an error.
    EXPECT_EQ(*writer.write(six), 0u);
}

// A cubemap gets 6 layers and the cube-compatible flag, and a 2D extent has depth 1. A Depth image
// is forced to optimal tiling even when linear is requested, and it gains depth-stencil attachment
// usage. The range's level count follows the mip argument.
TEST(ImageCreateInfo, KindsSetLayersFlagsAndDepthRules) {
    const auto cube =
        image_create_info(VK_FORMAT_BC1_RGB_UNORM_BLOCK, {256, 256}, 9, ImageKind::Cubemap,
                          VK_IMAGE_TILING_OPTIMAL, VK_IMAGE_USAGE_SAMPLED_BIT);
    EXPECT_EQ(cube.arrayLayers, 6u);
    EXPECT_EQ(cube.flags, VK_IMAGE_CREATE_CUBE_COMPATIBLE_BIT);
    EXPECT_EQ(cube.mipLevels, 9u);
    EXPECT_EQ(cube.extent.depth, 1u);

    const auto depth = image_create_info(VK_FORMAT_D32_SFLOAT, {800, 600}, 1, ImageKind::Depth,
                                         VK_IMAGE_TILING_LINEAR, VK_IMAGE_USAGE_SAMPLED_BIT);
    EXPECT_EQ(depth.tiling, VK_IMAGE_TILING_OPTIMAL);
    EXPECT_EQ(depth.usage,
              VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT);
    EXPECT_EQ(depth.arrayLayers, 1u);

    const auto range = image_range(ImageKind::Depth, 1);
    EXPECT_EQ(range.aspectMask, VK_IMAGE_ASPECT_DEPTH_BIT);
    EXPECT_EQ(image_range(ImageKind::Cubemap, 9).layerCount, 6u);
    EXPECT_EQ(image_range(ImageKind::Colour2D, 4).levelCount, 4u);
}

}  // namespace
}  // namespace vessik::render
