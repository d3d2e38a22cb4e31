#ifndef SRGB_GLSL
#define SRGB_GLSL
// The sRGB transfer curve, for surfaces that do not encode by themselves
// (the post pass, and the UI drawn into the swapchain image after it).

vec3 srgb_encode(vec3 c) {
    bvec3 low = lessThanEqual(c, vec3(0.0031308));
    vec3 high = 1.055 * pow(max(c, vec3(0.0031308)), vec3(1.0 / 2.4)) - 0.055;
    return mix(high, 12.92 * c, low);
}

vec3 srgb_decode(vec3 c) {
    bvec3 low = lessThan(c, vec3(0.04045));
    vec3 high = pow((max(c, vec3(0.04045)) + 0.055) / 1.055, vec3(2.4));
    return mix(high, c / 12.92, low);
}
#endif
