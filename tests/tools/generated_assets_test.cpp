// The generator's outputs as the client reads them: the tool is run as the
// build runs it, and its files go through the project's own readers.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "client/data/star_file.hpp"
#include "client/data/terrain.hpp"
#include "dds/format_match.hpp"
#include "mesh/mesh.hpp"
#include "tests/support/skip.hpp"
#include "tests/support/temp_dir.hpp"
#include "tools/assetgen/files.hpp"

namespace {

namespace fs = std::filesystem;

// Cheap assets: enough to show determinism and the readers' view, without
// the texture-heavy jobs.
constexpr const char* kSubset = "terrain,meshes,star catalogue,UI atlas";

// Quotes the executable and the directory, adds --only with the job list when one is given, and
// discards standard output; for example, only "terrain" gives "exe" "dir" --only "terrain" >
// /dev/null. A nonzero status from std::system fails the test but does not stop it.
void run_assetgen(const fs::path& dir, const std::string& only) {
    std::string cmd = std::string("\"") + ASSETGEN_EXE + "\" \"" + dir.string() + "\"";
    if (!only.empty()) cmd += " --only \"" + only + "\"";
    cmd += " > /dev/null";
    EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
}

// Returns the paths of regular files relative to dir, with forward slashes, in sorted order so two
// sets compare directly. A missing directory gives an empty set, and any path starting with
// skip_prefix is left out.
std::set<std::string> files_under(const fs::path& dir, const std::string& skip_prefix = "") {
    std::set<std::string> out;
    if (!fs::exists(dir)) return out;
    for (const auto& e : fs::recursive_directory_iterator(dir)) {
        if (!e.is_regular_file()) continue;
        std::string rel = fs::relative(e.path(), dir).generic_string();
        if (!skip_prefix.empty() && rel.starts_with(skip_prefix)) continue;
        out.insert(rel);
    }
    return out;
}

class GeneratedAssets : public testing::Test {
  protected:
    // Generation runs once for the whole suite, and every test reads the same files; the directory
    // lives behind a static pointer that TearDownTestSuite frees.
    static void SetUpTestSuite() {
        dir_ = new qnr::test::TempDir("qnr-assets-a");
        run_assetgen(dir_->path(), kSubset);
    }
    static void TearDownTestSuite() { delete dir_; }
    static const fs::path& dir() { return dir_->path(); }

