#pragma once
// One 32 MiB device allocation and the blocks placed in it. Freeable blocks
// grow upwards from offset 0 and may be released; permanent blocks are carved
// downwards from the top and never given back. Released space is collected
// lazily, at the next freeable placement in the same chunk, so dropping a
// block costs one append under a lock.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <string>
#include <vector>

#include "render/renderer/memory/backend.hpp"

namespace vessik::render {

inline constexpr std::uint64_t CHUNK_SIZE = 33554432;  // 32 MiB

enum class ResourceKind : std::uint8_t { Linear, Nonlinear };

// The device memory of a chunk, shared by the chunk and all its blocks; freed
// when the last of them goes.
struct ChunkMemory {
    ChunkMemory(std::shared_ptr<MemoryBackend> owner, VkDeviceMemory handle, std::byte* host,
                std::uint32_t memory_type, VkMemoryPropertyFlags properties)
        : backend(std::move(owner)),
          memory(handle),
          mapped(host),
          type_index(memory_type),
          flags(properties) {}
    ~ChunkMemory() {
        if (backend && memory != VK_NULL_HANDLE) backend->free(memory);
    }
    ChunkMemory(const ChunkMemory&) = delete;
    ChunkMemory& operator=(const ChunkMemory&) = delete;

    std::shared_ptr<MemoryBackend> backend;
    VkDeviceMemory memory;
    std::byte* mapped;  // null when the type is not host-visible
    std::uint32_t type_index;
    VkMemoryPropertyFlags flags;
    // Set by every host write into the chunk, cleared by a flush.
    std::atomic<bool> dirty{false};
};

// Offsets of dropped freeable blocks, not yet collected by the chunk.
struct ReleasedOffsets {
    std::shared_mutex lock;
    std::vector<std::uint64_t> offsets;
};

struct BlockRecord {
    std::uint64_t offset_in_chunk = 0;
    std::uint64_t size = 0;
    std::string name;
};

class Chunk {
  public:
    // `memory` may be null when only the placement is of interest.
    explicit Chunk(std::shared_ptr<ChunkMemory> memory);

    // The offset of the new block, or nothing when it does not fit.
    std::optional<std::uint64_t> place_freeable(std::uint64_t size, std::uint64_t alignment,
                                                std::string name);
    std::optional<std::uint64_t> place_permanent(std::uint64_t size, std::uint64_t alignment,
                                                 std::string name);

    const std::shared_ptr<ChunkMemory>& memory() const { return memory_; }
    const std::shared_ptr<ReleasedOffsets>& released() const { return released_; }
    const std::vector<BlockRecord>& freeable_blocks() const { return freeable_; }
    const std::vector<BlockRecord>& permanent_blocks() const { return permanent_; }
    std::uint64_t top() const { return top_; }

  private:
    void collect_released();

    std::shared_ptr<ChunkMemory> memory_;
    std::vector<BlockRecord> freeable_;  // sorted by offset
    std::vector<BlockRecord> permanent_;
    std::uint64_t top_ = CHUNK_SIZE;
    std::shared_ptr<ReleasedOffsets> released_;
};

}  // namespace vessik::render
