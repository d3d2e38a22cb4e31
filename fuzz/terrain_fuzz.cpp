// The terrain file (zstd-compressed heights) as the client loads it at
// start-up, through the same file reader: the input is written to a file
// first. A file that loads is then walked on.

#include <cstdint>
#include <span>

#include "client/data/terrain.hpp"
#include "tests/support/temp_dir.hpp"

namespace {

// Removed when the fuzzer exits normally.
const qnr::test::TempDir& asset_dir() {
    static const qnr::test::TempDir dir("qnr-terrain-fuzz");
    return dir;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    asset_dir().write("buffers/fuzz.raw.zst", std::span(data, size));
    auto heights = qnr::client::load_terrain(asset_dir().path(), "fuzz");
    if (!heights) {
        (void)heights.error().report();
        return 0;
    }
    for (float x : {-1e9f, -300.0f, 0.0f, 0.5f, 255.9f, 1e9f}) {
        (void)qnr::client::terrain_height(*heights, x, -x);
    }
    return 0;
}