  private:
    static qnr::test::TempDir* dir_;
};
qnr::test::TempDir* GeneratedAssets::dir_ = nullptr;

TEST_F(GeneratedAssets, TwoRunsGiveIdenticalBytes) {
    const qnr::test::TempDir again_dir("qnr-assets-b");
    const fs::path& again = again_dir.path();
    run_assetgen(again, kSubset);
    auto names = files_under(dir());
    // The four jobs of kSubset write five files in all; both runs must produce the same names and
    // the same bytes.
    ASSERT_EQ(names.size(), 5u);
    EXPECT_EQ(names, files_under(again));
    for (const std::string& name : names) {
        auto a = qnr::assetgen::read_file(dir() / name);
        auto b = qnr::assetgen::read_file(again / name);
        ASSERT_TRUE(a && b) << name;
        EXPECT_TRUE(*a == *b) << name << " differs between runs";
    }
}

TEST_F(GeneratedAssets, TerrainIsGentleAndLevelWhereTheWalkerStarts) {
    auto heights = qnr::client::load_terrain(dir(), "sample_terrain");
    ASSERT_TRUE(heights) << heights.error().chained();
    // The height at the origin, where the walker starts, must be 15 within 0.05.
    EXPECT_NEAR(qnr::client::terrain_height(*heights, 0, 0), 15.0f, 0.05f);
    float lowest = 1e9f, highest = -1e9f, steepest = 0;
    // Samples a 501 by 501 grid one unit apart, shifted a quarter unit off the whole numbers, and
    // takes the height change over one unit in x and in z as the slope.
    for (float z = -250; z <= 250; z += 1) {
        for (float x = -250; x <= 250; x += 1) {
            float h = qnr::client::terrain_height(*heights, x + 0.25f, z + 0.25f);
            float hx = qnr::client::terrain_height(*heights, x + 1.25f, z + 0.25f);
            float hz = qnr::client::terrain_height(*heights, x + 0.25f, z + 1.25f);
            lowest = std::min(lowest, h);
            highest = std::max(highest, h);
            steepest = std::max({steepest, std::fabs(hx - h), std::fabs(hz - h)});
        }
    }
    // Rolling land of a few units, walkable everywhere, far from the range's ends.
    EXPECT_GT(highest - lowest, 3.0f);
    EXPECT_LT(highest - lowest, 16.0f);
    EXPECT_LT(steepest, 0.4f);
    EXPECT_GT(lowest, -1.0f);
    EXPECT_LT(highest, 29.0f);
}

TEST_F(GeneratedAssets, MeshesDecodeWithTheirLayoutsAndOutwardWinding) {
    auto cube = vessik::mesh::read_mesh_file(dir() / "meshes/cubemap/cubemap.mesh");
    ASSERT_TRUE(cube) << cube.error().text();
    // vertices_as gives null when the mesh was stored with another vertex layout, so this checks
    // the cubemap's layout as well as its counts; 36 indices make 12 triangles over 8 corners.
    ASSERT_NE(cube->vertices_as<vessik::mesh::CubemapVertex>(), nullptr);
    EXPECT_EQ(cube->vertex_count(), 8u);
    EXPECT_EQ(cube->index_count(), 36u);

    auto box = vessik::mesh::read_mesh_file(dir() / "meshes/graybox/cube_graybox.mesh");
    ASSERT_TRUE(box) << box.error().text();
    const auto* v = box->vertices_as<vessik::mesh::GrayboxVertex>();
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->size(), 24u);
    ASSERT_TRUE(box->bounding_sphere);
    // sqrt(3) is the distance from the centre to a corner of a cube spanning -1 to 1 on each axis.
    EXPECT_NEAR(box->bounding_sphere->radius, std::sqrt(3.0f), 1e-6f);
    // Every triangle's right-hand normal agrees with its vertices' normal,
    // which points away from the centre.
    for (const auto& t : box->indices) {
        const auto &a = (*v)[t[0]].pos, &b = (*v)[t[1]].pos, &c = (*v)[t[2]].pos;
        float ux = b.x - a.x, uy = b.y - a.y, uz = b.z - a.z;
        float wx = c.x - a.x, wy = c.y - a.y, wz = c.z - a.z;
        // This is the cross product of the edges a→b and a→c; by the right-hand rule it points
        // along the vertex normal only when the triangle winds counter-clockwise seen from that
        // side.
        float nx = uy * wz - uz * wy, ny = uz * wx - ux * wz, nz = ux * wy - uy * wx;
        const auto& n = (*v)[t[0]].normal;
        EXPECT_GT(nx * n.x + ny * n.y + nz * n.z, 0.0f);
        // The normal must also point away from the origin, tested through the first vertex's
        // position.
        EXPECT_GT(n.x * a.x + n.y * a.y + n.z * a.z, 0.0f);
    }
    const auto* cv = cube->vertices_as<vessik::mesh::CubemapVertex>();
    for (const auto& t : cube->indices) {
        const auto &a = (*cv)[t[0]].pos, &b = (*cv)[t[1]].pos, &c = (*cv)[t[2]].pos;
        float ux = b.x - a.x, uy = b.y - a.y, uz = b.z - a.z;
        float wx = c.x - a.x, wy = c.y - a.y, wz = c.z - a.z;
        float nx = uy * wz - uz * wy, ny = uz * wx - ux * wz, nz = ux * wy - uy * wx;
        // The cubemap layout has no normal, so the triangle's centroid stands in for the outward
        // direction.
        float cx = (a.x + b.x + c.x) / 3, cy = (a.y + b.y + c.y) / 3, cz = (a.z + b.z + c.z) / 3;
        EXPECT_GT(nx * cx + ny * cy + nz * cz, 0.0f);
    }
}

