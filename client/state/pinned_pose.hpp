#pragma once
// Where the walker stands when a test or a screenshot script pins it through
// QNR_TEST_POSE ("x,z,pitch,yaw": world units and radians). Held keys turn
// the camera at a rate that depends on how fast frames and key events
// arrive, so pictures that must come out the same every run place the camera
// directly instead. The variable is read only while QNR_SKY_TIME pins the
// sky, so a stray value can never move a player.

#include <optional>

#include "client/state/walker.hpp"
#include "common/error.hpp"

namespace qnr::client {

inline constexpr const char* kTestPoseVariable = "QNR_TEST_POSE";

// None for an unset or empty variable; an error naming the variable for
// anything but four finite numbers with the pitch inside the walker's range.
// The height is left at 0: it comes from the ground under (x, z).
Result<std::optional<Pose>> parse_test_pose(const char* value);

}  // namespace qnr::client
