#version 450
// Fills with the pushed colour; the smallest fragment shader that still
// exercises push constants and an output attachment.

layout(push_constant) uniform Colour {
    vec4 rgba;
} colour;

layout(location = 0) out vec4 out_colour;

void main() {
    out_colour = colour.rgba;
}
