/*
 * Parses the pinned-pose variable: four comma-separated numbers read with std::from_chars, each
 * required finite, the pitch checked against kMaxPitch and the yaw reduced by fmod.
 */
#include "client/state/pinned_pose.hpp"

#include <charconv>
#include <cmath>
#include <cstring>
#include <string>

namespace qnr::client {

Result<std::optional<Pose>> parse_test_pose(const char* value) {
    if (value == nullptr || *value == '\0') return std::nullopt;
    auto invalid = [value](const char* why) {
        return fail(std::string("Invalid ") + kTestPoseVariable + " \"" + value + "\": " + why);
    };
    float parts[4];
    const char* p = value;
    const char* end = value + std::strlen(value);
    for (int i = 0; i < 4; ++i) {
        if (i > 0) {
            if (p == end || *p != ',') return invalid("expected x,z,pitch,yaw");
            ++p;
        }
        // from_chars skips no whitespace and takes no leading '+', so " 1,2,0,0" fails; it does
        // accept inf and nan, which the isfinite test then rejects.
        const auto [next, ec] = std::from_chars(p, end, parts[i]);
        if (ec != std::errc{} || !std::isfinite(parts[i])) {
            return invalid("expected x,z,pitch,yaw as four finite numbers");
        }
        p = next;
    }
    // Trailing text, as in "1,2,0,0,", is refused.
    if (p != end) return invalid("expected x,z,pitch,yaw");
    if (std::fabs(parts[2]) > kMaxPitch) return invalid("the pitch lies outside [-pi/2, pi/2]");
    Pose pose;
    pose.x = parts[0];
    pose.z = parts[1];
    pose.pitch = parts[2];
    // fmod keeps the sign of the yaw, so a negative yaw stays negative, with a magnitude below
    // kFullTurn.
    pose.yaw = std::fmod(parts[3], kFullTurn);
    return pose;
}

}  // namespace qnr::client
