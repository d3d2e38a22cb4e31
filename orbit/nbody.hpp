#pragma once
// Direct N-body integration of the bodies' translational motion.

#include "orbit/body.hpp"

namespace qnr::orbit {

// Newton's gravitational constant, m^3 kg^-1 s^-2.
inline constexpr double kGravitationalConstant = 6.67408e-11;

// One semi-implicit (symplectic) Euler step of dt seconds: every velocity is
// updated from the accelerations at the old positions, then every position
// from its new velocity. The arithmetic follows a fixed order so that any two
// machines compute the same bits; it allocates nothing.
void semi_implicit_euler_step(Bodies& bodies, double dt);

}  // namespace qnr::orbit
