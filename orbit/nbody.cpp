#include "orbit/nbody.hpp"

#include <cmath>

namespace qnr::orbit {

void semi_implicit_euler_step(Bodies& bodies, double dt) {
    constexpr std::size_t n = kBodyCount;
    Vec3 p[n];
    double gm[n];
    for (std::size_t i = 0; i < n; ++i) {
        p[i] = bodies[i].position;
        gm[i] = kGravitationalConstant * bodies[i].mass;
    }

    // p_j - p_i is exactly the negation of p_i - p_j in IEEE arithmetic, so the
    // cubed distance of a pair is the same bits either way round: compute it once.
    double r3[n][n];
    for (std::size_t i = 0; i < n; ++i) {
        for (std::size_t j = i + 1; j < n; ++j) {
            double r = length(p[j] - p[i]);
            r3[i][j] = r * r * r;
            r3[j][i] = r3[i][j];
        }
    }

    for (std::size_t i = 0; i < n; ++i) {
        Vec3 a;
        for (std::size_t j = 0; j < n; ++j) {
            if (j == i) continue;
            a = a + gm[j] * (p[j] - p[i]) / r3[i][j];
        }
        bodies[i].velocity = bodies[i].velocity + a * dt;
    }
    for (std::size_t i = 0; i < n; ++i) {
        bodies[i].position = bodies[i].position + bodies[i].velocity * dt;
    }
}

}  // namespace qnr::orbit
