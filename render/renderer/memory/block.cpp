/*
 * Gives the caller's memory handles their moves and drops. A Block dropped with a released list
 * only appends its offset to that list under the list's lock, leaving the chunk to reclaim the
 * space later. A dropped SoloMemory frees its allocation through the backend.
 */
#include "render/renderer/memory/block.hpp"

#include <mutex>
#include <utility>

namespace vessik::render {

// An alignment of 0 is stored as 1, so element_alignment() never returns less than 1.
Block::Block(std::shared_ptr<ChunkMemory> chunk, std::shared_ptr<ReleasedOffsets> released,
             std::uint64_t offset, std::uint64_t size, std::uint64_t element_alignment)
    : chunk_(std::move(chunk)),
      released_(std::move(released)),
      offset_(offset),
      size_(size),
      element_alignment_(element_alignment < 1 ? 1 : element_alignment) {}

Block::Block(Block&& other) noexcept
    : chunk_(std::move(other.chunk_)),
      released_(std::move(other.released_)),
      offset_(other.offset_),
      size_(other.size_),
      element_alignment_(other.element_alignment_) {}

Block& Block::operator=(Block&& other) noexcept {
    if (this != &other) {
        // The block this one held is released first, so its offset is noted in its own chunk's
        // list rather than lost when the fields are overwritten.
        release();
        chunk_ = std::move(other.chunk_);
        released_ = std::move(other.released_);
        offset_ = other.offset_;
        size_ = other.size_;
        element_alignment_ = other.element_alignment_;
    }
    return *this;
}

void Block::release() {
    // Permanent blocks carry no released list, so dropping one records nothing and its space stays
    // taken.
    if (chunk_ && released_) {
        std::unique_lock lock(released_->lock);
        released_->offsets.push_back(offset_);
    }
    released_.reset();
    chunk_.reset();
}

SoloMemory& SoloMemory::operator=(SoloMemory&& other) noexcept {
    if (this != &other) {
        release();
        backend_ = std::move(other.backend_);
        record_ = std::move(other.record_);
    }
    return *this;
}

RenderStatus SoloMemory::invalidate() const {
    if (record_->flags & VK_MEMORY_PROPERTY_HOST_COHERENT_BIT) return {};
    return backend_->invalidate(record_->memory);
}

void SoloMemory::release() {
    if (record_) {
        record_->alive.store(false);
        backend_->free(record_->memory);
    }
    record_.reset();
    backend_.reset();
}

}  // namespace vessik::render
