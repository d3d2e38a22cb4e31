// The memory usage report, written once before the first frame so that a
// developer can see how full each chunk is and which resources live where.

#include <fmt/format.h>

#include "common/log.hpp"
#include "render/renderer/memory/manager.hpp"

namespace vessik::render {
namespace {

// Each set flag adds a word and a trailing space; for example, Device|Host|HCoherent gives "Device
// Host HCoherent ". Flags 0 give an empty string, and bits not listed add nothing.
std::string flag_words(VkMemoryPropertyFlags flags) {
    std::string words;
    if (flags & VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT) words += "Device ";
    if (flags & VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT) words += "Host ";
    if (flags & VK_MEMORY_PROPERTY_HOST_COHERENT_BIT) words += "HCoherent ";
    if (flags & VK_MEMORY_PROPERTY_HOST_CACHED_BIT) words += "HCached ";
    if (flags & VK_MEMORY_PROPERTY_LAZILY_ALLOCATED_BIT) words += "Lazy ";
    return words;
}

std::string block_line(const BlockRecord& block, std::string_view marker) {
    // The percentage is of a whole chunk, not of the space used in it. A block one 32nd of
    // CHUNK_SIZE shows 3%, since {:2.0f} rounds 3.125.
    const float percent = static_cast<float>(block.size) * 100.0f / static_cast<float>(CHUNK_SIZE);
    return fmt::format("     size={:>12}{}({:2.0f}%): {}", group_digits(block.size), marker,
                       percent, block.name);
}

}  // namespace

std::string MemoryManager::type_line(std::uint32_t type_index) const {
    const auto& type = memory_.memoryTypes[type_index];
    return fmt::format("type{} heap{}: {}", type_index, type.heapIndex,
                       flag_words(type.propertyFlags));
}

// Every chunk counts at the full CHUNK_SIZE, however little of it is placed. Solos whose alive
// flag is clear are skipped even though they remain in solos_.
std::uint64_t MemoryManager::device_bytes() const {
    std::uint64_t total = 0;
    for (const ChunkMap* map : {&linear_, &nonlinear_}) {
        for (const auto& [type, chunks] : *map) total += chunks.size() * CHUNK_SIZE;
    }
    for (const auto& solo : solos_) {
        if (solo->alive.load()) total += solo->size;
    }
    return total;
}

// Live solos come first, then linear and then nonlinear chunks, by ascending type index (std::map
// order) and creation order. The type line repeats before each chunk. Freeable blocks are listed
// before permanent ones, which are marked " Perm ".
void MemoryManager::log_usage() const {
    for (const auto& solo : solos_) {
        if (!solo->alive.load()) continue;
        QNR_LOG_INFO(kMemoryTarget, "type{} heap{}: {}", solo->type_index, solo->heap_index,
                     flag_words(solo->flags));
        QNR_LOG_INFO(kMemoryTarget, "  Solo    ({:>11})            {}", group_digits(solo->size),
                     solo->name);
    }
    for (auto [kind, map] : {std::pair{"Linear", &linear_}, std::pair{"Nonlinear", &nonlinear_}}) {
        for (const auto& [type, list] : *map) {
            for (std::size_t n = 0; n < list.size(); ++n) {
                const Chunk& chunk = list[n];
                QNR_LOG_INFO(kChunkTarget, "{} ({})", type_line(type), kind);
                QNR_LOG_INFO(kChunkTarget, "  Chunk {} ({})", n, group_digits(CHUNK_SIZE));
                for (const auto& block : chunk.freeable_blocks()) {
                    QNR_LOG_INFO(kChunkTarget, "{}", block_line(block, "      "));
                }
                for (const auto& block : chunk.permanent_blocks()) {
                    QNR_LOG_INFO(kChunkTarget, "{}", block_line(block, " Perm "));
                }
            }
        }
    }
}

}  // namespace vessik::render
