/*
 * Tests the render memory manager against a fake Vulkan memory backend. The areas covered are
 * sub-allocation from fixed-size chunks, memory type choice, element alignment, dedicated solo
 * allocations, flushing, cleanup after failures and the usage log. The fixture builds one manager
 * over a shared fake backend. Tests read the backend's counters (allocations, maps, frees,
 * flushes, invalidations, live) to see exactly what the manager asked of the device. The
 * ChunkPlacement tests drive a bare Chunk with no memory behind it, to check its offset arithmetic
 * on its own.
 */
#include <gtest/gtest.h>

#include "common/log.hpp"
#include "tests/render/fake_memory.hpp"

namespace vessik::render {
namespace {

using qnr::test::FakeMemoryBackend;

// 1 << 20 is 1,048,576 bytes. Sixteen of these are half of CHUNK_SIZE, which the error text below
// shows is 33,554,432.
constexpr std::uint64_t kMiB = 1 << 20;
// Memory type mask with bits 0 to 3 set, so any of types 0 to 3 may be chosen.
constexpr std::uint32_t kAnyType = 0xF;

// Fills VkMemoryRequirements in its field order: size, alignment, memoryTypeBits.
VkMemoryRequirements req(std::uint64_t size, std::uint64_t alignment = 1,
                         std::uint32_t type_bits = kAnyType) {
    return {size, alignment, type_bits};
}

class MemoryManagerTest : public ::testing::Test {
  protected:
    // Shared with the manager so tests can read the backend's counters. It is declared before the
    // manager, so it is built first.
    std::shared_ptr<FakeMemoryBackend> backend = std::make_shared<FakeMemoryBackend>();
    MemoryManager manager{backend, qnr::test::fake_memory_properties(), qnr::test::fake_limits()};

