#include "client/scene/camera/camera_gfx.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "client/state/pinned_pose.hpp"
#include "client/state/sky_light.hpp"
#include "render/renderer/kit/shader_interface.hpp"
#include "shaders/galaxy.frag.hpp"
#include "shaders/galaxy.vert.hpp"
#include "shaders/graybox.frag.hpp"
#include "shaders/graybox.vert.hpp"
#include "shaders/horizon.frag.hpp"
#include "shaders/horizon.vert.hpp"
#include "shaders/stars.frag.hpp"
#include "shaders/stars.vert.hpp"
#include "shaders/suns.frag.hpp"
#include "shaders/suns.vert.hpp"
#include "shaders/terrain.frag.hpp"
#include "shaders/terrain.vert.hpp"
#include "tests/client/state_fixture.hpp"

namespace qnr::client {
namespace {

using vessik::render::RenderParams;

// Set 0 of every scene pipeline is the renderer's camera set, which the
// camera plug-in fills with CameraUniforms: each scene shader that declares
// it must declare that block alike (the merge stops the build otherwise), no
// larger than the record. A new scene shader joins the list.
constexpr auto kCameraSet = vessik::render::shader_set<
    0, shaders::terrain_vert, shaders::terrain_frag, shaders::graybox_vert, shaders::graybox_frag,
    shaders::horizon_vert, shaders::horizon_frag, shaders::stars_vert, shaders::stars_frag,
    shaders::galaxy_vert, shaders::galaxy_frag, shaders::suns_vert, shaders::suns_frag>();
static_assert(kCameraSet.size() == 1 && kCameraSet["Camera"].binding == 0);
static_assert(kCameraSet["Camera"].type == VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER);
static_assert(kCameraSet["Camera"].block_size == sizeof(CameraUniforms));

// A state whose sky clock stands still, so that the light it took when it was
// made and the sky a test reads later are one instant.
std::shared_ptr<State> pinned_state(qnr::test::StateAssets& assets) {
    ::setenv("QNR_SKY_TIME", "1765627200", 1);
    ::testing::internal::CaptureStdout();
    std::shared_ptr<State> state = assets.make_state();
    ::testing::internal::GetCapturedStdout();
    ::unsetenv("QNR_SKY_TIME");
    return state;
}

class CameraGfxState : public ::testing::Test {
  protected:
    qnr::test::StateAssets assets;
    std::shared_ptr<State> state = pinned_state(assets);
};

void expect_identity(const Mat4& m, float tolerance) {
    const Mat4 id = identity_matrix();
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(m[i], id[i], tolerance) << "element " << i;
}

TEST_F(CameraGfxState, RenderParamsKeepTheTonemapperAndCarryTheSky) {
    state->camera.write()->set_pose(3.0f, -30.0f, 4.0f, 0.3f, 1.1f);
    RenderParams params{};
    params.tonemapper = 3;
    CameraUniforms uniforms;
    for (int frame = 0; frame < 3; ++frame) {
        compute_render_params(state, uniforms, params);
        EXPECT_EQ(params.tonemapper, 3);
    }
    // The shading divides by the white level: never the zero of a blank record.
    EXPECT_GT(params.white_level, 0.0f);
    EXPECT_EQ(params.white_level, uniforms.white);
    EXPECT_EQ(params.ambient, uniforms.ambient);
    EXPECT_EQ(params.bloom_strength, 0.6f);
    EXPECT_EQ(params.bloom_cliff, 0.35f);
    EXPECT_EQ(params.blur_level, 0.0f);
    expect_identity(multiply(params.inv_projection, uniforms.projection), 1e-5f);

    // Sun directions are unit vectors turned into view space, w = 0; the
    // light is zero for a sun wholly below the horizon.
    const orbit::WallTime now = state->sky_now();
    auto sky = state->sky.read();
    for (std::size_t i = 0; i < 2; ++i) {
        const auto& d = params.dlight_directions[i];
        EXPECT_NEAR(std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]), 1.0f, 1e-5f);
        EXPECT_EQ(d[3], 0.0f);
        const orbit::Vec3 local = sky->orbit_sim.local_position(i, now);
        const double len = orbit::length(local);
        const Mat4& v = uniforms.view;
        const double expected_y =
            (v[1] * local.x + v[5] * local.y + v[9] * local.z) / len;  // row 1 of view
        EXPECT_NEAR(d[1], expected_y, 1e-5);
        if (sky->orbit_sim.visible_fraction(i, now) == 0.0) {
            EXPECT_EQ(params.dlight_irradiances[i][0], 0.0f);
        }
        EXPECT_EQ(params.dlight_irradiances[i][3], 0.0f);
    }
}

// The camera draws with the light the last tick took, even when the sky's
// instant has moved since (here by the sky keys): the panel, the uniforms
// and the shading's parameters show one light, never two instants of it.
TEST(CameraGfxLight, OneTickOfLightFeedsThePanelTheUniformsAndTheShading) {
    qnr::test::StateAssets assets;
    // A pinned sky, so that the two instants are known to differ in light.
    const std::shared_ptr<State> state = pinned_state(assets);
    {
        auto sky = state->sky.read();
        const orbit::WallTime now = state->sky_now();
        ASSERT_NE(ambient(sky->orbit_sim, now),
                  ambient(sky->orbit_sim, now + sky_offset_duration(6)));
    }

    state->tick();
    state->shift_sky(6);
    RenderParams params{};
    CameraUniforms uniforms;
    compute_render_params(state, uniforms, params);
    const StatusRecord ticked = *state->status.read();
    EXPECT_EQ(params.ambient, ticked.ambient);
    EXPECT_EQ(uniforms.ambient, ticked.ambient);
    EXPECT_EQ(params.white_level, ticked.white);
    EXPECT_EQ(uniforms.white, ticked.white);

    // The next tick takes the light of the moved sky, for all three alike.
    state->tick();
    compute_render_params(state, uniforms, params);
    EXPECT_NE(params.ambient, ticked.ambient);
    EXPECT_EQ(params.ambient, state->status.read()->ambient);
    EXPECT_EQ(uniforms.ambient, params.ambient);
    EXPECT_EQ(uniforms.white, params.white_level);
}

