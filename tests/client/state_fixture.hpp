#pragma once
// An asset directory with just what the shared state loads: the four UI font
// records and a flat terrain (all samples zero, height 30 everywhere).

#include <memory>
#include <vector>

#include "client/data/terrain.hpp"
#include "client/state/state.hpp"
#include "common/zstd_file.hpp"
#include "tests/client/ui_fixture.hpp"

namespace qnr::test {

inline void write_flat_terrain(const std::filesystem::path& dir) {
    const std::vector<std::uint8_t> zeros(qnr::client::kTerrainBytes, 0);
    write_file(dir / "buffers" / "sample_terrain.raw.zst", qnr::zstd::compress(zeros, 1));
}

class StateAssets {
  public:
    StateAssets() : dir_("state-assets") {
        write_ui_fonts(dir_.path());
        write_flat_terrain(dir_.path());
        config_.graphics.renderer.asset_path = dir_.path().string();
    }
    qnr::client::Config& config() { return config_; }
    const std::filesystem::path& path() const { return dir_.path(); }

    std::shared_ptr<qnr::client::State> make_state() {
        auto state = qnr::client::State::create(config_);
        if (!state) throw std::runtime_error(state.error().chained());
        return *state;
    }

  private:
    TempDir dir_;
    qnr::client::Config config_;
};

}  // namespace qnr::test
