// The pipeline cache file: what is refused (damaged or foreign) and how it is
// written; then on a real driver, a cache written, reloaded and refused.

#include "render/renderer/pipeline_cache.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "common/read_file.hpp"
#include "tests/support/lavapipe_device.hpp"
#include "tests/support/temp_dir.hpp"

namespace vessik::render {
namespace {

// The identity treated as the running device in every unwrap case below; each foreign identity is
// a copy of it with one field changed.
const CacheIdentity kDevice{0x10005, 0x0, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}};

// A driver payload: VkPipelineCacheHeaderVersionOne for `id` and some data.
std::vector<std::uint8_t> payload_for(const CacheIdentity& id, std::uint32_t header_size = 32) {
    // Lays out the fields in the order the driver header has them, followed by 100 filler bytes.
    // With the default header_size the payload is 16 + 16 + 100 = 132 bytes, and 32 is the size of
    // the header part. A different header_size lets a case write a length field that is too short
    // (8) or longer than all 132 bytes (4000).
    std::vector<std::uint8_t> p;
    // Appends the low byte first, so 32 becomes 20 00 00 00.
    auto u32 = [&p](std::uint32_t v) {
        for (int i = 0; i < 4; ++i) p.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    };
    u32(header_size);
    u32(VK_PIPELINE_CACHE_HEADER_VERSION_ONE);
    u32(id.vendor_id);
    u32(id.device_id);
    p.insert(p.end(), id.uuid.begin(), id.uuid.end());
    // The filler is i * 7 modulo 256, which gives data that is not all one value.
    for (int i = 0; i < 100; ++i) p.push_back(static_cast<std::uint8_t>(i * 7));
    return p;
}

TEST(PipelineCacheFile, OnlyAWholeFileForThisDeviceIsUsed) {
    CacheIdentity other_vendor = kDevice;
    other_vendor.vendor_id = 0x10de;
    CacheIdentity other_driver = kDevice;
    // Only the last UUID byte changes, from 16 to 0, so the vendor still matches and only the
    // driver differs.
    other_driver.uuid[15] = 0;
    const std::vector<std::uint8_t> good = wrap_cache_data(payload_for(kDevice));
    std::vector<std::uint8_t> flipped = good;
    // Byte 60 lies inside the wrapped file, whose payload alone is 132 bytes. A single changed bit
    // there must come back as Damaged rather than reach the driver.
    flipped[60] ^= 0x10;
    std::vector<std::uint8_t> bad_magic = good;
    bad_magic[0] = 'X';
    // One byte short of the whole file.
    const std::vector<std::uint8_t> truncated(good.begin(), good.end() - 1);

    struct Case {
        const char* what;
        std::vector<std::uint8_t> file;
        CacheLoad expected;
    };
    // A file that is broken in itself is Damaged. A well-formed file made for a different vendor
    // or driver is Foreign.
    const Case cases[] = {
        {"whole", good, CacheLoad::Loaded},
        {"empty", {}, CacheLoad::Damaged},
        {"another format", bad_magic, CacheLoad::Damaged},
        {"torn", truncated, CacheLoad::Damaged},
        {"a flipped bit", flipped, CacheLoad::Damaged},
        {"a malformed driver header", wrap_cache_data(payload_for(kDevice, 8)), CacheLoad::Damaged},
        {"a driver header longer than the data", wrap_cache_data(payload_for(kDevice, 4000)),
         CacheLoad::Damaged},
        {"another vendor", wrap_cache_data(payload_for(other_vendor)), CacheLoad::Foreign},
        {"another driver", wrap_cache_data(payload_for(other_driver)), CacheLoad::Foreign},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The check always runs against kDevice, so only the file's own contents decide the
        // status.
        const UnwrappedCache got = unwrap_cache_data(c.file, kDevice);
        EXPECT_EQ(got.status, c.expected);
        if (c.expected == CacheLoad::Loaded) {
            // A loaded file gives back exactly the driver payload that went into wrap_cache_data,
            // with no wrapper bytes left on it.
            EXPECT_EQ(got.payload, payload_for(kDevice));
        } else {
            // A refusal carries no payload to hand to the driver, but it always states a reason.
            EXPECT_TRUE(got.payload.empty());
            EXPECT_FALSE(got.reason.empty());
        }
    }
}

TEST(PipelineCacheFile, LivesInTheXdgCacheDirectory) {
    // The first argument is the XDG cache directory and the second is the home directory. The file
    // goes under "quennar/pipeline.cache" in whichever one is used.
    EXPECT_EQ(default_pipeline_cache_path("/c", "/home/p"), "/c/quennar/pipeline.cache");
    EXPECT_EQ(default_pipeline_cache_path(nullptr, "/home/p"),
              "/home/p/.cache/quennar/pipeline.cache");
    // A relative XDG directory is invalid and ignored.
    EXPECT_EQ(default_pipeline_cache_path("rel", "/home/p"),
              "/home/p/.cache/quennar/pipeline.cache");
    // With neither directory known there is no path, and the result is the empty string.
    EXPECT_EQ(default_pipeline_cache_path(nullptr, nullptr), "");
}

// Each test gets a device from LavapipeDevice and a fresh temporary directory of its own.
class DiskCache : public qnr::test::LavapipeDevice {
  protected:
    qnr::test::TempDir dir_{"qnr-pipeline-cache"};
};

TEST_F(DiskCache, WrittenWholeReadBackAndDamageRefused) {
    // Without a usable device the test returns early and counts as passed.
    if (!ready()) return;
    // The "quennar" directory does not exist yet, so the first save has to create it.
    const std::filesystem::path path = dir_.path() / "quennar" / "pipeline.cache";
    {
        // A missing file still gives a working cache: the status is Missing, but the handle is a
        // real VkPipelineCache.
        auto fresh = DiskPipelineCache::open(device(), path);
        ASSERT_TRUE(fresh) << fresh.error().text();
        EXPECT_EQ(fresh->loaded(), CacheLoad::Missing);
        EXPECT_NE(fresh->get(), VK_NULL_HANDLE);
        fresh->save();
    }
    // The file must exist once the first cache has saved and gone out of scope.
    ASSERT_TRUE(std::filesystem::exists(path));
    // Nothing is left under a temporary name.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(path.parent_path()),
                            std::filesystem::directory_iterator()),
              1);
    {
        // Reopening the file that save just wrote must accept it as this device's own.
        auto warm = DiskPipelineCache::open(device(), path);
        ASSERT_TRUE(warm) << warm.error().text();
        EXPECT_EQ(warm->loaded(), CacheLoad::Loaded);
    }

    // Inverts every bit of the last byte and rewrites the file in place, truncating it first.
    auto bytes = qnr::read_file(path);
    ASSERT_TRUE(bytes);
    (*bytes)[bytes->size() - 1] ^= 0xff;
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes->data()),
               static_cast<std::streamsize>(bytes->size()));
    // Damage does not make open fail. It reports Damaged, keeps the reason, and supplies an empty
    // cache.
    auto damaged = DiskPipelineCache::open(device(), path);
    ASSERT_TRUE(damaged) << damaged.error().text();
    EXPECT_EQ(damaged->loaded(), CacheLoad::Damaged);
    EXPECT_FALSE(damaged->refusal().empty());
    EXPECT_NE(damaged->get(), VK_NULL_HANDLE) << "an empty cache in its place";
    // The next save replaces the damaged file with a whole one.
    damaged->save();
    // The rewritten file is accepted again.
    auto again = DiskPipelineCache::open(device(), path);
    ASSERT_TRUE(again) << again.error().text();
    EXPECT_EQ(again->loaded(), CacheLoad::Loaded);
}

// A plain file named "quennar" blocks the directory, so the cache can be neither read nor written
// there.
TEST_F(DiskCache, AnUnwritablePlaceCostsOnlyTheCache) {
    if (!ready()) return;
    // A file where the directory should be.
    std::ofstream(dir_.path() / "quennar") << "not a directory";
    auto cache = DiskPipelineCache::open(device(), dir_.path() / "quennar" / "pipeline.cache");
    // Open still succeeds, and the cache works in memory.
    ASSERT_TRUE(cache) << cache.error().text();
    EXPECT_EQ(cache->loaded(), CacheLoad::Unreadable);
    cache->save();
    // A failed save is recorded as text rather than raised as an error.
    EXPECT_FALSE(cache->save_failure().empty());
    // Save must not remove or replace the blocking file to make its directory.
    EXPECT_FALSE(std::filesystem::is_directory(dir_.path() / "quennar"));
}

}  // namespace
}  // namespace vessik::render
