#pragma once
// The caller's handles on device memory: a Block inside a chunk, or a solo
// allocation of its own. Dropping a freeable Block only notes its offset in the
// chunk's released list; the chunk reclaims the space later.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "render/renderer/error.hpp"
#include "render/renderer/memory/chunk.hpp"

namespace vessik::render {

class Block {
  public:
    Block() = default;
    Block(std::shared_ptr<ChunkMemory> chunk, std::shared_ptr<ReleasedOffsets> released,
          std::uint64_t offset, std::uint64_t size, std::uint64_t element_alignment);
    Block(Block&& other) noexcept;
    Block& operator=(Block&& other) noexcept;
    Block(const Block&) = delete;
    Block& operator=(const Block&) = delete;
    ~Block() { release(); }

    explicit operator bool() const { return chunk_ != nullptr; }
    VkDeviceMemory memory() const { return chunk_->memory; }
    std::uint64_t offset() const { return offset_; }
    std::uint64_t size() const { return size_; }
    // The unit of the element stride of a buffer in this block (at least 1).
    std::uint64_t element_alignment() const { return element_alignment_; }
    // First byte of the block in the chunk's mapping; null when not host-visible.
    std::byte* mapped() const {
        return chunk_ && chunk_->mapped ? chunk_->mapped + offset_ : nullptr;
    }
    std::uint32_t memory_type() const { return chunk_->type_index; }
    bool host_coherent() const {
        return (chunk_->flags & VK_MEMORY_PROPERTY_HOST_COHERENT_BIT) != 0;
    }
    bool permanent() const { return released_ == nullptr; }
    // Tells the next flush that the chunk holds host writes.
    void mark_dirty() const { chunk_->dirty.store(true, std::memory_order_relaxed); }

  private:
    void release();

    std::shared_ptr<ChunkMemory> chunk_;
    std::shared_ptr<ReleasedOffsets> released_;  // null for permanent blocks
    std::uint64_t offset_ = 0;
    std::uint64_t size_ = 0;
    std::uint64_t element_alignment_ = 1;
};

struct SoloRecord {
    VkDeviceMemory memory = VK_NULL_HANDLE;
    std::uint64_t size = 0;
    std::uint32_t type_index = 0;
    std::uint32_t heap_index = 0;
    VkMemoryPropertyFlags flags = 0;
    // Host-visible solos are mapped once for their life; null otherwise.
    std::byte* mapped = nullptr;
    std::string name;
    std::atomic<bool> alive{true};
};

// A dedicated allocation, freed when dropped.
class SoloMemory {
  public:
    SoloMemory() = default;
    SoloMemory(std::shared_ptr<MemoryBackend> backend, std::shared_ptr<SoloRecord> record)
        : backend_(std::move(backend)), record_(std::move(record)) {}
    SoloMemory(SoloMemory&&) noexcept = default;
    SoloMemory& operator=(SoloMemory&& other) noexcept;
    SoloMemory(const SoloMemory&) = delete;
    SoloMemory& operator=(const SoloMemory&) = delete;
    ~SoloMemory() { release(); }

    explicit operator bool() const { return record_ != nullptr; }
    VkDeviceMemory memory() const { return record_->memory; }
    std::uint64_t size() const { return record_->size; }
    // The mapping of a solo asked for host-visible; null for the others.
    std::byte* mapped() const { return record_->mapped; }
    // Before the host reads what the device wrote: memory that is not
    // coherent holds it in caches the host does not see.
    RenderStatus invalidate() const;

  private:
    void release();

    std::shared_ptr<MemoryBackend> backend_;
    std::shared_ptr<SoloRecord> record_;
};

}  // namespace vessik::render
