/*
 * Keeps the driver's Vulkan pipeline cache on disk between runs inside a small framed file.
 * wrap_cache_data puts a magic, the payload length and an FNV-1a hash in front of the driver's
 * bytes. unwrap_cache_data checks those, then checks the driver's own header against the running
 * device, and returns Loaded, Foreign or Damaged. DiskPipelineCache::open passes an accepted
 * payload to vkCreatePipelineCache. save later fetches the driver's data, wraps it, and replaces
 * the file through write_replacing, which writes a temporary file beside it, syncs it and renames
 * it.
 */
#include "render/renderer/pipeline_cache.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <system_error>

#include "common/log.hpp"
#include "common/read_file.hpp"
#include "common/unique_fd.hpp"

namespace vessik::render {

namespace {

constexpr std::array<std::uint8_t, 8> kMagic = {'Q', 'N', 'R', 'P', 'C', 'A', 'C', '1'};
// Layout: bytes 0–7 are the magic, 8–15 the payload length, 16–23 the payload hash, both numbers
// little-endian, and the driver's data starts at byte 24.
constexpr std::size_t kFileHeader = 8 + 8 + 8;  // magic, payload size, payload hash
// The driver's header is four 32-bit words (header size, version, vendor ID, device ID) followed
// by the cache UUID; with Vulkan's 16-byte UUID that is 32 bytes.
constexpr std::size_t kVulkanHeader = 16 + VK_UUID_SIZE;

// FNV-1a, 64 bits: enough to tell a torn or flipped file from a whole one.
std::uint64_t fnv1a(std::span<const std::uint8_t> bytes) {
    std::uint64_t h = 0xcbf29ce484222325ull;
    for (std::uint8_t b : bytes) {
        h ^= b;
        h *= 0x100000001b3ull;
    }
    return h;
}

// Writes the low byte first, the order get_u64 reads back, so the file has the same layout
// whatever the host's byte order.
void put_u64(std::vector<std::uint8_t>& out, std::uint64_t v) {
    for (int i = 0; i < 8; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

std::uint64_t get_u64(const std::uint8_t* p) {
    std::uint64_t v = 0;
    // Walks down from byte 7 so that byte 0 lands in the lowest bits: the bytes 01 00 00 00 00 00
    // 00 00 give 1.
    for (int i = 7; i >= 0; --i) v = (v << 8) | p[i];
    return v;
}

std::uint32_t get_u32(const std::uint8_t* p) {
    return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 |
           std::uint32_t{p[3]} << 24;
}

// Writes all of `bytes` to a new file beside `path`, flushes it to disk and
// renames it over `path`.
std::error_code write_replacing(const std::filesystem::path& path,
                                std::span<const std::uint8_t> bytes) {
    std::error_code ec;
    std::filesystem::create_directories(path.parent_path(), ec);
    if (ec) return ec;
    // The temporary file sits in the same directory so the rename stays on one file system; the
    // process ID keeps two running processes from sharing one temporary name.
    const std::filesystem::path temporary =
        path.parent_path() / (path.filename().string() + ".tmp-" + std::to_string(::getpid()));
    {
        qnr::UniqueFd fd(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
        if (!fd.valid()) return {errno, std::generic_category()};
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::write(fd.get(), bytes.data() + done, bytes.size() - done);
            // A write interrupted by a signal before it wrote anything is retried, not treated as
            // a failure.
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                // A write that returns 0 sets no errno, so it is reported as ENOSPC.
                const std::error_code failed{n < 0 ? errno : ENOSPC, std::generic_category()};
                std::filesystem::remove(temporary, ec);
                return failed;
            }
            done += static_cast<std::size_t>(n);
        }
        // Syncing before the rename means the name never points at data that is still only in
        // memory.
        if (::fsync(fd.get()) != 0) {
            const std::error_code failed{errno, std::generic_category()};
            std::filesystem::remove(temporary, ec);
            return failed;
        }
    }
    // On a failed rename the temporary file is removed and the old cache stays in place.
    std::filesystem::rename(temporary, path, ec);
    if (ec) {
        std::error_code ignored;
        std::filesystem::remove(temporary, ignored);
    }
    return ec;
}

}  // namespace

std::vector<std::uint8_t> wrap_cache_data(std::span<const std::uint8_t> payload) {
    std::vector<std::uint8_t> out(kMagic.begin(), kMagic.end());
    out.reserve(kFileHeader + payload.size());
    put_u64(out, payload.size());
    put_u64(out, fnv1a(payload));
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
}

UnwrappedCache unwrap_cache_data(std::span<const std::uint8_t> file, const CacheIdentity& device) {
    UnwrappedCache out;
    // A file shorter than 24 bytes, or one with the wrong magic, keeps the default status Damaged.
    if (file.size() < kFileHeader || !std::equal(kMagic.begin(), kMagic.end(), file.begin())) {
        out.reason = "not a pipeline cache file";
        return out;
    }
    const std::uint64_t size = get_u64(file.data() + 8);
    const std::span<const std::uint8_t> payload = file.subspan(kFileHeader);
    // Catches files that are cut short or padded: a 524-byte file that records 1000 reports "holds
    // 500 bytes of 1000".
    if (size != payload.size()) {
        out.reason =
            "holds " + std::to_string(payload.size()) + " bytes of " + std::to_string(size);
        return out;
    }
    if (fnv1a(payload) != get_u64(file.data() + 16)) {
        out.reason = "its contents do not match their checksum";
        return out;
    }
    // VkPipelineCacheHeaderVersionOne, little-endian on every machine we build for.
    const std::uint32_t header_size = payload.size() >= kVulkanHeader ? get_u32(payload.data()) : 0;
    // The declared header must cover at least the fixed part and must fit in the payload, and the
    // version must be the one whose offsets are read below.
    if (header_size < kVulkanHeader || header_size > payload.size() ||
        get_u32(payload.data() + 4) != VK_PIPELINE_CACHE_HEADER_VERSION_ONE) {
        out.reason = "the driver's header is malformed";
        return out;
    }
    // Offsets 8, 12 and 16 hold the vendor ID, device ID and cache UUID. A mismatch means the file
    // is whole but belongs to another device, so it is Foreign rather than Damaged.
    if (get_u32(payload.data() + 8) != device.vendor_id ||
        get_u32(payload.data() + 12) != device.device_id ||
        !std::equal(device.uuid.begin(), device.uuid.end(), payload.begin() + 16)) {
        out.status = CacheLoad::Foreign;
        out.reason = "it was made for another device or driver";
        return out;
    }
    out.status = CacheLoad::Loaded;
    out.payload.assign(payload.begin(), payload.end());
    return out;
}

RenderResult<DiskPipelineCache> DiskPipelineCache::open(const DevicePtr& device,
                                                        std::filesystem::path path) {
    DiskPipelineCache out;
    out.device_ = device;
    out.path_ = std::move(path);
    std::vector<std::uint8_t> initial;
    // With an empty path no file is read and loaded_ stays NoPath; the cache starts empty and save
    // does nothing.
    if (!out.path_.empty()) {
        auto file = qnr::read_file(out.path_);
        // A missing file carries no refusal text; any other read error becomes Unreadable with the
        // system's message.
        if (!file && file.error() == std::errc::no_such_file_or_directory) {
            out.loaded_ = CacheLoad::Missing;
        } else if (!file) {
            out.loaded_ = CacheLoad::Unreadable;
            out.refusal_ = "it cannot be read (" + file.error().message() + ")";
        } else {
            const VkPhysicalDeviceProperties& p = device->physical().properties;
            CacheIdentity identity{p.vendorID, p.deviceID, {}};
            std::copy(std::begin(p.pipelineCacheUUID), std::end(p.pipelineCacheUUID),
                      identity.uuid.begin());
            UnwrappedCache unwrapped = unwrap_cache_data(*file, identity);
            out.loaded_ = unwrapped.status;
            if (unwrapped.status == CacheLoad::Loaded) {
                initial = std::move(unwrapped.payload);
                QNR_LOG_DEBUG(kPipelineCacheTarget, "Pipeline cache loaded from {} ({} bytes)",
                              out.path_.string(), initial.size());
            } else {
                out.refusal_ = std::move(unwrapped.reason);
            }
        }
    }
    VkPipelineCacheCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_PIPELINE_CACHE_CREATE_INFO;
    info.initialDataSize = initial.size();
    // With no accepted data the driver gets size 0 and a null pointer, and creates an empty cache.
    info.pInitialData = initial.empty() ? nullptr : initial.data();
    VkPipelineCache handle = VK_NULL_HANDLE;
    VESSIK_VK_TRY(device->fns().vkCreatePipelineCache(device->handle(), &info, nullptr, &handle));
    out.cache_ = PipelineCache(device, handle);
    // What came from the file need not be written back unchanged.
    out.saved_size_ = initial.size();
    return out;
}

void DiskPipelineCache::save() {
    if (path_.empty() || !cache_) return;
    const auto& fns = device_->fns();
    std::size_t size = 0;
    // The first call only asks for the size. A failed query returns quietly and leaves
    // save_failure_ as it was.
    if (fns.vkGetPipelineCacheData(device_->handle(), cache_.get(), &size, nullptr) != VK_SUCCESS ||
        size == saved_size_) {
        return;
    }
    std::vector<std::uint8_t> data(size);
    // VK_INCOMPLETE: the cache grew between the two calls; what fits is a
    // valid cache all the same.
    const VkResult got =
        fns.vkGetPipelineCacheData(device_->handle(), cache_.get(), &size, data.data());
    if (got != VK_SUCCESS && got != VK_INCOMPLETE) return;
    // Shrinks the buffer to what the driver actually wrote, which on VK_INCOMPLETE can be less
    // than requested.
    data.resize(size);
    if (const std::error_code ec = write_replacing(path_, wrap_cache_data(data))) {
        save_failure_ = ec.message();
        return;
    }
    save_failure_.clear();
    saved_size_ = size;
    QNR_LOG_DEBUG(kPipelineCacheTarget, "Pipeline cache saved to {} ({} bytes)", path_.string(),
                  size);
}

std::filesystem::path default_pipeline_cache_path(const char* xdg_cache_home, const char* home) {
    std::filesystem::path base;
    // Only absolute paths count: a relative XDG_CACHE_HOME falls back to HOME, and a relative HOME
    // as well gives the empty path, which keeps the cache in memory.
    if (xdg_cache_home != nullptr && xdg_cache_home[0] == '/') {
        base = xdg_cache_home;
    } else if (home != nullptr && home[0] == '/') {
        base = std::filesystem::path(home) / ".cache";
    } else {
        return {};
    }
    return base / "quennar" / "pipeline.cache";
}

}  // namespace vessik::render