TEST_F(GeneratedAssets, StarCatalogueHasANakedEyeSky) {
    auto stars = qnr::client::load_star_vertices(dir());
    ASSERT_TRUE(stars) << stars.error().error.chained();
    ASSERT_GE(stars->size(), 3000u);
    int brighter_than_3 = 0, blue = 0, red = 0;
    for (const auto& s : *stars) {
        // Star positions are directions on the unit sphere.
        float len = std::sqrt(s.pos.x * s.pos.x + s.pos.y * s.pos.y + s.pos.z * s.pos.z);
        EXPECT_NEAR(len, 1.0f, 1e-4f);
        // Y is the flux against a magnitude 0 star.
        float magnitude = -2.5f * std::log10(s.xyz.y);
        EXPECT_GE(magnitude, -1.5f);
        EXPECT_LE(magnitude, 6.51f);
        if (magnitude < 3) ++brighter_than_3;
        // Hot stars have more Z than X, cool ones less.
        if (s.xyz.z > 1.15f * s.xyz.x) ++blue;  // hotter than about 7000 K
        if (s.xyz.z < 0.85f * s.xyz.x) ++red;   // cooler than about 5000 K
    }
    // The real sky has about 170 stars brighter than magnitude 3 out of some 8000.
    EXPECT_GT(brighter_than_3, 60);
    EXPECT_LT(brighter_than_3, 400);
    EXPECT_GT(blue, static_cast<int>(stars->size() / 10));
    EXPECT_GT(red, static_cast<int>(stars->size() / 10));
}

TEST_F(GeneratedAssets, UiAtlasIsABc7TextureTheLoaderAccepts) {
    auto packed = qnr::assetgen::read_file(dir() / "textures/ui_atlas_BC7.dds.zst");
    ASSERT_TRUE(packed);
    // The texture is a zstd-compressed DDS; it must carry the DX10 header, map to BC7 sRGB and
    // have a single mip level.
    auto bytes = qnr::assetgen::zstd_decompress(*packed);
    ASSERT_TRUE(bytes);
    auto dds = vessik::dds::Dds::decode(*bytes);
    ASSERT_TRUE(dds) << dds.error().text();
    ASSERT_TRUE(dds->dx10);
    auto match = vessik::dds::match_format(*dds);
    ASSERT_TRUE(match);
    EXPECT_EQ(match->format, VK_FORMAT_BC7_SRGB_BLOCK);
    EXPECT_EQ(dds->mip_levels(), 1u);
}

// The build rule declares the files assetgen writes; a file it forgets would
// not be tracked, one it lists in vain would make every build rerun the tool.
TEST(AssetBuildRule, ListsExactlyTheFilesTheToolWrites) {
    const fs::path built = QNR_ASSET_DIR;
    // QNR_ASSET_DIR is the build's asset directory; before the assets are built there is nothing
    // to compare, so the test skips, or fails under CI.
    if (!fs::exists(built / "textures")) QNR_SKIP_TEST("assets not built yet");
    std::set<std::string> declared;
    // QNR_GENERATED_ASSETS is a semicolon-separated list, so "a;b" becomes {a, b}; shaders/ is
    // left out of the comparison.
    std::stringstream list(QNR_GENERATED_ASSETS);
    for (std::string item; std::getline(list, item, ';');) declared.insert(item);
    EXPECT_EQ(files_under(built, "shaders/"), declared);
}

// Every texture that ships is one the texture loader can place on the GPU.
TEST(AssetBuildRule, EveryBuiltTextureMatchesAVulkanFormat) {
    const fs::path built = QNR_ASSET_DIR;
    if (!fs::exists(built / "textures")) QNR_SKIP_TEST("assets not built yet");
    int seen = 0;
    // Every entry directly in textures/ is read as a zstd-compressed DDS, with no recursion into
    // subdirectories.
    for (const auto& e : fs::directory_iterator(built / "textures")) {
        auto packed = qnr::assetgen::read_file(e.path());
        ASSERT_TRUE(packed);
        auto bytes = qnr::assetgen::zstd_decompress(*packed);
        ASSERT_TRUE(bytes) << e.path();
        auto dds = vessik::dds::Dds::decode(*bytes);
        ASSERT_TRUE(dds) << e.path() << ": " << dds.error().text();
        EXPECT_TRUE(dds->dx10) << e.path();
        EXPECT_TRUE(vessik::dds::match_format(*dds)) << e.path();
        // A texture with more than one level must have the full chain for its size, as
        // full_mip_count gives it; a single level is also accepted.
        if (dds->mip_levels() > 1) {
            EXPECT_EQ(dds->mip_levels(), vessik::dds::full_mip_count(dds->width(), dds->height()));
        }
        ++seen;
    }
    // Exactly eleven textures must have been read, so adding a texture to the build or dropping
    // one changes this count and fails the test.
    EXPECT_EQ(seen, 11);
}

}  // namespace
