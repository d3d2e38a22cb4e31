/*
 * Computes a black body's colour in stages. Temperature gives the chromaticity x by a piecewise
 * cubic in 1/T, and x gives y by a second piecewise cubic. The chromaticity at unit luminance
 * becomes XYZ, a fixed matrix turns that into linear sRGB, and the result is divided by its
 * component sum.
 */
#include "orbit/orbitsim/light.hpp"

#include <algorithm>

namespace qnr::orbit {

std::optional<std::array<float, 3>> black_body_rgb(std::uint16_t kelvin) {
    // Outside this range the fit is not defined, so callers get no colour rather than an
    // extrapolated one.
    if (kelvin < 1667 || kelvin > 25000) return std::nullopt;

    // CIE 1931 chromaticity of the Planckian locus, cubic fit by Kim et al.
    // (f32 throughout, as the server computes it).
    const float t = static_cast<float>(kelvin);
    const float t2 = t * t;
    const float t3 = t * t * t;
    float x;
    // x uses two temperature bands, split at 4000 K, and y uses three, split at 4000 K and 2222 K.
    if (kelvin >= 4000) {
        x = 222.6347f / t + 2107037.8f / t2 - 3.025847e9f / t3 + 0.24039f;
    } else {
        x = 877.6956f / t - 234358.0f / t2 - 266123890.0f / t3 + 0.17991f;
    }
    const float x2 = x * x;
    const float x3 = x * x * x;
    float y;
    if (kelvin >= 4000) {
        y = 3.081758f * x3 - 5.873387f * x2 + 3.7511299f * x - 0.37001482f;
    } else if (kelvin >= 2222) {
        y = -0.9549476f * x3 - 1.3741859f * x2 + 2.09137f * x - 0.16748866f;
    } else {
        y = -1.1063814f * x3 - 1.3481102f * x2 + 2.1844482f * x - 0.20219684f;
    }

    // Luminance is fixed at 1 because the result is normalised anyway; the max with 1e-10 keeps y
    // = 0 from dividing by zero.
    const float big_y = 1.0f;
    const float big_x = x * big_y / std::max(y, 1e-10f);
    const float big_z = (1.0f - x - y) * big_y / std::max(y, 1e-10f);

    // XYZ to linear sRGB (IEC 61966-2-1).
    const float r = 3.2406254f * big_x - 1.537208f * big_y - 0.4986286f * big_z;
    const float g = -0.9689307f * big_x + 1.8757561f * big_y + 0.041517522f * big_z;
    const float b = 0.05571012f * big_x - 0.20402105f * big_y + 1.0569959f * big_z;

    // Dividing by the sum drops brightness and keeps only the hue, so the components add to one.
    const float sum = r + g + b;
    return std::array<float, 3>{r / sum, g / sum, b / sum};
}

}  // namespace qnr::orbit
