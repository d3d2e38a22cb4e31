#pragma once
// The one object the input, network and graphics threads share. Records sit
// behind reader-writer locks; the UI model locks itself; the two flags are
// plain atomics. Lock order where two are held at once: sky before status.

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "client/chat.hpp"
#include "client/config/config.hpp"
#include "client/data/terrain.hpp"
#include "client/network/network_state_access.hpp"
#include "client/network/packet_sender.hpp"
#include "client/state/camera.hpp"
#include "client/state/sky_clock.hpp"
#include "client/state/sky_light.hpp"
#include "client/state/sky_sync.hpp"
#include "client/state/walker.hpp"
#include "client/ui/ui.hpp"
#include "common/error.hpp"
#include "common/rw_lock.hpp"
#include "net/remote/keys.hpp"
#include "orbit/orbitsim/orbit_sim.hpp"

namespace qnr::client {

// Tuned by the function keys; each stays in [0, 1].
struct RenderTuning {
    float bloom_strength = 0.6f;
    float bloom_cliff = 0.35f;
    float blur = 0.0f;
};

// The calendar line before the first checkpoint: the built-in state lies
// years behind the present, and its clock would be nonsense.
inline constexpr std::string_view kCalendarWaiting = "waiting for the server";

// What the statistics overlay shows (the state's status record; named apart
// from qnr::Status, the result type).
struct StatusRecord {
    std::string date_text;
    float white = 0.0f;
    float ambient = 0.0f;
    // Width of the network clock-sync window; kServerSyncUnknown until both
    // bounds are known.
    std::int32_t server_sync_ms = kServerSyncUnknown;
    // The server stopped answering; set until a new handshake succeeds.
    bool server_lost = false;
    // The sky's count of applied checkpoints, and what it was when the
    // current session began: the clock is only in sync once a checkpoint of
    // this session is in.
    std::uint64_t checkpoints_applied = 0;
    std::uint64_t applied_before_session = 0;
};

// Whether the panel's sync line waits: no checkpoint of the current session
// applied yet, or no sync width yet.
bool sync_waiting(const StatusRecord& status);

class State {
  public:
    using Clock = std::chrono::steady_clock;

    // Loads the UI fonts ("Unable to create a new UI") and the terrain
    // ("Failed to create a new terrain"), starts the sky from the built-in
    // checkpoint and prints "Max ambient is ..." on standard output. The sky
    // clock is pinned when QNR_SKY_TIME is set (tests and screenshots), and
    // with it the walker's pose when QNR_TEST_POSE is set too.
    static Result<std::shared_ptr<State>> create(const Config& config);

    State(const State&) = delete;
    State& operator=(const State&) = delete;

    // Input operations; each holds its lock for its own duration only.
    void set_key(std::uint8_t bit, bool down);
    void release_walk_keys();
    // Mouse look: radians of turn (positive: left) and tilt (positive: up).
    void look(float yaw_delta, float pitch_delta);
    void zoom(float delta);
    void adjust_bloom_strength(bool up);
    void adjust_bloom_cliff(bool up);
    void adjust_blur(bool up);

    // A player changed settings while the game runs (the menu): stores them
    // and raises settings_version, which every consumer compares with the
    // version it last applied once per frame or tick, so that a frame pays
    // nothing while they stay as they are.
    void apply_settings(const Config& next);
    // The settings when their version moved past `seen` (which then takes
    // the version they belong to); none otherwise.
    std::optional<Config> settings_since(std::uint64_t& seen) const;

    // Once per input-loop iteration: advances a synchronised sky (a long way
    // only on a copy, see SkySync), refreshes the status values, and moves
    // the camera to the walker's pose.
    void tick();

    // The screenshot key asks; the renderer takes the request after a frame
    // and saves that frame. Presses between two frames make one picture.
    void request_screenshot() { screenshot_requests_.fetch_add(1); }
    bool take_screenshot_request() { return screenshot_requests_.exchange(0) != 0; }

    // The sky keys: the drawn sky moves by hours of the planet's day, or
    // back to the present. Only the instant the sky is asked for moves; the
    // simulation stays in step with the server.
    void shift_sky(std::int32_t hours);
    void sky_to_now();
    std::int32_t sky_offset_hours() const { return sky_offset_hours_.load(); }

    // The pose the camera should show now; the walker record is unchanged.
    Pose current_pose() const;
    // How far above the walker's ground position the camera looks from.
    static constexpr float kEyeHeight = 1.7f;
    float terrain_height_at(float x, float z) const;
    // The instant every sky query of this client is made for: the sky clock
    // moved by the sky keys' offset.
    orbit::WallTime sky_now() const {
        return sky_clock.now() + sky_offset_duration(sky_offset_hours());
    }

    const Clock::time_point started_at;
    const SkyClock sky_clock;
    std::atomic<bool> shutdown{false};
    const std::shared_ptr<vessik::net::RandomSource> random;
    const std::unique_ptr<PacketSender> packet_sender;
    std::atomic<bool> resized{false};
    RwLock<Walker> walker;
    RwLock<Camera> camera;
    RwLock<Sky> sky;
    // Counted by the graphics thread after each present.
    std::atomic<std::uint64_t> frames_presented{0};
    // Checkpoints go into the sky through it.
    SkySync sky_sync;
    const TerrainHeights terrain;
    RwLock<RenderTuning> render_tuning;
    ui::Ui ui;
    RwLock<StatusRecord> status;
    // The suns' light, the ambient and the exposure at the instant the last
    // tick showed, taken once so that everything drawn from it agrees.
    RwLock<SkyLight> light;
    RwLock<Chat> chat;
    // Raised by the resolution-scale key; the renderer switches on each rise.
    std::atomic<std::uint32_t> render_scale_toggles{0};
    // The settings a player may change while the game runs, seeded from the
    // loaded configuration; apply_settings replaces them.
    RwLock<Config> settings;
    std::atomic<std::uint64_t> settings_version{0};

  private:
    // The tick's part of apply_settings: the field of view and the bloom,
    // each only when it changed, so that F3/F4 and F9-F12 keep their session
    // values while the player changes something else.
    void follow_settings();

    std::atomic<std::uint64_t> screenshot_requests_{0};
    // What follow_settings last applied (input thread only).
    std::uint64_t tick_settings_seen_ = 0;
    float applied_field_of_view_;
    float applied_bloom_strength_;
    float applied_bloom_cliff_;
    std::atomic<std::int32_t> sky_offset_hours_{0};

    State(const Config& config, ui::UiFonts fonts, std::unique_ptr<PacketSender> sender,
          orbit::OrbitSim sim, TerrainHeights terrain, SkyClock sky_clock);
};

}  // namespace qnr::client