// The update runs after the fence and the upload follows it, so the frame
// drawn next holds the uniforms computed here: lighting must invert that
// projection, not the one the GPU held before a zoom or a resize.
TEST_F(CameraGfxState, InverseIsOfTheProjectionTheFrameDrawsWith) {
    RenderParams params{};
    CameraUniforms uniforms;
    const Mat4 old_projection = projection(kInitialFov, 800, 600);
    state->zoom(0.5f);
    compute_render_params(state, uniforms, params);
    EXPECT_NE(uniforms.projection, old_projection);
    expect_identity(multiply(params.inv_projection, uniforms.projection), 1e-5f);

    CameraView(state).store_size(1920, 1080);
    compute_render_params(state, uniforms, params);
    EXPECT_FLOAT_EQ(uniforms.projection[5], uniforms.projection[0] * 1.7777778f);
    expect_identity(multiply(params.inv_projection, uniforms.projection), 1e-5f);
}

TEST_F(CameraGfxState, ResizeCarriesTheNewSizeIntoTheUniforms) {
    CameraView(state).store_size(1920, 1080);
    const CameraUniforms u = camera_uniforms(state, CameraView(state).light());
    EXPECT_EQ(u.width, 1920u);
    EXPECT_EQ(u.height, 1080u);
    EXPECT_FLOAT_EQ(u.projection[5], u.projection[0] * 1.7777778f);
    EXPECT_FLOAT_EQ(u.projection[5], 3.0792014f);
    EXPECT_EQ(state->camera.read()->width, 1920u);
    EXPECT_EQ(u.view_projection, multiply(u.projection, u.view));
    EXPECT_EQ(u.position[3], 1.0f);
}

// The walker keeps moving between the tick that set the view and the frame
// that uploads it: the position must be the view's own, not a later one.
TEST_F(CameraGfxState, PositionAndViewAreOneInstantOfAWalk) {
    state->set_key(0, true);  // forward, held
    state->set_key(2, true);  // and turning
    state->tick();
    RenderParams params{};
    CameraUniforms u;
    compute_render_params(state, u, params);
    const Mat4 eye = state->camera.read()->inverse_view;
    EXPECT_EQ(u.view, state->camera.read()->view);
    EXPECT_FLOAT_EQ(u.position[0], eye[12]);
    EXPECT_FLOAT_EQ(u.position[1] - State::kEyeHeight, eye[13]);
    EXPECT_FLOAT_EQ(u.position[2], eye[14]);
}

TEST(SkyClock, PinnedOnlyByWholeSeconds) {
    EXPECT_FALSE(parse_sky_time(nullptr).value().has_value());
    EXPECT_FALSE(parse_sky_time("").value().has_value());
    auto pinned = parse_sky_time("1765627200");
    ASSERT_TRUE(pinned.has_value());
    EXPECT_EQ(std::chrono::duration_cast<std::chrono::seconds>(pinned->value().time_since_epoch())
                  .count(),
              1765627200);
    EXPECT_EQ(SkyClock{*pinned}.now(), SkyClock{*pinned}.now());
    for (const char* bad : {"noon", "12.5", "99999999999999999999", " 5", "5s"}) {
        auto parsed = parse_sky_time(bad);
        ASSERT_FALSE(parsed.has_value()) << bad;
        EXPECT_NE(parsed.error().message().find("QNR_SKY_TIME"), std::string::npos);
    }
}

TEST(TestPose, FourFiniteNumbersWithThePitchInRange) {
    EXPECT_FALSE(parse_test_pose(nullptr).value().has_value());
    EXPECT_FALSE(parse_test_pose("").value().has_value());
    auto pose = parse_test_pose("12.5,-40,0.25,7");
    ASSERT_TRUE(pose.has_value());
    ASSERT_TRUE(pose->has_value());
    EXPECT_EQ((**pose).x, 12.5f);
    EXPECT_EQ((**pose).z, -40.0f);
    EXPECT_EQ((**pose).pitch, 0.25f);
    // Kept within one turn, as the walker keeps its yaw.
    EXPECT_FLOAT_EQ((**pose).yaw, 7.0f - kFullTurn);
    for (const char* bad : {"1,2,3", "1,2,0.1,4,5", "1,,0.1,4", "1,2,0.1,4,", "a,2,0.1,4",
                            "1,2,nan,4", "1,2,0.1,inf", "1,2,1.6,0", "1 ,2,0.1,4"}) {
        auto parsed = parse_test_pose(bad);
        ASSERT_FALSE(parsed.has_value()) << bad;
        EXPECT_NE(parsed.error().message().find("QNR_TEST_POSE"), std::string::npos) << bad;
    }
}

}  // namespace
}  // namespace qnr::client
