/*
 * Builds the client's shared State and keeps it current from the input thread. create checks the
 * pinned sky time and test pose, then loads the fonts, packet sender, a default orbit simulation
 * and the terrain, and finally constructs State, which seeds the first sky light. tick pulls
 * changed settings, advances the sky through SkySync, derives the light and status for the
 * possibly shifted instant, and puts the camera at the walker's eyes. Each input method takes the
 * walker, camera or tuning lock only for its own call.
 */
#include "client/state/state.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "client/state/pinned_pose.hpp"
#include "client/state/sky_light.hpp"
#include "common/log.hpp"

namespace qnr::client {

namespace {

constexpr const char* kTarget = "qnr_client::state";
constexpr std::size_t kSun0 = 0;
constexpr std::size_t kSun1 = 1;
constexpr float kTuningStep = 0.01f;

// The configuration's degrees as the camera's radians; 60 gives exactly the
// camera's initial field of view.
float fov_radians(float degrees) {
    return static_cast<float>(static_cast<double>(degrees) * 3.14159265358979323846 / 180.0);
}

// Moves a tuning value by one 0.01 step and clamps it: 0.995 up gives 1.0, and 0.005 down gives
// 0.0.
float nudge(float value, bool up) {
    return std::clamp(value + (up ? kTuningStep : -kTuningStep), 0.0f, 1.0f);
}

}  // namespace

Result<std::shared_ptr<State>> State::create(const Config& config) {
    // The pose variable is read only when the sky time is pinned. An error in either aborts
    // creation before any asset is loaded.
    auto pinned = parse_sky_time(std::getenv(kSkyTimeVariable));
    if (!pinned) return std::unexpected(std::move(pinned.error()));
    std::optional<Pose> pose;
    if (*pinned) {
        auto parsed = parse_test_pose(std::getenv(kTestPoseVariable));
        if (!parsed) return std::unexpected(std::move(parsed.error()));
        pose = *parsed;
    }
    const std::filesystem::path asset_dir = config.graphics.renderer.asset_path;
    auto fonts = ui::load_ui_fonts(asset_dir);
    if (!fonts) return fail("Unable to create a new UI", std::move(fonts.error()));

    auto sender = PacketSender::create();
    if (!sender) return fail("Failed to create the packet sender", std::move(sender.error()));

    orbit::OrbitSim sim = orbit::OrbitSim::with_default_checkpoint();
    // The maximum comes from the built-in checkpoint's illuminances, before any server checkpoint
    // arrives.
    const float max_ambient =
        max_ambient_illuminance(sim.illuminance(kSun0), sim.illuminance(kSun1));
    std::fputs(("Max ambient is " + plain_decimal(max_ambient) + "\n").c_str(), stdout);
    std::fflush(stdout);

    auto terrain = load_terrain(asset_dir, "sample_terrain");
    if (!terrain) return fail("Failed to create a new terrain", std::move(terrain.error()));

    // The constructor is private, so std::make_shared cannot reach it and new is used directly.
    auto state =
        std::shared_ptr<State>(new State(config, std::move(*fonts), std::move(*sender),
                                         std::move(sim), std::move(*terrain), SkyClock{*pinned}));
    if (pose) {
        // The pose's height always comes from the terrain under its x and z, whatever the variable
        // gave.
        pose->y = state->terrain_height_at(pose->x, pose->z);
        state->walker.write()->pose = *pose;
    }
    return state;
}

// Members start in declaration order: started_at before walker, and sky and frames_presented
// before sky_sync, which keeps references to both.
State::State(const Config& config, ui::UiFonts fonts, std::unique_ptr<PacketSender> sender,
             orbit::OrbitSim sim, TerrainHeights heights, SkyClock clock)
    : started_at(Clock::now()),
      sky_clock(clock),
      random(vessik::net::system_random()),
      packet_sender(std::move(sender)),
      walker(started_at),
      camera(config.window.width, config.window.height),
      sky(Sky{std::move(sim), false, config.graphics.force_exposure}),
      sky_sync(sky, frames_presented),
      terrain(std::move(heights)),
      render_tuning(
          RenderTuning{config.graphics.bloom_strength, config.graphics.bloom_cliff, 0.0f}),
      ui(std::move(fonts)),
      chat(ui),
      settings(config),
      applied_field_of_view_(config.field_of_view),
      applied_bloom_strength_(config.graphics.bloom_strength),
      applied_bloom_cliff_(config.graphics.bloom_cliff) {
    // An out-of-range field of view is clamped here. applied_field_of_view_ keeps the unclamped
    // figure, so follow_settings compares config with config.
    camera.write()->fov = std::clamp(fov_radians(config.field_of_view), kMinFov, kMaxFov);
    QNR_LOG_INFO(kTarget, "Field of view {}°", plain_decimal(config.field_of_view));
    // Plug-ins made before the first tick draw with the light of the start.
    auto s = sky.read();
    *light.write() = sky_light(s->orbit_sim, s->force_exposure, sky_now());
}

void State::apply_settings(const Config& next) {
    *settings.write() = next;
    // The version rises only after the new settings are stored, so a reader that sees the new
    // version finds them.
    settings_version.fetch_add(1, std::memory_order_acq_rel);
}

std::optional<Config> State::settings_since(std::uint64_t& seen) const {
    const std::uint64_t version = settings_version.load(std::memory_order_acquire);
    if (version == seen) return std::nullopt;
    // Read after the version: a change landing meanwhile moves the version
    // again and is read on the next call.
    seen = version;
    return *settings.read();
}

void State::follow_settings() {
    const auto next = settings_since(tick_settings_seen_);
    if (!next) return;
    // Each value is compared with what the config last said, not with the camera or tuning, which
    // the keys may have moved.
    if (next->field_of_view != applied_field_of_view_) {
        applied_field_of_view_ = next->field_of_view;
        auto cam = camera.write();
        cam->fov = std::clamp(fov_radians(next->field_of_view), kMinFov, kMaxFov);
        cam->update_planes();
        QNR_LOG_INFO(kTarget, "Field of view {}°", plain_decimal(next->field_of_view));
    }
    const GraphicsConfig& g = next->graphics;
    // The stored bloom values are clamped to [0, 1], while the applied_ fields keep the raw config
    // values.
    if (g.bloom_strength != applied_bloom_strength_ || g.bloom_cliff != applied_bloom_cliff_) {
        auto tuning = render_tuning.write();
        if (g.bloom_strength != applied_bloom_strength_)
            tuning->bloom_strength = std::clamp(g.bloom_strength, 0.0f, 1.0f);
        if (g.bloom_cliff != applied_bloom_cliff_)
            tuning->bloom_cliff = std::clamp(g.bloom_cliff, 0.0f, 1.0f);
        applied_bloom_strength_ = g.bloom_strength;
        applied_bloom_cliff_ = g.bloom_cliff;
    }
}

float State::terrain_height_at(float x, float z) const {
    return terrain_height(terrain, x, z);
}

void State::set_key(std::uint8_t bit, bool down) {
    // Walker calls need the ground height. The lambda reads the const terrain, so it takes no lock
    // of its own.
    auto ground = [this](float x, float z) { return terrain_height_at(x, z); };
    walker.write()->set_key(bit, down, Clock::now(), ground);
}

void State::release_walk_keys() {
    auto ground = [this](float x, float z) { return terrain_height_at(x, z); };
    walker.write()->release_keys(Clock::now(), ground);
}

void State::look(float yaw_delta, float pitch_delta) {
    auto ground = [this](float x, float z) { return terrain_height_at(x, z); };
    walker.write()->look(yaw_delta, pitch_delta, Clock::now(), ground);
}

Pose State::current_pose() const {
    auto ground = [this](float x, float z) { return terrain_height_at(x, z); };
    return walker.read()->current_pose(Clock::now(), ground);
}

void State::zoom(float delta) {
    auto cam = camera.write();
    // update_planes runs under the same write lock, so readers see the new angle and its planes
    // together.
    cam->fov = std::clamp(cam->fov + delta, kMinFov, kMaxFov);
    cam->update_planes();
}

void State::adjust_bloom_strength(bool up) {
    // The value is read under a read lock, logged, and then stored under a separate write lock.
    const float value = nudge(render_tuning.read()->bloom_strength, up);
    QNR_LOG_INFO(kTarget, "Bloom strength = {}", plain_decimal(value));
    render_tuning.write()->bloom_strength = value;
}

void State::adjust_bloom_cliff(bool up) {
    const float value = nudge(render_tuning.read()->bloom_cliff, up);
    QNR_LOG_INFO(kTarget, "Bloom cliff = {}", plain_decimal(value));
    render_tuning.write()->bloom_cliff = value;
}

void State::adjust_blur(bool up) {
    // Read-modify-write under one lock: two racing presses both count.
    auto tuning = render_tuning.write();
    tuning->blur = nudge(tuning->blur, up);
}

void State::shift_sky(std::int32_t hours) {
    // On failure, compare_exchange_weak reloads value, so the clamp is redone against whatever
    // another thread stored. For example, an offset of 3 shifted by -3 becomes 0 and logs the
    // present.
    std::int32_t value = sky_offset_hours_.load();
    std::int32_t moved;
    do {
        moved = std::clamp(value + hours, -kMaxSkyOffsetHours, kMaxSkyOffsetHours);
    } while (!sky_offset_hours_.compare_exchange_weak(value, moved));
    QNR_LOG_INFO(kTarget, "Sky shown at {}", moved == 0 ? "the present" : sky_offset_text(moved));
}

void State::sky_to_now() {
    sky_offset_hours_.store(0);
    QNR_LOG_INFO(kTarget, "Sky shown at the present");
}

void State::tick() {
    // Settings come first, so a changed field of view is on the camera before this tick sets its
    // pose.
    follow_settings();
    // The simulation follows the sky clock itself, as the server's does;
    // only what is shown of it takes the sky keys' offset.
    const orbit::WallTime now = sky_clock.now();
    const std::int32_t offset = sky_offset_hours();
    const orbit::WallTime shown = now + sky_offset_duration(offset);
    // SkySync runs before the sky is read, so the light below uses the simulation as advanced in
    // this tick.
    sky_sync.tick(now);
    SkyLight shown_light;
    {
        auto s = sky.read();
        // The light, white level and ambient come from the shown instant, while the applied count
        // and the calendar come from the unshifted simulation.
        shown_light = sky_light(s->orbit_sim, s->force_exposure, shown);
        auto st = status.write();
        st->checkpoints_applied = s->applied;
        st->white = shown_light.white;
        st->ambient = shown_light.ambient;
        // The calendar counts the days the simulation has passed through, so
        // it stays at the present and names the offset beside it. Before the
        // first checkpoint the built-in state lies years back: no clock.
        st->date_text =
            s->orbit_synced ? s->orbit_sim.date_string(now) : std::string(kCalendarWaiting);
        if (offset != 0) st->date_text += "  " + sky_offset_text(offset);
    }
    *light.write() = shown_light;
    // The light was stored after the sky and status locks were released. The pose is taken before
    // the camera lock, so the walker and camera locks are never held together here.
    const Pose pose = current_pose();
    // The walker stands on the ground; the eyes are above it (up is -y).
    // From the ground itself every ray that looks down would start on the
    // surface and pass under it.
    auto cam = camera.write();
    cam->set_pose(pose.x, pose.y - kEyeHeight, pose.z, pose.pitch, pose.yaw);
    // ground_point keeps the walker's own position, kEyeHeight below the eye.
    cam->ground_point = {pose.x, pose.y, pose.z};
}

bool sync_waiting(const StatusRecord& status) {
    // A count no higher than at session start means only earlier sessions' checkpoints are in. For
    // example, 4 applied before the session and still 4 now means the line waits.
    return status.checkpoints_applied <= status.applied_before_session ||
           status.server_sync_ms == kServerSyncUnknown;
}

}  // namespace qnr::client
