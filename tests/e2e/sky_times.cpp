// Finds, within the hour to come, the instants the sky screenshots pin the
// client's sky clock to: the dominant sun high, the dominant sun low over the
// horizon, and the darkest night. The simulation is the development server's
// (its saved state, caught up to now the way the server does), so the
// client, fed the server's checkpoints, shows the same sky.
//
// With --from SECONDS the simulation starts from the built-in checkpoint
// and is caught up to that instant instead, as a server whose clock is pinned
// there keeps it; the golden images pick their instants this way, and a
// fourth line, "both", gives an instant of the coming weeks with both suns
// up and close together, the camera facing the point between them.
//
// Prints one line per instant: label, Unix seconds, the camera yaw and pitch
// (radians) that look towards the dominant sun (at night towards the galaxy's
// band, on the side of its centre), both suns' elevations in degrees, and the
// ambient level.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string_view>

#include "client/scene/stars/stars_gfx.hpp"
#include "client/state/state.hpp"
#include "orbit/orbitsim/orbit_sim.hpp"
#include "server/sim_store.hpp"

namespace {

using qnr::orbit::OrbitSim;
using qnr::orbit::WallTime;

struct Sample {
    WallTime at;
    double elevation[2];
    float ambient;
    std::size_t dominant;
};

Sample sample(const OrbitSim& sim, WallTime at) {
    Sample s{at, {}, qnr::client::ambient(sim, at), 0};
    double weight[2];
    for (std::size_t i = 0; i < 2; ++i) {
        s.elevation[i] = 90.0 - sim.zenith_angle(i, at) * 180.0 / M_PI;
        weight[i] = sim.illuminance(i) * std::max(0.0, std::sin(s.elevation[i] * M_PI / 180.0));
    }
    s.dominant = weight[1] > weight[0] ? 1 : 0;
    return s;
}

// A point of the galactic plane about 30 degrees up, towards its centre
// (+x of the galaxy's frame) where there is one.
void face_band(const OrbitSim& sim, WallTime at, double& yaw, double& pitch) {
    const qnr::client::StarsUniforms u = qnr::client::stars_uniforms(sim, at);
    const qnr::client::Mat4& m = u.sky_rotation;
    double best = 1e9;
    for (int k = 0; k < 360; ++k) {
        const double a = k * M_PI / 180.0;
        const double g[3] = {std::cos(a), 0.0, std::sin(a)};
        double w[3];
        for (int r = 0; r < 3; ++r) w[r] = m[r] * g[0] + m[4 + r] * g[1] + m[8 + r] * g[2];
        const double elevation = std::asin(-w[1]);
        const double score = std::fabs(elevation - 0.5) + (g[0] < 0.0 ? 1.0 : 0.0);
        if (score < best) {
            best = score;
            yaw = std::atan2(-w[0], w[2]);
            pitch = std::clamp(elevation, 0.0, 1.2);
        }
    }
}

void print(const char* label, const OrbitSim& sim, const Sample& s, bool face_sun,
           double pitch_below_sun) {
    double yaw = 0.0, pitch = 0.5;
    if (!face_sun) face_band(sim, s.at, yaw, pitch);
    if (face_sun) {
        const qnr::orbit::Vec3 p = sim.local_position(s.dominant, s.at);
        const double len = qnr::orbit::length(p);
        // forward = (-sin yaw cos pitch, -sin pitch, cos yaw cos pitch)
        yaw = std::atan2(-p.x / len, p.z / len);
        pitch = std::max(0.0, std::asin(-p.y / len) - pitch_below_sun);
    }
    const auto seconds =
        std::chrono::duration_cast<std::chrono::seconds>(s.at.time_since_epoch()).count();
    std::printf("%s %lld %.4f %.4f %.2f %.2f %.6g\n", label, static_cast<long long>(seconds), yaw,
                pitch, s.elevation[0], s.elevation[1], static_cast<double>(s.ambient));
}

}  // namespace

