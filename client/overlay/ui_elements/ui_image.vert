#version 450
// An atlas image: a quad over `area`, covered with the atlas rectangle
// `source` repeated in steps of `tile`, the first repetition starting at the
// tile's own position (the window frame's edges repeat a 12-pixel cell
// along a longer edge). Rectangles are fractions of the viewport.

layout(push_constant) uniform Image {
    vec4 source;  // atlas pixels: x, y, width, height
    vec4 tile;
    vec4 area;
    float opacity;
} image;

layout(location = 0) out vec2 tile_coord;  // 0..1 across one tile
layout(location = 1) flat out vec4 source;
layout(location = 2) flat out float opacity;

// A triangle strip, counter-clockwise on screen.
const vec2 corners[4] = vec2[](vec2(0, 0), vec2(0, 1), vec2(1, 0), vec2(1, 1));

void main() {
    vec2 at = image.area.xy + corners[gl_VertexIndex] * image.area.zw;
    tile_coord = (at - image.tile.xy) / max(image.tile.zw, vec2(1e-6));
    source = image.source;
    opacity = image.opacity;
    gl_Position = vec4(at * 2.0 - 1.0, 1.0, 1.0);
}
