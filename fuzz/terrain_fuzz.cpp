// The terrain file (zstd-compressed heights) as the client loads it at
// start-up, through the same file reader: the input is written to a file
// first. A file that loads is then walked on.

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "client/data/terrain.hpp"

namespace {

std::filesystem::path asset_dir() {
    static const std::filesystem::path dir = [] {
        auto d = std::filesystem::temp_directory_path() /
                 ("qnr-terrain-fuzz-" + std::to_string(::getpid()));
        std::filesystem::create_directories(d / "buffers");
        return d;
    }();
    return dir;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    {
        std::ofstream out(asset_dir() / "buffers" / "fuzz.raw.zst",
                          std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    auto heights = qnr::client::load_terrain(asset_dir(), "fuzz");
    if (!heights) {
        (void)heights.error().report();
        return 0;
    }
    for (float x : {-1e9f, -300.0f, 0.0f, 0.5f, 255.9f, 1e9f}) {
        (void)qnr::client::terrain_height(*heights, x, -x);
    }
    return 0;
}
