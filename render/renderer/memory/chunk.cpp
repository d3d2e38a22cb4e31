#include "render/renderer/memory/chunk.hpp"

#include <algorithm>
#include <mutex>

namespace vessik::render {
namespace {

std::uint64_t align_up(std::uint64_t value, std::uint64_t alignment) {
    if (alignment < 2) return value;
    return (value + alignment - 1) / alignment * alignment;
}

std::uint64_t align_down(std::uint64_t value, std::uint64_t alignment) {
    if (alignment < 2) return value;
    return value / alignment * alignment;
}

}  // namespace

Chunk::Chunk(std::shared_ptr<ChunkMemory> memory)
    : memory_(std::move(memory)), released_(std::make_shared<ReleasedOffsets>()) {}

void Chunk::collect_released() {
    std::vector<std::uint64_t> released;
    {
        std::unique_lock lock(released_->lock);
        released.swap(released_->offsets);
    }
    if (released.empty()) return;
    std::erase_if(freeable_, [&](const BlockRecord& b) {
        return std::find(released.begin(), released.end(), b.offset_in_chunk) != released.end();
    });
}

std::optional<std::uint64_t> Chunk::place_freeable(std::uint64_t size, std::uint64_t alignment,
                                                   std::string name) {
    collect_released();
    std::uint64_t candidate = 0;
    for (auto it = freeable_.begin(); it != freeable_.end(); ++it) {
        // A gap must be strictly larger than the block: an exact fit between
        // two neighbours is left alone.
        if (candidate + size < it->offset_in_chunk) {
            freeable_.insert(it, BlockRecord{candidate, size, std::move(name)});
            return candidate;
        }
        candidate = align_up(it->offset_in_chunk + it->size, alignment);
    }
    // Above the last block the space reaches up to `top` inclusive, so that
    // blocks can fill the chunk exactly (two 16 MiB blocks share one chunk).
    if (candidate > top_ || size > top_ - candidate) return std::nullopt;
    freeable_.push_back(BlockRecord{candidate, size, std::move(name)});
    return candidate;
}

std::optional<std::uint64_t> Chunk::place_permanent(std::uint64_t size, std::uint64_t alignment,
                                                    std::string name) {
    if (top_ < size) return std::nullopt;
    const std::uint64_t offset = align_down(top_ - size, alignment);
    if (!freeable_.empty()) {
        const BlockRecord& last = freeable_.back();
        if (last.offset_in_chunk + last.size > offset) return std::nullopt;
    }
    top_ = offset;
    permanent_.push_back(BlockRecord{offset, size, std::move(name)});
    return offset;
}

}  // namespace vessik::render
