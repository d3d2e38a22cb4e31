#pragma once
// Sub-allocation of device memory. Vulkan limits the number of allocations and
// makes each one expensive, so buffers and textures get blocks inside 32 MiB
// chunks (one chunk list per memory type and resource kind), and only
// resources re-created with the window get a dedicated ("solo") allocation.
// Used from the graphics thread only; blocks may be dropped anywhere.

#include <map>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "render/renderer/memory/block.hpp"
#include "render/renderer/memory/chunk.hpp"

namespace vessik::render {

inline constexpr std::string_view kMemoryTarget = "vessik_render::renderer::memory";
inline constexpr std::string_view kChunkTarget = "vessik_render::renderer::memory::chunk";

// The first allowed type whose flags equal the request, else the first whose
// flags contain it.
std::optional<std::uint32_t> choose_memory_type(const VkPhysicalDeviceMemoryProperties& memory,
                                                std::uint32_t type_bits,
                                                VkMemoryPropertyFlags wanted);

// The largest device offset alignment among the usage's uniform, storage and
// texel-buffer bits; 1 when none applies.
std::uint64_t element_alignment(const VkPhysicalDeviceLimits& limits, VkBufferUsageFlags usage);

// "33,554,432".
std::string group_digits(std::uint64_t value);

// Where a resource's memory comes from. A permanent block keeps its space for
// the program's life and costs no bookkeeping; a freeable block hands its space
// back to the chunk when dropped; a solo resource (a render target, re-made with
// the swapchain) gets a dedicated allocation so that it never fragments a chunk.
enum class Placement : std::uint8_t { Permanent, Freeable, Solo };

class MemoryManager {
  public:
    using ChunkMap = std::map<std::uint32_t, std::vector<Chunk>>;

    MemoryManager(std::shared_ptr<MemoryBackend> backend,
                  const VkPhysicalDeviceMemoryProperties& memory,
                  const VkPhysicalDeviceLimits& limits);

    // A block inside a chunk: Permanent or Freeable (Solo memory comes from
    // allocate_solo). A buffer's usage spaces its records by the device's
    // offset alignment for that usage; images pass 0.
    RenderResult<Block> allocate(const VkMemoryRequirements& requirements,
                                 VkMemoryPropertyFlags flags, VkBufferUsageFlags record_usage,
                                 ResourceKind kind, Placement placement, std::string_view name);

    // Memory of its own, mapped for its life when `flags` ask for host
    // visibility (SoloMemory::mapped).
    RenderResult<SoloMemory> allocate_solo(const VkMemoryRequirements& requirements,
                                           VkMemoryPropertyFlags flags, std::string_view name);

    // Flushes every mapped, non-coherent chunk that holds unflushed writes.
    RenderStatus flush();

    // Writes the usage report at information level.
    void log_usage() const;
    // Device memory held: every chunk and every live solo allocation, bytes.
    std::uint64_t device_bytes() const;

    const ChunkMap& chunks(ResourceKind kind) const {
        return kind == ResourceKind::Linear ? linear_ : nonlinear_;
    }
    const VkPhysicalDeviceMemoryProperties& memory_properties() const { return memory_; }

  private:
    RenderResult<Chunk> create_chunk(std::uint32_t type_index);
    // The mapping of fresh memory where `flags` say host-visible, else null;
    // the memory is freed when the mapping fails.
    RenderResult<std::byte*> map_if_host_visible(VkDeviceMemory memory,
                                                 VkMemoryPropertyFlags flags);
    std::string type_line(std::uint32_t type_index) const;

    std::shared_ptr<MemoryBackend> backend_;
    VkPhysicalDeviceMemoryProperties memory_;
    VkPhysicalDeviceLimits limits_;
    ChunkMap linear_;
    ChunkMap nonlinear_;
    std::vector<std::shared_ptr<SoloRecord>> solos_;
};

}  // namespace vessik::render
