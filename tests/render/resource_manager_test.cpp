// The resource manager on a real driver under the validation layer: the
// textures, meshes, buffers and shaders the build generates, and small files
// written for the cases the generated ones do not show. Skipped where no
// Vulkan device or layer exists.

#include "render/renderer/resource_manager.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <set>

#include "common/zstd_file.hpp"
#include "dds/dds.hpp"
#include "render/renderer/setup/vulkan_setup.hpp"
#include "tests/support/lavapipe_device.hpp"
#include "tests/support/temp_dir.hpp"

namespace vessik::render {
namespace {

using qnr::test::LavapipeDevice;

using dds::DxgiFormat;
using mesh::VertexType;

// The directory holding the build's generated assets, given at compile time.
const std::filesystem::path kBuiltAssets = QNR_ASSET_DIR;

// Byte i is seed + 7 * i modulo 256, so seed 5 gives 5, 12, 19, and so on. The content is
// predictable but not uniform, so a wrong copy offset shows up as different bytes.
std::vector<std::uint8_t> pattern(std::size_t n, std::uint8_t seed = 0) {
    std::vector<std::uint8_t> out(n);
    for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<std::uint8_t>(seed + i * 7);
    return out;
}

// Builds a DX10-header DDS file whose data is exactly as long as the description needs, filled
// with pattern. For R8 at 5 x 3 with 3 levels, that is 15 + 2 + 1 = 18 bytes.
dds::Dds dx10(DxgiFormat format, std::uint32_t width, std::uint32_t height, std::uint32_t levels,
              std::uint32_t array_size = 1, bool cube = false) {
    dds::TextureDesc desc{format, width, height, levels, array_size, cube};
    // The data size the description implies, found from a file of no data.
    dds::Dds probe;
    probe.header.width = width;
    probe.header.height = height;
    // DDSD_MIPMAPCOUNT is set so that mip_map_count is counted when sizing.
    probe.header.flags = dds::DDSD_MIPMAPCOUNT;
    probe.header.mip_map_count = levels;
    // With the cubemap flag, layers() covers six faces, as the cube plan below shows with 6 x 3 =
    // 18 regions.
    probe.header.caps2 = cube ? dds::DDSCAPS2_CUBEMAP : 0;
    probe.dx10 = dds::Dx10Header{format, dds::kResourceDimensionTexture2D, 0, array_size, 0};
    // The bytes in one layer's mip chain, times the number of layers, give the total data size.
    const std::uint64_t size = *probe.layer_size() * probe.layers();
    auto made = dds::make_dx10_dds(desc, pattern(size));
    EXPECT_TRUE(made) << made.error().text();
    return *made;
}

// A 4 x 4 file without the DX10 header, as older tools write them.
dds::Dds legacy(std::uint32_t pixel_flags, std::uint32_t four_cc, std::uint32_t r_mask,
                std::uint32_t b_mask) {
    dds::Dds d;
    d.header.flags = dds::DDSD_CAPS | dds::DDSD_HEIGHT | dds::DDSD_WIDTH | dds::DDSD_PIXELFORMAT;
    d.header.width = 4;
    d.header.height = 4;
    d.header.caps = dds::DDSCAPS_TEXTURE;
    d.header.pixel_format.flags = pixel_flags;
    d.header.pixel_format.four_cc = four_cc;
    if ((pixel_flags & dds::DDPF_FOURCC) == 0) {
        d.header.pixel_format.rgb_bit_count = 32;
        d.header.pixel_format.r_bit_mask = r_mask;
        d.header.pixel_format.g_bit_mask = 0x0000FF00;
        d.header.pixel_format.b_bit_mask = b_mask;
        d.header.pixel_format.a_bit_mask = 0xFF000000;
    }
    // 4 x 4 texels at 4 bytes each.
    d.data = pattern(64);
    return d;
}

// Red in bits 16-23 and blue in bits 0-7 puts the bytes in memory in the order B, G, R, A.
dds::Dds legacy_bgra() {
    return legacy(dds::DDPF_RGB | dds::DDPF_ALPHAPIXELS, 0, 0x00FF0000, 0x000000FF);
}

// The on-disk form the manager reads: the encoded file compressed with zstd, saved as *.dds.zst.
std::vector<std::uint8_t> compressed(const dds::Dds& file) {
    return qnr::zstd::compress(file.encode());
}

// The tag changes only the first vertex's x, so files made with different tags differ. The
// bounding sphere and strings stay the same, which lets any tag be compared against small_mesh(0).
// Two triangles give 6 indices.
mesh::Mesh small_mesh(float tag) {
    mesh::Mesh m;
    m.vertices = std::vector<mesh::GrayboxVertex>{
        {{tag, 0, 0}, {0, 1, 0}}, {{1, 0, 0}, {0, 1, 0}}, {{0, 0, 1}, {0, 1, 0}}};
    m.indices = {{0, 1, 2}, {2, 1, 0}};
    m.bounding_sphere = mesh::BoundingSphere{{0.5f, 0, 0.5f}, 1};
    m.strings = {{"material", "concrete"}};
    return m;
}

// A BC7 64 x 32 texture with 7 levels, the full chain down to 1 x 1.
TEST(TexturePlan, KeepsTheFilesPackingWhereAligned) {
    // Compressed levels are whole blocks: the staged bytes are the file's own.
    const dds::Dds bc7 = dx10(DxgiFormat::BC7_UNORM, 64, 32, 7);
    auto copies = plan_texture_copies(bc7, kStagingBufferSize);
    ASSERT_TRUE(copies) << copies.error().text();
    ASSERT_EQ(copies->size(), 7u);
    for (std::uint32_t level = 0; level < 7; ++level) {
        const TextureCopy& c = (*copies)[level];
        // Block-compressed levels need no moving, so each region reads straight from the file's
        // own offset. A row length of 0 means the rows are tightly packed.
        EXPECT_EQ(c.source, *bc7.level_offset(0, level));
        EXPECT_EQ(c.region.bufferOffset, c.source);
        EXPECT_EQ(c.region.bufferRowLength, 0u);
        EXPECT_EQ(c.region.imageSubresource.mipLevel, level);
        EXPECT_EQ(c.region.imageExtent.width, std::max(1u, 64u >> level));
        EXPECT_EQ(c.region.imageExtent.height, std::max(1u, 32u >> level));
        EXPECT_EQ(c.region.imageExtent.depth, 1u);
    }

    // One region per (face, level), faces after each other.
    const dds::Dds cube = dx10(DxgiFormat::R8G8B8A8_UNORM, 4, 4, 3, 1, true);
    copies = plan_texture_copies(cube, kStagingBufferSize);
    ASSERT_TRUE(copies) << copies.error().text();
    ASSERT_EQ(copies->size(), 18u);
    const TextureCopy& last = copies->back();
    EXPECT_EQ(last.region.imageSubresource.baseArrayLayer, 5u);
    EXPECT_EQ(last.region.imageSubresource.mipLevel, 2u);
    EXPECT_EQ(last.region.bufferOffset, *cube.level_offset(5, 2));
    // The last region ends exactly at the end of the file's data, so nothing is skipped or
    // overrun.
    EXPECT_EQ(last.region.bufferOffset + last.size, cube.data.size());
}

TEST(TexturePlan, MovesNarrowLevelsToCopyableOffsets) {
    // One byte per texel at 5 x 3: levels of 15, 2 and 1 bytes.
    const dds::Dds r8 = dx10(DxgiFormat::R8_UNORM, 5, 3, 3);
    auto copies = plan_texture_copies(r8, kStagingBufferSize);
    ASSERT_TRUE(copies) << copies.error().text();
    ASSERT_EQ(copies->size(), 3u);
    EXPECT_EQ((*copies)[1].source, 15u);
    EXPECT_EQ((*copies)[2].source, 17u);
    EXPECT_EQ((*copies)[0].region.bufferOffset, 0u);
    // The staged copies move each offset up to the next multiple of 4: 15 becomes 16, and 16 + 2 =
    // 18 becomes 20.
    EXPECT_EQ((*copies)[1].region.bufferOffset, 16u);
    EXPECT_EQ((*copies)[2].region.bufferOffset, 20u);

    // The moved layout ends at 20 + 1 = 21 bytes. That does not fit a 19-byte staging buffer,
    // although the file's data is only 18 bytes.
    auto too_big = plan_texture_copies(r8, 19);
    ASSERT_FALSE(too_big);
    EXPECT_EQ(too_big.error().kind(), RenderError::Kind::General);
}

class Resources : public LavapipeDevice {
  protected:
    // Each call makes a new manager, with empty caches, over the fixture's device, memory,
    // commands and staging buffer.
    ResourceManager manager(const std::filesystem::path& assets) {
        return ResourceManager(Uploader{setup_->device, *memory_, *commander_, *staging_}, assets);
    }
};

// Every file in the generated textures directory must load. Those named in the table must also
// have the expected format, kind and mip chain.
TEST_F(Resources, EveryGeneratedTextureLoadsInItsFormat) {
    struct Expected {
        VkFormat format;
        // A software rasteriser gets BC4 and BC7 decoded at load, since it
        // would decode every texel on every sample.
        VkFormat on_cpu;
        ImageKind kind;
        bool mip_chain;
    };
    const std::map<std::string, Expected> expected = {
        {"milkyway_cubemap_BC1",
         {VK_FORMAT_BC1_RGB_SRGB_BLOCK, VK_FORMAT_BC1_RGB_SRGB_BLOCK, ImageKind::Cubemap, true}},
        {"lawn_albedo_BC7",
         {VK_FORMAT_BC7_SRGB_BLOCK, VK_FORMAT_R8G8B8A8_SRGB, ImageKind::Colour2D, true}},
        {"lawn_normal_BC7",
         {VK_FORMAT_BC7_UNORM_BLOCK, VK_FORMAT_R8G8B8A8_UNORM, ImageKind::Colour2D, true}},
        {"lawn_ao_BC4", {VK_FORMAT_BC4_UNORM_BLOCK, VK_FORMAT_R8_UNORM, ImageKind::Colour2D, true}},
        {"lawn_roughness_BC4",
         {VK_FORMAT_BC4_UNORM_BLOCK, VK_FORMAT_R8_UNORM, ImageKind::Colour2D, true}},
        {"lawn_cavity_BC4",
         {VK_FORMAT_BC4_UNORM_BLOCK, VK_FORMAT_R8_UNORM, ImageKind::Colour2D, true}},
        {"ui_atlas_BC7",
         {VK_FORMAT_BC7_SRGB_BLOCK, VK_FORMAT_R8G8B8A8_SRGB, ImageKind::Colour2D, false}},
        {"Inconsolata-Regular",
         {VK_FORMAT_R8_UNORM, VK_FORMAT_R8_UNORM, ImageKind::Colour2D, false}},
    };
    // A CPU device is detected so the decoded formats can be expected instead of BC4 and BC7.
    const bool cpu = device()->physical().properties.deviceType == VK_PHYSICAL_DEVICE_TYPE_CPU;
    ASSERT_TRUE(std::filesystem::exists(kBuiltAssets / "textures")) << kBuiltAssets;

    ResourceManager resources = manager(kBuiltAssets);
    std::set<std::string> seen;
    for (const auto& entry : std::filesystem::directory_iterator(kBuiltAssets / "textures")) {
        const std::string file = entry.path().filename().string();
        // Strips the ".dds.zst" ending, 8 characters, to get the name load_texture takes.
        const std::string name = file.substr(0, file.size() - std::string(".dds.zst").size());
        auto texture = resources.load_texture(name);
        ASSERT_TRUE(texture) << name << ": " << texture.error().to_error().chained();
        EXPECT_TRUE(ResourceManager::image_view(**texture)) << name;
        auto again = resources.load_texture(name);
        ASSERT_TRUE(again);
        // Loading the same name again returns the very same object, so the first load was cached.
        EXPECT_EQ(again->get(), texture->get()) << name;

        auto it = expected.find(name);
        // Textures outside the table are checked only for loading and caching.
        if (it == expected.end()) continue;
        seen.insert(name);
        const ImageWrap& image = (*texture)->image;
        EXPECT_EQ(image.format(), it->second.format) << name;
        // The format actually sampled may differ from the file's format, but it keeps the same
        // number of levels.
        EXPECT_EQ((*texture)->sampled().format(), cpu ? it->second.on_cpu : it->second.format)
            << name;
        EXPECT_EQ((*texture)->sampled().mip_levels(), image.mip_levels()) << name;
        EXPECT_EQ(image.kind(), it->second.kind) << name;
        const std::uint32_t chain =
            dds::full_mip_count(image.extent().width, image.extent().height);
        EXPECT_EQ(image.mip_levels(), it->second.mip_chain ? chain : 1u) << name;
        // Each texture must be larger than 1 x 1, or the mip_chain check would tell nothing.
        EXPECT_GT(chain, 1u) << name;
    }
    // Each table entry was actually found on disk.
    EXPECT_EQ(seen.size(), expected.size());
}

// A failed load must not be cached. After the file is fixed, the same name loads.
TEST_F(Resources, FailedTexturesLeaveNothingCached) {
    qnr::test::TempDir dir;
    ResourceManager resources = manager(dir.path());
    const dds::Dds good = dx10(DxgiFormat::BC4_UNORM, 8, 8, 4);
    std::vector<std::uint8_t> truncated = good.encode();
    // The encoded file loses its last byte before compression, so zstd succeeds but the DDS is
    // short.
    truncated.resize(truncated.size() - 1);
    // Not compressed at all, so zstd decoding fails, which is reported as Io.
    const std::vector<std::uint8_t> not_zstd = good.encode();
    struct Case {
        const char* name;
        // Holds no value when no file is written at all.
        std::optional<std::vector<std::uint8_t>> file;  // nothing: no file at all
        RenderError::Kind kind;
        std::string text;
    };
    // The missing case's message gives the full path followed by the system's reason. An array of
    // two layers is refused as General, and a depth format as UnsupportedFormat.
    const Case cases[] = {
        {"missing", std::nullopt, RenderError::Kind::Io,
         "I/O error: " + (dir.path() / "textures/missing.dds.zst").string() +
             ": No such file or directory"},
        {"not_zstd", not_zstd, RenderError::Kind::Io, ""},
        {"truncated", qnr::zstd::compress(truncated), RenderError::Kind::Dds, "File is cut short"},
        {"dxt5", compressed(legacy(dds::DDPF_FOURCC, dds::four_cc('D', 'X', 'T', '5'), 0, 0)),
         RenderError::Kind::UnsupportedFormat, "Unsupported or indeterminate file format"},
        {"array", compressed(dx10(DxgiFormat::R8G8B8A8_UNORM, 4, 4, 1, 2)),
         RenderError::Kind::General, ""},
        {"depth", compressed(dx10(DxgiFormat::D32_FLOAT, 4, 4, 1)),
         RenderError::Kind::UnsupportedFormat, ""},
    };
    for (const Case& c : cases) {
        if (c.file) dir.write(std::string("textures/") + c.name + ".dds.zst", *c.file);
        auto texture = resources.load_texture(c.name);
        ASSERT_FALSE(texture) << c.name;
        EXPECT_EQ(texture.error().kind(), c.kind) << c.name << ": " << texture.error().text();
        // An empty text means only the kind is checked.
        if (!c.text.empty()) {
            EXPECT_EQ(texture.error().text(), c.text) << c.name;
        }

        // The mended file loads on the next request, and stays.
        dir.write(std::string("textures/") + c.name + ".dds.zst", compressed(good));
        auto retried = resources.load_texture(c.name);
        ASSERT_TRUE(retried) << c.name << ": " << retried.error().text();
        const bool cpu = device()->physical().properties.deviceType == VK_PHYSICAL_DEVICE_TYPE_CPU;
        EXPECT_EQ((*retried)->image.format(), VK_FORMAT_BC4_UNORM_BLOCK);
        EXPECT_EQ((*retried)->sampled().format(),
                  cpu ? VK_FORMAT_R8_UNORM : VK_FORMAT_BC4_UNORM_BLOCK);
        EXPECT_EQ((*retried)->image.mip_levels(), 4u);
        // A third request returns the object cached by the retry.
        EXPECT_EQ(resources.load_texture(c.name)->get(), retried->get()) << c.name;
    }
}

// Files without a DX10 header load as R8G8B8A8_SRGB. A blue-first layout is corrected by swapping
// the red and blue components in the view, not by rewriting the data.
TEST_F(Resources, LegacyTexturesSwizzleBackToRgba) {
    const VkComponentSwizzle I = VK_COMPONENT_SWIZZLE_IDENTITY;
    struct Case {
        const char* name;
        dds::Dds file;
        VkComponentMapping components;
    };
    const Case cases[] = {
        {"bgra", legacy_bgra(), {VK_COMPONENT_SWIZZLE_B, I, VK_COMPONENT_SWIZZLE_R, I}},
        {"rgba",
         legacy(dds::DDPF_RGB | dds::DDPF_ALPHAPIXELS, 0, 0x000000FF, 0x00FF0000),
         {I, I, I, I}},
    };
    qnr::test::TempDir dir;
    ResourceManager resources = manager(dir.path());
    for (const Case& c : cases) {
        dir.write(std::string("textures/") + c.name + ".dds.zst", compressed(c.file));
        auto texture = resources.load_texture(c.name);
        ASSERT_TRUE(texture) << c.name << ": " << texture.error().text();
        EXPECT_EQ((*texture)->image.format(), VK_FORMAT_R8G8B8A8_SRGB) << c.name;
        const VkComponentMapping& m = (*texture)->components;
        EXPECT_EQ(m.r, c.components.r) << c.name;
        EXPECT_EQ(m.g, c.components.g) << c.name;
        EXPECT_EQ(m.b, c.components.b) << c.name;
        EXPECT_EQ(m.a, c.components.a) << c.name;
        EXPECT_TRUE(ResourceManager::image_view(**texture)) << c.name;
    }
}

TEST_F(Resources, MeshFilesAndTheirFaults) {
    qnr::test::TempDir dir;
    // The checks on these four header bytes pass. The failure comes from the record that should
    // follow them.
    const std::vector<std::uint8_t> header_only = {0xEE, 0x5B, 0x83, 14};
    std::vector<std::uint8_t> reserved_type = mesh::encode_mesh_file(small_mesh(0));
    // Byte 3 is read as the vertex type, and 2 is not accepted.
    reserved_type[3] = 2;
    std::vector<std::uint8_t> bad_magic = mesh::encode_mesh_file(small_mesh(0));
    bad_magic[0] = 0xEF;
    struct Case {
        const char* name;
        std::optional<std::vector<std::uint8_t>> file;
        std::string text_start;
    };
    const Case cases[] = {
        // Four bytes pass the header checks; the record after them is what is short.
        {"header_only", header_only, "Record encoding error"},
        {"three_bytes", std::vector<std::uint8_t>{0xEE, 0x5B, 0x83}, "Short File"},
        {"reserved_type", reserved_type, "Unknown or Unsupported Vertex Type"},
        {"bad_magic", bad_magic, "Bad Magic Number"},
        {"missing", std::nullopt,
         (dir.path() / "meshes/bad/missing.mesh").string() +
             ": I/O error: No such file or directory"},
    };
    ResourceManager resources = manager(dir.path());
    for (const Case& c : cases) {
        if (c.file) dir.write(std::string("meshes/bad/") + c.name + ".mesh", *c.file);
        auto loaded = resources.load_mesh("bad", c.name);
        ASSERT_FALSE(loaded) << c.name;
        EXPECT_EQ(loaded.error().kind(), RenderError::Kind::Mesh) << c.name;
        // rfind at position 0 returning 0 means the text begins with text_start.
        EXPECT_EQ(loaded.error().text().rfind(c.text_start, 0), 0u)
            << c.name << ": " << loaded.error().text();
    }

    // The cache key is the name alone: the second subdirectory is never read.
    dir.write("meshes/first/rock.mesh", mesh::encode_mesh_file(small_mesh(-1)));
    dir.write("meshes/second/rock.mesh", mesh::encode_mesh_file(small_mesh(-2)));
    auto first = resources.load_mesh("first", "rock");
    ASSERT_TRUE(first) << first.error().text();
    auto second = resources.load_mesh("second", "rock");
    ASSERT_TRUE(second) << second.error().text();
    EXPECT_EQ(first->get(), second->get());

    const GpuMesh& rock = **first;
    // Two triangles make 6 indices, stored as 16-bit values, so 12 bytes. The vertex buffer holds
    // the 3 vertices.
    EXPECT_EQ(rock.index_count, 6u);
    EXPECT_EQ(rock.vertex_type, VertexType::Graybox);
    EXPECT_EQ(rock.vertex_buffer.size(), 3 * sizeof(mesh::GrayboxVertex));
    EXPECT_EQ(rock.index_buffer.size(), 6 * sizeof(std::uint16_t));
    EXPECT_EQ(rock.vertex_buffer.name(), "rock Vertex Buffer");
    EXPECT_EQ(rock.index_buffer.name(), "rock Index Buffer");
    EXPECT_EQ(rock.bounding_sphere, small_mesh(0).bounding_sphere);
    EXPECT_EQ(rock.strings, small_mesh(0).strings);
    EXPECT_TRUE(require_vertex_type(rock, VertexType::Graybox));
    // A mesh of a different vertex type gives the WrongVertexType text.
    auto wrong = require_vertex_type(rock, VertexType::Standard);
    ASSERT_FALSE(wrong);
    EXPECT_EQ(wrong.error().text(), "Mesh has wrong vertex type");

    // Meshes from the generated assets load with the vertex type their files declare.
    ResourceManager built = manager(kBuiltAssets);
    for (const auto& [subdirectory, name, type] :
         {std::tuple{"cubemap", "cubemap", VertexType::Cubemap},
          std::tuple{"graybox", "cube_graybox", VertexType::Graybox}}) {
        auto loaded = built.load_mesh(subdirectory, name);
        ASSERT_TRUE(loaded) << name << ": " << loaded.error().text();
        EXPECT_EQ((*loaded)->vertex_type, type) << name;
        EXPECT_GT((*loaded)->index_count, 0u) << name;
    }
}

// Raw buffers are loaded from buffers/<name>.raw.zst and keep their exact decoded length.
TEST_F(Resources, RawBuffersHoldExactlyTheirDecodedBytes) {
    qnr::test::TempDir dir;
    // An odd size shows the buffer is not rounded to any stride.
    const std::vector<std::uint8_t> bytes = pattern(100003, 5);
    dir.write("buffers/heights.raw.zst", qnr::zstd::compress(bytes));
    // An empty but valid zstd stream decodes to zero bytes, which load_buffer refuses as General.
    dir.write("buffers/empty.raw.zst", qnr::zstd::compress({}));
    ResourceManager resources = manager(dir.path());

    const VkBufferUsageFlags usage =
        VK_BUFFER_USAGE_UNIFORM_TEXEL_BUFFER_BIT | VK_BUFFER_USAGE_TRANSFER_SRC_BIT;
    auto buffer = resources.load_buffer(usage, "heights");
    ASSERT_TRUE(buffer) << buffer.error().text();
    EXPECT_EQ((*buffer)->size(), bytes.size());
    EXPECT_EQ((*buffer)->name(), "buffer heights");
    // TRANSFER_DST is added to the requested usage, since the data arrives by copy.
    EXPECT_EQ((*buffer)->usage(), usage | VK_BUFFER_USAGE_TRANSFER_DST_BIT);
    // The bytes read back from the device match the source byte for byte.
    EXPECT_EQ(read_back(**buffer), bytes);
    EXPECT_TRUE(ResourceManager::buffer_view(**buffer, VK_FORMAT_R8_UNORM));
    // A second request with the same usage and name returns the cached buffer.
    EXPECT_EQ(resources.load_buffer(usage, "heights")->get(), buffer->get());

    auto missing = resources.load_buffer(usage, "absent");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().kind(), RenderError::Kind::Io);
    // The operating system's reason survives the wrapping as a code.
    EXPECT_EQ(missing.error().to_error().code(), std::errc::no_such_file_or_directory);
    auto empty = resources.load_buffer(usage, "empty");
    ASSERT_FALSE(empty);
    EXPECT_EQ(empty.error().kind(), RenderError::Kind::General);