// Both suns well above the horizon and as close together as the hour
// offers; the camera faces the middle of the pair.
void print_both(OrbitSim sim, WallTime from) {
    double best = 1e9;
    Sample at{};
    qnr::orbit::Vec3 mid{};
    // The suns' separation changes with the seasons, not within an hour:
    // an hour of each of the coming weeks is searched.
    for (int s = 30; s <= 40 * 86400; s += s % 86400 < 3600 ? 30 : 86400 - 3600) {
        const WallTime t = from + std::chrono::seconds(s);
        if (s % 86400 == 30) sim.catch_up(t);
        const Sample x = sample(sim, t);
        if (x.elevation[0] < 8.0 || x.elevation[1] < 8.0) continue;
        qnr::orbit::Vec3 d[2];
        for (std::size_t i = 0; i < 2; ++i) {
            const qnr::orbit::Vec3 p = sim.local_position(i, t);
            const double len = qnr::orbit::length(p);
            d[i] = {p.x / len, p.y / len, p.z / len};
        }
        const double apart =
            std::acos(std::clamp(d[0].x * d[1].x + d[0].y * d[1].y + d[0].z * d[1].z, -1.0, 1.0));
        if (apart < best) {
            best = apart;
            at = x;
            mid = {d[0].x + d[1].x, d[0].y + d[1].y, d[0].z + d[1].z};
        }
    }
    // A camera sees about 90 degrees across and 60 up.
    if (best > 1.2) return;
    const double len = qnr::orbit::length(mid);
    const double yaw = std::atan2(-mid.x / len, mid.z / len);
    const double pitch = std::max(0.0, std::asin(-mid.y / len));
    const Sample& s = at;
    const auto seconds =
        std::chrono::duration_cast<std::chrono::seconds>(at.at.time_since_epoch()).count();
    std::printf("both %lld %.4f %.4f %.2f %.2f %.6g\n", static_cast<long long>(seconds), yaw, pitch,
                s.elevation[0], s.elevation[1], static_cast<double>(s.ambient));
}

int main(int argc, char** argv) {
    OrbitSim sim = OrbitSim::with_default_checkpoint();
    std::optional<WallTime> from;
    if (argc > 2 && std::string_view(argv[1]) == "--from") {
        auto pinned = qnr::orbit::parse_pinned_time(argv[2], "--from");
        if (!pinned || !*pinned) {
            std::fprintf(stderr, "%s\n",
                         pinned ? "--from needs seconds" : pinned.error().chained().c_str());
            return 1;
        }
        from = *pinned;
    } else if (argc > 1) {
        auto saved = qnr::server::load_state(argv[1]);
        if (!saved) {
            std::fprintf(stderr, "%s\n", saved.error().chained().c_str());
            return 1;
        }
        if (*saved) {
            if (auto applied = sim.apply_checkpoint(**saved); !applied) return 1;
        }
    }
    const WallTime now = from ? *from : std::chrono::system_clock::now();
    sim.catch_up(now);

    Sample high{}, low{}, night{};
    bool have_low = false;
    high.elevation[0] = high.elevation[1] = -1000;
    night.ambient = 1e30f;
    // One day of the planet lasts under an hour of wall time.
    for (int s = 30; s <= 3600; s += 10) {
        const Sample x = sample(sim, now + std::chrono::seconds(s));
        if (x.elevation[x.dominant] > high.elevation[high.dominant]) high = x;
        if (x.ambient < night.ambient) night = x;
        const double e = x.elevation[x.dominant];
        if (e > 2.0 && e < 7.0 &&
            (!have_low || std::fabs(e - 4.0) < std::fabs(low.elevation[low.dominant] - 4.0))) {
            low = x;
            have_low = true;
        }
    }
    print("high", sim, high, true, 0.2);
    if (have_low) print("low", sim, low, true, 0.0);
    print("night", sim, night, false, 0.0);
    if (from) print_both(sim, now);
    return 0;
}
