#pragma once
// The pipeline cache kept on disk between runs. Compiling the frame's
// pipelines is a large part of the time to the first frame on a software
// driver, and the driver can skip it for every pipeline it finds here.
//
// The file is our own small header (magic, payload size, payload hash) in
// front of the driver's cache data, so that a damaged file is caught here
// and never handed to the driver. A file from another device or driver
// (the Vulkan header's vendor, device and cache UUID differ) or a damaged
// one costs one warning and an empty cache, never the start. The file is
// written under a temporary name and renamed over the old one, so a crash
// mid-write leaves the previous cache whole.

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "render/renderer/error.hpp"
#include "render/renderer/setup/device.hpp"

namespace vessik::render {

inline constexpr std::string_view kPipelineCacheTarget = "vessik_render::pipeline_cache";

// What was found at start-up.
enum class CacheLoad : std::uint8_t { NoPath, Missing, Loaded, Foreign, Damaged, Unreadable };

// The payload's identity as the driver writes it.
struct CacheIdentity {
    std::uint32_t vendor_id = 0;
    std::uint32_t device_id = 0;
    std::array<std::uint8_t, VK_UUID_SIZE> uuid{};
};

// Our file around the driver's data.
std::vector<std::uint8_t> wrap_cache_data(std::span<const std::uint8_t> payload);
// The driver's data from a file, or why it is not usable (Foreign or Damaged)
// with a reason for the warning.
struct UnwrappedCache {
    CacheLoad status = CacheLoad::Damaged;
    std::string reason;
    std::vector<std::uint8_t> payload;
};
UnwrappedCache unwrap_cache_data(std::span<const std::uint8_t> file, const CacheIdentity& device);

class DiskPipelineCache {
  public:
    DiskPipelineCache() = default;
    // An empty path keeps the cache in memory only.
    static RenderResult<DiskPipelineCache> open(const DevicePtr& device,
                                                std::filesystem::path path);

    VkPipelineCache get() const { return cache_.get(); }
    CacheLoad loaded() const { return loaded_; }
    const std::filesystem::path& path() const { return path_; }
    // Why the file was not used (Foreign, Damaged, Unreadable), for the
    // program's own warning; the library's log stays quiet in programs.
    const std::string& refusal() const { return refusal_; }

    // Writes the cache when the driver's data changed size since the last
    // write. A failure is kept for save_failure, not an error: the game runs
    // without the cache.
    void save();
    const std::string& save_failure() const { return save_failure_; }

  private:
    DevicePtr device_;
    PipelineCache cache_;
    std::filesystem::path path_;
    CacheLoad loaded_ = CacheLoad::NoPath;
    std::string refusal_;
    std::string save_failure_;
    std::size_t saved_size_ = 0;
};

// $XDG_CACHE_HOME/quennar/pipeline.cache, else ~/.cache/quennar/...; empty
// when neither names an absolute directory.
std::filesystem::path default_pipeline_cache_path(const char* xdg_cache_home, const char* home);

}  // namespace vessik::render
