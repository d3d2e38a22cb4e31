/*
 * Builds the fixed properties of the star system's four bodies, leaving position and velocity as
 * Body default-constructs them for a checkpoint to fill.
 */
#include "orbit/body.hpp"

namespace qnr::orbit {

namespace {

// Fills a default-constructed Body field by field; position and velocity are not parameters, so
// they keep their defaults.
Body make_body(const char* name, double mass, double radius, Vec3 rotation_axis,
               std::uint64_t rotation_period, float luminosity, float luminous_efficacy,
               std::uint16_t temperature) {
    Body body;
    body.name = name;
    body.mass = mass;
    body.radius = radius;
    body.rotation_axis = rotation_axis;
    body.rotation_period = rotation_period;
    body.luminosity = luminosity;
    body.luminous_efficacy = luminous_efficacy;
    body.temperature = temperature;
    return body;
}

}  // namespace

// Entries must stay in the order of kSongi to kNebutia, because queries index this array by those
// constants. The two planets pass zero luminosity and efficacy.
Bodies initial_bodies() {
    return {
        make_body("Songi", 3.82e30, 1.281111e9, {-0.0, -1.0, -0.0}, 1468800, 6.4e27f, 87.0f, 8590),
        make_body("Sarbi", 6.96e29, 2.18941e8, {0.0, -0.7071067811865475, 0.7071067811865475},
                  630701, 7.43e24f, 52.0f, 3956),
        make_body("Albedna", 5.97e24, 6.371e6, {0.0, -0.9578262852211513, -0.2873478855663454},
                  85698, 0.0f, 0.0f, 288),
        make_body("Nebutia", 3.3e23, 2.44e6, {0.0, -1.0, 0.0}, 5067032, 0.0f, 0.0f, 440),
    };
}

}  // namespace qnr::orbit
