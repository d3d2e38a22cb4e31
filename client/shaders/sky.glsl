#ifndef SKY_GLSL
#define SKY_GLSL
// What the sky shaders share: directions at infinity and the exposure.

#include "camera.glsl"

// A direction drawn at the far plane: only the camera's rotation applies,
// and the depth lands just in front of the cleared far value under either
// depth convention, so anything opaque hides it.
vec4 at_infinity(vec3 direction) {
    vec4 clip = camera.view_projection * vec4(direction, 0.0);
    return vec4(clip.xy, clip.w * 0.9999999, clip.w);
}

// CIE 1931 XYZ to linear sRGB (D65).
vec3 xyz_to_linear_srgb(vec3 xyz) {
    const mat3 m = mat3(3.2404542, -0.9692660, 0.0556434,   // column 0
                        -1.5371385, 1.8760108, -0.2040259,  // column 1
                        -0.4985314, 0.0415560, 1.0572252);  // column 2
    return max(m * xyz, vec3(0.0));
}
#endif
