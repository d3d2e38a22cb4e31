// What the UI model and the camera cost per frame or tick: a placement list
// from the cache (the common case) and rebuilt after a change, measuring a
// line of text, and a camera pose update with its frustum planes.

#include <benchmark/benchmark.h>

#include "client/chat.hpp"
#include "client/state/camera.hpp"
#include "client/ui/ui.hpp"

namespace {

using namespace qnr::client;

ui::UiFonts fonts() {
    FontAtlas atlas;
    atlas.line_height = 20.0f;
    for (char32_t c = 32; c < 127; ++c) atlas.map[c] = CInfo{{0, 0, 8, 12}, 1.0f, 10.0f, 2.0f};
    return {atlas, atlas, atlas, atlas};
}

// A UI like the running client's: the chat (22 elements), three start-up
// texts and a statistics panel of a dozen lines.
void populate(ui::Ui& ui, Chat& chat) {
    for (int i = 0; i < 15; ++i) chat.add_line(ui, "line " + std::to_string(i));
    for (int i = 0; i < 3; ++i) ui.add(ui::Text{"start-up text"}, std::nullopt);
    auto panel = ui.add(ui::Window{{ui::StartLength{{0, 10, false}, {0, 300}},
                                    ui::StartLength{{0, 10, false}, {0, 200}}},
                                   {0, 0, 0, 0.5f},
                                   0.8f},
                        std::nullopt);
    for (int i = 0; i < 12; ++i) ui.add(ui::Text{"stat"}, panel);
}

void BM_PlacementsCached(benchmark::State& s) {
    ui::Ui ui(fonts());
    Chat chat(ui);
    populate(ui, chat);
    ui.placements(1280, 720);
    for (auto _ : s) benchmark::DoNotOptimize(ui.placements(1280, 720));
}
BENCHMARK(BM_PlacementsCached);

void BM_PlacementsRebuilt(benchmark::State& s) {
    ui::Ui ui(fonts());
    Chat chat(ui);
    populate(ui, chat);
    for (auto _ : s) {
        ui.invalidate_placements();
        benchmark::DoNotOptimize(ui.placements(1280, 720));
    }
}
BENCHMARK(BM_PlacementsRebuilt);

void BM_TextWidth(benchmark::State& s) {
    ui::Ui ui(fonts());
    const std::string text = "This is a technology demo only.  See https://quennar.example";
    for (auto _ : s) benchmark::DoNotOptimize(ui.text_width(text, 22, 2));
}
BENCHMARK(BM_TextWidth);

void BM_CameraSetPose(benchmark::State& s) {
    Camera camera(1280, 720);
    float yaw = 0.0f;
    for (auto _ : s) {
        camera.set_pose(1.0f, 30.0f, 2.0f, 0.1f, yaw);
        yaw += 0.001f;
        benchmark::DoNotOptimize(camera.planes);
    }
}
BENCHMARK(BM_CameraSetPose);

}  // namespace

BENCHMARK_MAIN();
