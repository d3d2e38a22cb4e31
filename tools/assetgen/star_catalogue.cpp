#include "tools/assetgen/star_catalogue.hpp"

#include <algorithm>
#include <cmath>

#include "tools/assetgen/random.hpp"

namespace qnr::assetgen {
namespace {

constexpr double kPi = 3.141592653589793;

// One lobe of the piecewise Gaussian fit to the CIE 1931 colour matching
// functions (Wyman, Sloan and Shirley 2013).
double lobe(double nm, double mean, double below, double above) {
    double t = (nm - mean) / (nm < mean ? below : above);
    return std::exp(-0.5 * t * t);
}

double planck(double nm, double kelvin) {
    const double m = nm * 1e-9;
    const double c2 = 1.4387769e-2;  // second radiation constant, m K
    return 1.0 / (m * m * m * m * m * (std::exp(c2 / (m * kelvin)) - 1.0));
}

// B-V colour index to effective temperature (Ballesteros 2012).
double temperature_from_bv(double bv) {
    return 4600.0 * (1.0 / (0.92 * bv + 1.7) + 1.0 / (0.92 * bv + 0.62));
}

// Naked-eye stars are mostly hot A and B stars and cool K giants, with
// fewer F and G stars between them.
double draw_bv(Rng& rng) {
    double pick = rng.uniform();
    double bv;
    if (pick < 0.35) {
        bv = 0.0 + 0.18 * rng.normal();
    } else if (pick < 0.6) {
        bv = 0.5 + 0.15 * rng.normal();
    } else {
        bv = 1.1 + 0.25 * rng.normal();
    }
    return std::clamp(bv, -0.33, 2.0);
}

// The number of stars brighter than m grows by about a factor of 10^0.5 per
// magnitude, so m = limit + 2 log10(u) for uniform u.
double draw_magnitude(Rng& rng) {
    double u = std::max(rng.uniform(), 1e-12);
    return std::max(kFaintestMagnitude + 2.0 * std::log10(u), -1.46);
}

vessik::mesh::Vec3 draw_direction(Rng& rng, double magnitude) {
    // Bright stars are near neighbours, spread evenly; faint ones are
    // further away and follow the disc of the galaxy.
    double disc = 0.1 + 0.3 * std::clamp((magnitude - 2.0) / 4.5, 0.0, 1.0);
    double lon = rng.range(-kPi, kPi);
    double y;
    if (rng.uniform() < disc) {
        double lat = -0.28 * std::log(std::max(rng.uniform(), 1e-12));
        if (rng.uniform() < 0.5) lat = -lat;
        y = std::sin(std::clamp(lat, -kPi / 2, kPi / 2));
    } else {
        y = rng.range(-1.0, 1.0);  // uniform on the sphere
    }
    double r = std::sqrt(std::max(0.0, 1.0 - y * y));
    return {static_cast<float>(r * std::cos(lon)), static_cast<float>(y),
            static_cast<float>(r * std::sin(lon))};
}

}  // namespace

vessik::mesh::Vec3 blackbody_xyz(double kelvin) {
    double x = 0, y = 0, z = 0;
    for (double nm = 380; nm <= 780; nm += 2.5) {
        double p = planck(nm, kelvin);
        x += p * (1.056 * lobe(nm, 599.8, 37.9, 31.0) + 0.362 * lobe(nm, 442.0, 16.0, 26.7) -
                  0.065 * lobe(nm, 501.1, 20.4, 26.2));
        y += p * (0.821 * lobe(nm, 568.8, 46.9, 40.5) + 0.286 * lobe(nm, 530.9, 16.3, 31.1));
        z += p * (1.217 * lobe(nm, 437.0, 11.8, 36.0) + 0.681 * lobe(nm, 459.0, 26.0, 13.8));
    }
    return {static_cast<float>(x / y), 1.0f, static_cast<float>(z / y)};
}

std::vector<vessik::mesh::StarVertex> make_star_catalogue(std::uint32_t seed) {
    Rng rng(seed);
    std::vector<vessik::mesh::StarVertex> stars;
    stars.reserve(kStarCount);
    for (int i = 0; i < kStarCount; ++i) {
        double m = draw_magnitude(rng);
        double kelvin = temperature_from_bv(draw_bv(rng));
        vessik::mesh::Vec3 colour = blackbody_xyz(kelvin);
        float flux = static_cast<float>(std::pow(10.0, -0.4 * m));
        vessik::mesh::StarVertex s;
        s.pos = draw_direction(rng, m);
        s.xyz = {colour.x * flux, colour.y * flux, colour.z * flux};
        stars.push_back(s);
    }
    return stars;
}

}  // namespace qnr::assetgen
