#pragma once
// Fixed rotations and the shortest-arc rotation used to place Albedna's spin
// axis, the observer and the galaxy.

#include <optional>

#include "orbit/orbitsim/linalg.hpp"

namespace qnr::orbit {

// The pole that the unrotated body frame spins about.
inline constexpr Vec3 kReferencePole{0.0, -1.0, 0.0};

// qx(-90 deg) and qy(+90 deg): together the axis permutation from the body
// frame at latitude and longitude zero to the observer's local frame.
inline constexpr Quat kAxisSwapX{-0.7071067811865475, -0.0, -0.0, 0.7071067811865476};
inline constexpr Quat kAxisSwapY{0.0, 0.7071067811865475, 0.0, 0.7071067811865476};

// The galaxy's fixed orientation: about 46.8 deg about (0.798, 0.596, 0.093).
Quat galaxy_orientation();

// The shortest rotation taking unit vector u to unit vector v; none when they
// are opposite (the axis of a half turn is then arbitrary).
std::optional<Quat> rotation_between(Vec3 u, Vec3 v);

}  // namespace qnr::orbit
