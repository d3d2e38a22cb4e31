#pragma once
// The camera controller that walks on the ground. Its stored pose changes only
// on key events; between them the shown pose is integrated on demand, so the
// camera moves smoothly while the record stays still.

#include <chrono>
#include <cmath>
#include <cstdint>

namespace qnr::client {

struct Pose {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float pitch = 0.0f;
    float yaw = 0.0f;
    bool operator==(const Pose&) const = default;
};

inline constexpr float kWalkSpeed = 15.0f;  // world units per second
inline constexpr float kTurnSpeed = 1.6f;   // radians per second
inline constexpr float kMaxPitch = 1.5707964f;
inline constexpr float kFullTurn = 6.2831855f;
// Where the walker may stand: on the height field (x from -256.5, z up to
// 256.5, 512 units each way), a unit inside its edge. Beyond it the ground
// is a flat plane drawn at another height than the walker would stand at.
inline constexpr float kWalkMinX = -255.5f;
inline constexpr float kWalkMaxX = 254.5f;
inline constexpr float kWalkMinZ = -254.5f;
inline constexpr float kWalkMaxZ = 255.5f;

struct Walker {
    using Clock = std::chrono::steady_clock;

    Clock::time_point last_update;
    Pose pose;
    // Held movement keys: bit 0 forward, 1 backward, 2 turn left, 3 turn right,
    // 4 strafe left, 5 strafe right, 6 tilt up, 7 tilt down.
    std::uint8_t keys = 0;

    explicit Walker(Clock::time_point now) : last_update(now) {}

    // The pose at now with the keys held since last_update, kept on the
    // terrain; the height comes from ground(x, z).
    template <class Ground>
    Pose current_pose(Clock::time_point now, const Ground& ground) const {
        const float dt = seconds_since_update(now);
        // Opposite keys cancel: index 0 (none) and 3 (both) give 0.
        static constexpr float F[4] = {0.0f, 1.0f, -1.0f, 0.0f};
        static constexpr float S[4] = {0.0f, -1.0f, 1.0f, 0.0f};
        const float forward = F[keys & 3] * dt * kWalkSpeed;
        const float side = S[(keys >> 4) & 3] * dt * kWalkSpeed;
        const float turn = F[(keys >> 2) & 3] * dt * kTurnSpeed;
        const float tilt = F[keys >> 6] * dt * kTurnSpeed;

        const float s = std::sin(pose.yaw);
        const float c = std::cos(pose.yaw);
        Pose next;
        // Each axis is held at the edge on its own, so a walk into the edge
        // at a slant slides along it instead of stopping dead.
        next.x = std::fmin(std::fmax(pose.x - forward * s + side * c, kWalkMinX), kWalkMaxX);
        next.z = std::fmin(std::fmax(pose.z + forward * c + side * s, kWalkMinZ), kWalkMaxZ);
        next.pitch = std::fmin(std::fmax(pose.pitch + tilt, -kMaxPitch), kMaxPitch);
        next.yaw = std::fmod(pose.yaw + turn, kFullTurn);
        next.y = ground(next.x, next.z);
        return next;
    }

    // Integrates up to now, then records the key.
    template <class Ground>
    void set_key(std::uint8_t bit, bool down, Clock::time_point now, const Ground& ground) {
        pose = current_pose(now, ground);
        last_update = now;
        const auto mask = static_cast<std::uint8_t>(1u << bit);
        keys =
            down ? static_cast<std::uint8_t>(keys | mask) : static_cast<std::uint8_t>(keys & ~mask);
    }

    // Integrates up to now, then lets go of every movement key.
    template <class Ground>
    void release_keys(Clock::time_point now, const Ground& ground) {
        pose = current_pose(now, ground);
        last_update = now;
        keys = 0;
    }

    // Integrates up to now, then turns and tilts by the given angles; the
    // pitch is held in range as the tilt keys hold it.
    template <class Ground>
    void look(float yaw_delta, float pitch_delta, Clock::time_point now, const Ground& ground) {
        pose = current_pose(now, ground);
        last_update = now;
        pose.pitch = std::fmin(std::fmax(pose.pitch + pitch_delta, -kMaxPitch), kMaxPitch);
        pose.yaw = std::fmod(pose.yaw + yaw_delta, kFullTurn);
    }

  private:
    float seconds_since_update(Clock::time_point now) const {
        if (now <= last_update) return 0.0f;
        const auto d = now - last_update;
        const auto whole = std::chrono::duration_cast<std::chrono::seconds>(d);
        const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(d - whole);
        return static_cast<float>(whole.count()) + static_cast<float>(nanos.count()) * 1e-9f;
    }
};

}  // namespace qnr::client
