/*
 * Checks the sky-light helpers through their outputs alone: the log-illuminance curve over solar
 * elevation, the zenith-angle to elevation conversion, the two-sun ambient total, the branches of
 * the exposure white level and exponent-free decimal printing. Each test calls free functions
 * directly, with no state shared between tests.
 */
#include "client/state/sky_light.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using namespace qnr::client;

TEST(SkyLight, LogIlluminanceCurve) {
    // Pairs are (elevation in degrees, expected value): the curve holds at 5.11 from 90 upward, is
    // flat at -3.19 from -18 downward, and NaN falls to that same floor.
    const std::pair<float, float> cases[] = {
        {91, 5.11f},
        {90, 5.11f},
        {85, 5.10f},
        {0, 2.88f},
        {0.25f, 2.94f},
        {-17, -3.005f},
        {-17.5f, -3.09f},
        {-18, -3.19f},
        {-40, -3.19f},
        {9.75f, 4.035f},
        {std::numeric_limits<float>::quiet_NaN(), -3.19f},
    };
    for (const auto& [elevation, value] : cases) {
        // Streaming the elevation names the failing case, since the loop otherwise reports only
        // this line.
        EXPECT_NEAR(log_illuminance(elevation), value, 1e-5f) << elevation;
    }
}

TEST(SkyLight, ElevationFromZenithAngle) {
    // Zenith angles are in radians: 0 gives 90 degrees, pi/2 gives 0 and pi gives -90.
    EXPECT_EQ(elevation_degrees(0.0), 90.0f);
    EXPECT_NEAR(elevation_degrees(std::acos(-1.0) / 2), 0.0f, 1e-5f);
    EXPECT_NEAR(elevation_degrees(std::acos(-1.0)), -90.0f, 1e-5f);
}

TEST(SkyLight, AmbientIsTheMaximumWithBothSunsAtTheZenith) {
    // Below -18 degrees only the floor of 0.002 / 179 remains.
    EXPECT_FLOAT_EQ(ambient_illuminance(0, 0, 0, 0), 0.002f / 179);
    // The arguments pair a scale with an elevation for each sun, matching the two scales passed to
    // max_ambient_illuminance; with both at 90 degrees the sum must equal that maximum within a
    // relative 1e-5.
    const float zenith = ambient_illuminance(1000, 90, 50, 90);
    EXPECT_NEAR(zenith, max_ambient_illuminance(1000, 50), zenith * 1e-5f);
    EXPECT_LT(ambient_illuminance(1000, -20, 50, -20), 1e-4f);
}

TEST(SkyLight, ExposureCurveBranches) {
    // Each input lands in a different branch; for example, 2.9 is expected to give 43 times
    // log(2.002).
    EXPECT_FLOAT_EQ(exposure_white(0.001f), 0.041666668f);
    EXPECT_FLOAT_EQ(exposure_white(2.9f), std::log(2.002f) * 43);
    EXPECT_FLOAT_EQ(exposure_white(13.36f), std::log(436.0f) * 12.2f);
    EXPECT_FLOAT_EQ(exposure_white(100.0f), std::log(9100.0f) * 12.2f);
}

TEST(SkyLight, PlainDecimalIsShortestWithoutExponent) {
    const std::pair<float, const char*> cases[] = {
        {0.5f, "0.5"},
        {3.0f, "3"},
        {0.0f, "0"},
        {0.1f, "0.1"},
        {123.456f, "123.456"},
        {1.5e-5f, "0.000015"},
        {1.2345e10f, "12345000000"},
        {-2.25f, "-2.25"},
        {1e20f, "100000000000000000000"},
        {0.0032f, "0.0032"},
    };
    // The cases cover integers without a trailing point, very small and very large magnitudes
    // written out in full, and a negative sign.
    for (const auto& [value, text] : cases) EXPECT_EQ(plain_decimal(value), text) << text;
}

}  // namespace
