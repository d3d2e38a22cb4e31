/*
 * Hands out Vulkan device memory in two ways. Buffers and images get blocks placed first-fit
 * inside fixed-size chunks, kept per memory type in two maps (one per ResourceKind). allocate_solo
 * gives a resource an allocation of its own and records it in a list. Each device call goes
 * through the shared backend, which every chunk and solo handle is also given. Memory of a
 * host-visible type is mapped once, when it is created. flush later writes back the chunks marked
 * dirty whose type is not host coherent.
 */
#include "render/renderer/memory/manager.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "common/log.hpp"
#include "common/panic.hpp"

namespace vessik::render {

// Two passes, exact match first, so a request is not put on a type with extra properties while a
// plain one is allowed. Example: type 0 is Device|Host, type 1 is Device, type_bits is 0b11 and
// wanted is Device; the first pass returns 1. If no allowed type contains the request, the result
// is nullopt.
std::optional<std::uint32_t> choose_memory_type(const VkPhysicalDeviceMemoryProperties& memory,
                                                std::uint32_t type_bits,
                                                VkMemoryPropertyFlags wanted) {
    // The clamp keeps the index inside memoryTypes and keeps the shift in `1u << i` below 32.
    const std::uint32_t count =
        std::min<std::uint32_t>(memory.memoryTypeCount, VK_MAX_MEMORY_TYPES);
    auto allowed = [&](std::uint32_t i) { return (type_bits & (1u << i)) != 0; };
    for (std::uint32_t i = 0; i < count; ++i) {
        if (allowed(i) && memory.memoryTypes[i].propertyFlags == wanted) return i;
    }
    for (std::uint32_t i = 0; i < count; ++i) {
        if (allowed(i) && (memory.memoryTypes[i].propertyFlags & wanted) == wanted) return i;
    }
    return std::nullopt;
}

// Example: with uniform 256 and storage 64, usage uniform|storage gives 256. Images pass usage 0
// and get 1.
std::uint64_t element_alignment(const VkPhysicalDeviceLimits& limits, VkBufferUsageFlags usage) {
    std::uint64_t alignment = 1;
    if (usage & VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT) {
        alignment = std::max<std::uint64_t>(alignment, limits.minUniformBufferOffsetAlignment);
    }
    if (usage & VK_BUFFER_USAGE_STORAGE_BUFFER_BIT) {
        alignment = std::max<std::uint64_t>(alignment, limits.minStorageBufferOffsetAlignment);
    }
    if (usage &
        (VK_BUFFER_USAGE_UNIFORM_TEXEL_BUFFER_BIT | VK_BUFFER_USAGE_STORAGE_TEXEL_BUFFER_BIT)) {
        alignment = std::max<std::uint64_t>(alignment, limits.minTexelBufferOffsetAlignment);
    }
    return alignment;
}

// A comma goes before each digit, except the first, whose count of remaining digits is a multiple
// of 3. For 1234567, n=7: a comma goes before i=1 (6 left) and before i=4 (3 left), giving
// "1,234,567". Zero gives "0".
std::string group_digits(std::uint64_t value) {
    std::string digits = std::to_string(value);
    std::string out;
    const std::size_t n = digits.size();
    for (std::size_t i = 0; i < n; ++i) {
        if (i > 0 && (n - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return out;
}

MemoryManager::MemoryManager(std::shared_ptr<MemoryBackend> backend,
                             const VkPhysicalDeviceMemoryProperties& memory,
                             const VkPhysicalDeviceLimits& limits)
    : backend_(std::move(backend)), memory_(memory), limits_(limits) {
    QNR_LOG_INFO(kMemoryTarget, "Max allocations: {}", limits.maxMemoryAllocationCount);
}

RenderResult<std::byte*> MemoryManager::map_if_host_visible(VkDeviceMemory memory,
                                                            VkMemoryPropertyFlags flags) {
    // Memory that is not host visible yields a null pointer, not an error. flush skips chunks
    // whose mapping is null.
    if (!(flags & VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT)) return nullptr;
    auto base = backend_->map(memory);
    if (!base) {
        // Nothing owns the memory yet: a failed mapping gives it back.
        backend_->free(memory);
        return render_fail(base.error());
    }
    return static_cast<std::byte*>(*base);
}

// The chunk records its type's own property flags, not the requested ones, so it may be coherent
// or mapped beyond what was asked. When mapping fails, map_if_host_visible has already freed the
// memory.
RenderResult<Chunk> MemoryManager::create_chunk(std::uint32_t type_index) {
    auto memory = backend_->allocate(CHUNK_SIZE, type_index);
    if (!memory) return render_fail(memory.error());
    const VkMemoryPropertyFlags flags = memory_.memoryTypes[type_index].propertyFlags;
    auto mapped = map_if_host_visible(*memory, flags);
    if (!mapped) return render_fail(mapped.error());
    return Chunk(std::make_shared<ChunkMemory>(backend_, *memory, *mapped, type_index, flags));
}

RenderResult<Block> MemoryManager::allocate(const VkMemoryRequirements& requirements,
                                            VkMemoryPropertyFlags flags,
                                            VkBufferUsageFlags record_usage, ResourceKind kind,
                                            Placement placement, std::string_view name) {
    QNR_ASSERT(placement != Placement::Solo, "a solo placement takes allocate_solo");
    const bool freeable = placement == Placement::Freeable;
    // A request of exactly CHUNK_SIZE is still accepted and only fits an empty chunk.
    if (requirements.size > CHUNK_SIZE) {
        return render_fail(
            RenderError::general(fmt::format("Memory requested is greater than chunk size: {} > {}",
                                             requirements.size, CHUNK_SIZE)));
    }
    const auto type = choose_memory_type(memory_, requirements.memoryTypeBits, flags);
    if (!type) return render_fail(RenderError::Kind::OutOfGraphicsMemory);
    const std::uint64_t elements = element_alignment(limits_, record_usage);

    // Yields an optional offset; an empty result means the chunk has no room.
    auto place = [&](Chunk& chunk) {
        return freeable ? chunk.place_freeable(requirements.size, requirements.alignment,
                                               std::string(name))
                        : chunk.place_permanent(requirements.size, requirements.alignment,
                                                std::string(name));
    };
    // Only freeable blocks get the chunk's released() hook. Permanent blocks get null, so dropping
    // them gives nothing back.
    auto block_in = [&](const Chunk& chunk, std::uint64_t offset) {
        return Block(chunk.memory(), freeable ? chunk.released() : nullptr, offset,
                     requirements.size, elements);
    };

    ChunkMap& map = kind == ResourceKind::Linear ? linear_ : nonlinear_;
    auto& list = map[*type];
    // First fit, in the order the chunks were created.
    for (Chunk& chunk : list) {
        if (auto offset = place(chunk)) return block_in(chunk, *offset);
    }
    // The chunk joins the list only once it is fully made, so a failure leaves
    // the manager as it was.
    auto chunk = create_chunk(*type);
    if (!chunk) {
        if (list.empty()) map.erase(*type);
        return render_fail(chunk.error());
    }
    auto offset = place(*chunk);
    if (!offset) {
        // Only a block larger than a chunk can miss a fresh one, and those
        // were turned away above.
        return render_fail(RenderError::Kind::OutOfGraphicsMemory);
    }
    // The block is built from list.back(), the chunk now stored in the list.
    list.push_back(std::move(*chunk));
    return block_in(list.back(), *offset);
}

// Allocates exactly requirements.size with no CHUNK_SIZE limit. The record keeps the chosen type's
// full flags.
RenderResult<SoloMemory> MemoryManager::allocate_solo(const VkMemoryRequirements& requirements,
                                                      VkMemoryPropertyFlags flags,
                                                      std::string_view name) {
    const auto type = choose_memory_type(memory_, requirements.memoryTypeBits, flags);
    if (!type) return render_fail(RenderError::Kind::OutOfGraphicsMemory);
    auto memory = backend_->allocate(requirements.size, *type);
    if (!memory) return render_fail(memory.error());
    // Mapped only where asked for: on a device whose every type is host
    // visible (lavapipe) the render targets would be mapped for nothing.
    auto mapped = map_if_host_visible(*memory, flags);
    if (!mapped) return render_fail(mapped.error());
    auto record = std::make_shared<SoloRecord>();
    record->memory = *memory;
    record->size = requirements.size;
    record->type_index = *type;
    record->heap_index = memory_.memoryTypes[*type].heapIndex;
    record->flags = memory_.memoryTypes[*type].propertyFlags;
    record->mapped = *mapped;
    record->name = std::string(name);
    // Forget solos whose resources are gone, so the list does not grow with
    // every swapchain re-creation.
    std::erase_if(solos_, [](const auto& s) { return !s->alive.load(); });
    // Because pruning runs just before the push, a record whose alive flag has cleared stays in
    // solos_ until the next allocate_solo.
    solos_.push_back(record);
    return SoloMemory(backend_, std::move(record));
}

RenderStatus MemoryManager::flush() {
    for (const ChunkMap* map : {&linear_, &nonlinear_}) {
        for (const auto& [type, list] : *map) {
            for (const Chunk& chunk : list) {
                ChunkMemory& memory = *chunk.memory();
                if (memory.mapped == nullptr) continue;
                if (memory.flags & VK_MEMORY_PROPERTY_HOST_COHERENT_BIT) continue;
                // The dirty flag is read and cleared in one step. On failure it is set again so
                // the next flush retries this chunk. The return stops at the first failure, and
                // later chunks keep their flags for the next call.
                if (!memory.dirty.exchange(false)) continue;
                if (auto ok = backend_->flush(memory.memory); !ok) {
                    memory.dirty.store(true);
                    return ok;
                }
            }
        }
    }
    // An empty status means every dirty chunk was flushed.
    return {};
}

}  // namespace vessik::render