    ResourceManager built = manager(kBuiltAssets);
    auto terrain = built.load_buffer(VK_BUFFER_USAGE_UNIFORM_TEXEL_BUFFER_BIT, "sample_terrain");
    ASSERT_TRUE(terrain) << terrain.error().text();
    // 513 x 513 x 2 = 526338 bytes.
    EXPECT_EQ((*terrain)->size(), 513u * 513u * 2u);
}

TEST_F(Resources, ShadersLoadFromSpirvFiles) {
    ResourceManager built = manager(kBuiltAssets);
    // A shader name maps to shaders/<name>.spv, and the result is cached like textures.
    auto shader = built.shader("solid_colour.vert");
    ASSERT_TRUE(shader) << shader.error().text();
    EXPECT_TRUE(**shader);
    EXPECT_EQ(built.shader("solid_colour.vert")->get(), shader->get());

    qnr::test::TempDir dir;
    // Eight bytes of plain text, not SPIR-V, which fails with the same Io kind as a missing file.
    const std::vector<std::uint8_t> text = {'v', 'o', 'i', 'd', ' ', 'm', 'a', 'i'};
    dir.write("shaders/text.vert.spv", text);
    ResourceManager resources = manager(dir.path());
    for (const char* name : {"text.vert", "absent.frag"}) {
        auto bad = resources.shader(name);
        ASSERT_FALSE(bad) << name;
        EXPECT_EQ(bad.error().kind(), RenderError::Kind::Io) << name;
    }
}

}  // namespace
}  // namespace vessik::render