    // Allocates device-local memory with no buffer usage. On failure it records a test failure and
    // returns an empty Block, so the test carries on instead of crashing on a bad dereference.
    Block device_block(std::uint64_t size, Placement placement = Placement::Freeable,
                       ResourceKind kind = ResourceKind::Linear, std::uint64_t alignment = 1) {
        auto b = manager.allocate(req(size, alignment), VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT, 0,
                                  kind, placement, "block");
        EXPECT_TRUE(b) << b.error().text();
        return b ? std::move(*b) : Block();
    }
    // Chunks are kept per resource kind in a map keyed by memory type index. A type with no entry
    // counts as zero chunks.
    std::size_t chunk_count(ResourceKind kind = ResourceKind::Linear, std::uint32_t type = 0) {
        const auto& map = manager.chunks(kind);
        auto it = map.find(type);
        return it == map.end() ? 0 : it->second.size();
    }
};

// Trace: a takes 0..100 and b aligns up to 256. c (10 bytes, alignment 1) fits the 100..256 gap at
// 100, and d follows at 110. The 120..256 gap is 136 bytes, too small for e's 200, so e goes after
// b at 256 + 100 = 356.
TEST(ChunkPlacement, FreeableBlocksPackUpwardsAligned) {
    Chunk chunk(nullptr);
    EXPECT_EQ(chunk.place_freeable(100, 256, "a"), 0u);
    EXPECT_EQ(chunk.place_freeable(100, 256, "b"), 256u);
    EXPECT_EQ(chunk.place_freeable(10, 1, "c"), 100u);  // into the alignment gap
    EXPECT_EQ(chunk.place_freeable(10, 1, "d"), 110u);
    EXPECT_EQ(chunk.place_freeable(200, 1, "e"), 356u);
}

// released() hands out the chunk's shared list of released offsets, which the chunk consumes at
// its next placement. Here the test writes to that list directly instead of dropping a block.
TEST(ChunkPlacement, ExactGapIsNotUsed) {
    Chunk chunk(nullptr);
    auto released = chunk.released();
    ASSERT_EQ(chunk.place_freeable(1000, 1, "a"), 0u);
    ASSERT_EQ(chunk.place_freeable(1000, 1, "b"), 1000u);
    ASSERT_EQ(chunk.place_freeable(1000, 1, "c"), 2000u);
    released->offsets.push_back(1000);  // as if "b" was dropped
    // The 1000-byte gap takes a 999-byte block but not a 1000-byte one.
    EXPECT_EQ(chunk.place_freeable(1000, 1, "d"), 3000u);
    EXPECT_EQ(chunk.place_freeable(999, 1, "e"), 1000u);
}

// Permanent blocks sit at the top, rounded down to their alignment. (33,554,432 - 1000) / 256
// gives 131,068, times 256 is 33,553,408. top() then marks the limit for freeable blocks, so once
// [0, top) is filled neither kind fits.
TEST(ChunkPlacement, PermanentBlocksCarveFromTheTop) {
    Chunk chunk(nullptr);
    EXPECT_EQ(chunk.place_permanent(1000, 256, "p"), (CHUNK_SIZE - 1000) / 256 * 256);
    EXPECT_EQ(chunk.top(), (CHUNK_SIZE - 1000) / 256 * 256);
    EXPECT_EQ(chunk.place_freeable(chunk.top(), 1, "fills the rest"), 0u);
    EXPECT_FALSE(chunk.place_freeable(1, 1, "no room"));
    EXPECT_FALSE(chunk.place_permanent(1, 1, "below the freeable ones"));
}

// Two 16 MiB blocks exactly fill one 32 MiB chunk. The third opens a second device allocation,
// again at offset 0.
TEST_F(MemoryManagerTest, TwoHalfChunksShareOneChunkAndAThirdOpensAnother) {
    auto a = device_block(16 * kMiB);
    auto b = device_block(16 * kMiB);
    EXPECT_EQ(a.offset(), 0u);
    EXPECT_EQ(b.offset(), 16 * kMiB);
    EXPECT_EQ(chunk_count(), 1u);
    auto c = device_block(16 * kMiB);
    EXPECT_EQ(c.offset(), 0u);
    EXPECT_EQ(chunk_count(), 2u);
    EXPECT_EQ(backend->allocations, 2);
    EXPECT_NE(a.memory(), c.memory());
}

// Dropping a block only records its offset in the chunk's released list. The chunk still lists
// three blocks until the next allocation reclaims the space. After b and c both go at the closing
// brace, d lands at b's old offset 1000, leaving a and d.
TEST_F(MemoryManagerTest, ReleasedSpaceIsReusedAtTheNextAllocationOnly) {
    auto a = device_block(1000);
    {
        auto b = device_block(1000);
        auto c = device_block(1000);
        EXPECT_EQ(c.offset(), 2000u);
        c = Block();  // dropped: nothing happens to the chunk yet
        EXPECT_EQ(manager.chunks(ResourceKind::Linear).at(0)[0].freeable_blocks().size(), 3u);
    }
    auto d = device_block(500);
    EXPECT_EQ(d.offset(), 1000u);
    EXPECT_EQ(manager.chunks(ResourceKind::Linear).at(0)[0].freeable_blocks().size(), 2u);
}

// A request of exactly CHUNK_SIZE fits at offset 0 and fills the host-visible chunk (type 2). The
// next host-visible request therefore needs a second chunk of that type.
TEST_F(MemoryManagerTest, StagingSizedPermanentBlockFillsAChunk) {
    auto staging = manager.allocate(req(CHUNK_SIZE), VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT, 0,
                                    ResourceKind::Linear, Placement::Permanent, "Staging Buffer");
    ASSERT_TRUE(staging);
    EXPECT_EQ(staging->offset(), 0u);
    EXPECT_TRUE(staging->permanent());
    ASSERT_NE(staging->mapped(), nullptr);
    auto next = manager.allocate(req(16), VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT, 0,
                                 ResourceKind::Linear, Placement::Freeable, "uniforms");
    ASSERT_TRUE(next);
    EXPECT_EQ(chunk_count(ResourceKind::Linear, 2), 2u);
    EXPECT_EQ(backend->maps, 2);  // each host-visible chunk is mapped once
}

// Linear and Nonlinear kinds keep separate chunk maps. The device-local Nonlinear chunk is not
// mapped, so its block has no host pointer.
TEST_F(MemoryManagerTest, KindsNeverShareAChunk) {
    auto linear = device_block(64, Placement::Freeable, ResourceKind::Linear);
    auto optimal = device_block(64, Placement::Freeable, ResourceKind::Nonlinear);
    EXPECT_NE(linear.memory(), optimal.memory());
    EXPECT_EQ(chunk_count(ResourceKind::Linear), 1u);
    EXPECT_EQ(chunk_count(ResourceKind::Nonlinear), 1u);
    EXPECT_EQ(optimal.mapped(), nullptr);
}

// The expectations trace the choice. With all four types allowed, host-visible picks type 2, the
// exact match. Restricted to types 0 and 1 it falls back to type 1, and type 0 alone has no
// host-visible type, giving nullopt. A flag no type has also gives nullopt.
TEST(MemoryTypeChoice, ExactMatchBeforeSuperset) {
    const auto m = qnr::test::fake_memory_properties();
    EXPECT_EQ(choose_memory_type(m, kAnyType, VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT), 2u);
    EXPECT_EQ(choose_memory_type(m, 0b0011, VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT), 1u);
    EXPECT_EQ(choose_memory_type(m, 0b1000, VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT), 3u);
    EXPECT_EQ(choose_memory_type(m, 0b0001, VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT), std::nullopt);
    EXPECT_EQ(choose_memory_type(m, kAnyType, VK_MEMORY_PROPERTY_LAZILY_ALLOCATED_BIT),
              std::nullopt);
}

// Uses the largest limit among the usage bits set. Vertex usage has none, so the result is 1. With
// storage texel and storage together, the larger limit, 64, wins.
TEST(ElementAlignment, LargestApplicableLimit) {
    const auto l = qnr::test::fake_limits();
    EXPECT_EQ(element_alignment(l, VK_BUFFER_USAGE_VERTEX_BUFFER_BIT), 1u);
    EXPECT_EQ(element_alignment(l, VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT), 256u);
    EXPECT_EQ(element_alignment(l, VK_BUFFER_USAGE_STORAGE_BUFFER_BIT), 64u);
    EXPECT_EQ(element_alignment(l, VK_BUFFER_USAGE_UNIFORM_TEXEL_BUFFER_BIT), 16u);
    EXPECT_EQ(element_alignment(
                  l, VK_BUFFER_USAGE_STORAGE_TEXEL_BUFFER_BIT | VK_BUFFER_USAGE_STORAGE_BUFFER_BIT),
              64u);
}

// The block keeps the element alignment its buffer usage calls for; with usage 0 it is 1.
TEST_F(MemoryManagerTest, ElementAlignmentFollowsTheBufferUsage) {
    auto by_usage = manager.allocate(req(152), VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT,
                                     VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT, ResourceKind::Linear,
                                     Placement::Permanent, "params");
    auto plain = manager.allocate(req(152), VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT, 0,
                                  ResourceKind::Linear, Placement::Permanent, "params");
    ASSERT_TRUE(by_usage && plain);
    EXPECT_EQ(by_usage->element_alignment(), 256u);
    EXPECT_EQ(plain->element_alignment(), 1u);
}

// Each failure must undo its own work. One byte over CHUNK_SIZE is refused outright. A mask
// matching no host-visible type reports OutOfGraphicsMemory. A failed map frees the chunk just
// allocated and leaves no empty chunk entry behind.
TEST_F(MemoryManagerTest, FailuresLeaveNoTrace) {
    auto big = manager.allocate(req(CHUNK_SIZE + 1), VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT, 0,
                                ResourceKind::Linear, Placement::Freeable, "big");
    ASSERT_FALSE(big);
    EXPECT_EQ(big.error().text(),
              "General Error: 'Memory requested is greater than chunk size: 33554433 > 33554432'");

    auto no_type = manager.allocate(req(16, 1, 0b0001), VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT, 0,
                                    ResourceKind::Linear, Placement::Freeable, "x");
    ASSERT_FALSE(no_type);
    EXPECT_EQ(no_type.error().kind(), RenderError::Kind::OutOfGraphicsMemory);

    backend->fail_map = true;
    auto unmapped = manager.allocate(req(16), VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT, 0,
                                     ResourceKind::Linear, Placement::Freeable, "x");
    ASSERT_FALSE(unmapped);
    EXPECT_EQ(unmapped.error().result(), VK_ERROR_MEMORY_MAP_FAILED);
    EXPECT_EQ(backend->frees, 1);  // the half-made chunk went back
    EXPECT_TRUE(backend->live.empty());
    EXPECT_TRUE(manager.chunks(ResourceKind::Linear).empty());

    backend->fail_allocate = true;
    EXPECT_FALSE(manager.allocate_solo(req(16), VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT, "target"));
}

// A Block holds its chunk's memory, so destroying the manager leaves one live allocation until the
// last block is reset.
TEST_F(MemoryManagerTest, ChunkMemoryOutlivesTheManagerWhileBlocksHoldIt) {
    Block survivor;
    {
        MemoryManager local(backend, qnr::test::fake_memory_properties(), qnr::test::fake_limits());
        auto b = local.allocate(req(64), VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT, 0,
                                ResourceKind::Linear, Placement::Freeable, "x");
        ASSERT_TRUE(b);
        survivor = std::move(*b);
    }
    EXPECT_EQ(backend->live.size(), 1u);
    survivor = Block();
    EXPECT_TRUE(backend->live.empty());
}

// A solo gets its own device allocation of exactly the requested 40 MiB, larger than a chunk.
// Assigning an empty SoloMemory frees it.
TEST_F(MemoryManagerTest, SoloAllocationsAreDedicatedAndFreedWithTheirOwner) {
    auto solo =
        manager.allocate_solo(req(40 * kMiB), VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT, "target");
    ASSERT_TRUE(solo);
    EXPECT_EQ(solo->size(), 40 * kMiB);
    EXPECT_EQ(backend->live.at(solo->memory()).size, 40 * kMiB);
    *solo = SoloMemory();
    EXPECT_TRUE(backend->live.empty());
}

// A read-back solo is mapped for its life and invalidated before the host
// reads it, where the memory is not coherent; a device-local one on a type
// that happens to be host-visible too is never mapped.
TEST_F(MemoryManagerTest, HostVisibleSolosAreMappedAndInvalidatedWhereNotCoherent) {
    auto target =
        manager.allocate_solo(req(64, 1, 0b1000), VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT, "target");
    ASSERT_TRUE(target);
    EXPECT_EQ(target->mapped(), nullptr);
    EXPECT_EQ(backend->maps, 0);

    auto plain =
        manager.allocate_solo(req(64, 1, 0b0100), VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT, "read-back");
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->mapped(), backend->live.at(plain->memory()).bytes.get());
    // Type 2 is not coherent, so invalidate reaches the backend once.
    ASSERT_TRUE(plain->invalidate());
    EXPECT_EQ(backend->invalidations, 1);

