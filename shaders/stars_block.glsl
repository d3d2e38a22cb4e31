// The stars' own uniform block (StarsUniforms on the CPU side): the sky's
// turn, and the two suns, which the atmosphere glows around.
layout(std140, set = 1, binding = 0) uniform Stars {
    mat4 sky_rotation;
    mat4 offset_sky_rotation;
    // xyz: unit direction in the world frame (-y up).
    vec4 sun_direction[2];
    // rgb: the sun's light at the observer, zero once it has set; a: the
    // luminance of that light with the whole disc up, set or not.
    vec4 sun_light[2];
} stars;
