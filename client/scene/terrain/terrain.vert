#version 450
#extension GL_GOOGLE_include_directive : require
// The ground, one patch of 32 x 32 quads per draw, made from the vertex index
// alone: the draw's vertex offset names the patch (the bits from 12 up), the
// index the vertex within its level's grid, numbered row by row. The patch's
// word in the patch table gives its level and the levels its four edges fold
// onto: an edge vertex that the coarser neighbour does not have moves onto
// the nearest one it has, so both sides draw the very same edge.

#include "camera.glsl"

layout(set = 1, binding = 0) uniform usamplerBuffer heights;
// One word per patch, four to a vector (std140 pads scalar arrays).
layout(std140, set = 1, binding = 6) uniform Patches {
    uvec4 words[64];
} patches;

layout(location = 0) out vec3 world_position;
layout(location = 1) out vec3 world_normal;

const int kSide = 513;
const int kPatchQuads = 32;
const int kPatchesPerSide = 16;
const int kVertexShift = 12;

// World height of the sample at column i, row j, in the very expression the
// walker's height query uses: every step of it is exact in 32-bit floats, so
// the two agree bit for bit at every grid point.
float height_at(ivec2 at) {
    at = clamp(at, ivec2(0), ivec2(kSide - 1));
    float h = float(texelFetch(heights, at.x + kSide * at.y).r);
    return (h + 4096.0) * -0.00048828125 + 32.0;
}

// The nearest multiple of the edge's step (the patch corners always are one).
int fold(int along, int edge_level) {
    int step = 1 << edge_level;
    int rest = along & (step - 1);
    return rest * 2 < step ? along - rest : along - rest + step;
}

void main() {
    int patch_index = gl_VertexIndex >> kVertexShift;
    int local = gl_VertexIndex & ((1 << kVertexShift) - 1);
    uint word = patches.words[patch_index >> 2][patch_index & 3];
    int level = int(word & 7u);
    int quads = kPatchQuads >> level;
    ivec2 cell = ivec2(local % (quads + 1), local / (quads + 1));
    ivec2 grid = ivec2(patch_index % kPatchesPerSide, patch_index / kPatchesPerSide) * kPatchQuads +
                 cell * (1 << level);

    if (cell.x == 0) grid.y = fold(grid.y, int((word >> 3) & 7u));
    if (cell.x == quads) grid.y = fold(grid.y, int((word >> 6) & 7u));
    if (cell.y == 0) grid.x = fold(grid.x, int((word >> 9) & 7u));
    if (cell.y == quads) grid.x = fold(grid.x, int((word >> 12) & 7u));

    float y = height_at(grid);
    world_position = vec3(float(grid.x) - 256.5, y, 256.5 - float(grid.y));

    // Column i runs along +x and row j along -z; +y is down, so the upward
    // normal leans towards where the ground falls away.
    float dy_di = 0.5 * (height_at(grid + ivec2(1, 0)) - height_at(grid - ivec2(1, 0)));
    float dy_dj = 0.5 * (height_at(grid + ivec2(0, 1)) - height_at(grid - ivec2(0, 1)));
    world_normal = normalize(vec3(dy_di, -1.0, -dy_dj));

    gl_Position = camera.view_projection * vec4(world_position, 1.0);
}