    auto coherent =
        manager.allocate_solo(req(64, 1, 0b0010), VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT, "read-back");
    ASSERT_TRUE(coherent);
    ASSERT_NE(coherent->mapped(), nullptr);
    // Type 1 is coherent, so invalidate succeeds without calling the backend and the count stays
    // at 1.
    ASSERT_TRUE(coherent->invalidate());
    EXPECT_EQ(backend->invalidations, 1);

    // A mapping that fails gives the memory back.
    backend->fail_map = true;
    // Recorded so the check compares only the live allocations this failed call could have left.
    const std::size_t live = backend->live.size();
    auto unmapped =
        manager.allocate_solo(req(64), VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT, "read-back");
    ASSERT_FALSE(unmapped);
    EXPECT_EQ(unmapped.error().result(), VK_ERROR_MEMORY_MAP_FAILED);
    EXPECT_EQ(backend->live.size(), live);
}

// Device bytes count whole chunks, not blocks. Two 1000-byte blocks of different kinds open two
// chunks, making 2 × 33,554,432. A solo adds its exact size until it is freed.
TEST_F(MemoryManagerTest, DeviceBytesCountWholeChunksAndLiveSolos) {
    EXPECT_EQ(manager.device_bytes(), 0u);
    Block a = device_block(1000);
    Block b = device_block(1000, Placement::Freeable, ResourceKind::Nonlinear);
    EXPECT_EQ(manager.device_bytes(), 2 * CHUNK_SIZE);
    auto solo = manager.allocate_solo(req(5 * kMiB), VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT, "target");
    ASSERT_TRUE(solo);
    EXPECT_EQ(manager.device_bytes(), 2 * CHUNK_SIZE + 5 * kMiB);
    *solo = SoloMemory();
    EXPECT_EQ(manager.device_bytes(), 2 * CHUNK_SIZE);
}

// Flush skips coherent memory even when it is dirty. A second flush after a dirty non-coherent one
// adds nothing, so flushing clears the dirty mark.
TEST_F(MemoryManagerTest, FlushOnlyDirtyNonCoherentChunks) {
    auto coherent = manager.allocate(req(64, 1, 0b0010), VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT, 0,
                                     ResourceKind::Linear, Placement::Freeable, "c");
    auto plain = manager.allocate(req(64), VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT, 0,
                                  ResourceKind::Linear, Placement::Freeable, "n");
    ASSERT_TRUE(coherent && plain);
    EXPECT_TRUE(coherent->host_coherent());
    EXPECT_FALSE(plain->host_coherent());
    coherent->mark_dirty();
    ASSERT_TRUE(manager.flush());
    EXPECT_EQ(backend->flushes, 0);
    plain->mark_dirty();
    ASSERT_TRUE(manager.flush());
    ASSERT_TRUE(manager.flush());
    EXPECT_EQ(backend->flushes, 1);
}

// Captures only log records under the memory targets. Solos log under kMemoryTarget and chunks
// under kChunkTarget. The texture's 8,388,608 bytes are 25% of a 33,554,432-byte chunk, while the
// staging buffer fills 100% and is marked Perm.
TEST_F(MemoryManagerTest, UsageReport) {
    std::vector<std::pair<std::string, std::string>> lines;
    qnr::log::ScopedCapture capture([&](const qnr::log::Record& r) {
        if (r.target.starts_with("vessik_render::renderer::memory")) {
            lines.emplace_back(std::string(r.target), std::string(r.message));
        }
    });
    auto solo = manager.allocate_solo(req(1234567), VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT, "Depth");
    auto tex = device_block(8 * kMiB, Placement::Freeable, ResourceKind::Nonlinear);
    auto staging = manager.allocate(req(CHUNK_SIZE), VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT, 0,
                                    ResourceKind::Linear, Placement::Permanent, "Staging Buffer");
    ASSERT_TRUE(solo && staging);
    manager.log_usage();
    const std::string mem(kMemoryTarget), chunk(kChunkTarget);
    const std::vector<std::pair<std::string, std::string>> expected = {
        {mem, "type0 heap0: Device "},
        {mem, "  Solo    (  1,234,567)            Depth"},
        {chunk, "type2 heap1: Host  (Linear)"},
        {chunk, "  Chunk 0 (33,554,432)"},
        {chunk, "     size=  33,554,432 Perm (100%): Staging Buffer"},
        {chunk, "type0 heap0: Device  (Nonlinear)"},
        {chunk, "  Chunk 0 (33,554,432)"},
        {chunk, "     size=   8,388,608      (25%): block"},
    };
    EXPECT_EQ(lines, expected);
}

// Inserts a comma every three digits from the right; 999 has none, 1000 gets one.
TEST(GroupDigits, Commas) {
    EXPECT_EQ(group_digits(0), "0");
    EXPECT_EQ(group_digits(999), "999");
    EXPECT_EQ(group_digits(1000), "1,000");
    EXPECT_EQ(group_digits(33554432), "33,554,432");
}

}  // namespace
}  // namespace vessik::render
