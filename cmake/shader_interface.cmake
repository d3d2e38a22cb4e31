# Turns spirv-cross's JSON reflection of one shader into a C++ header: the
# descriptor bindings it declares and the inputs of its stage, so that the C++
# that binds the shader takes its layout from the shader instead of restating
# it.
#
#   cmake -DJSON=file.json -DOUT=file.hpp -DSHADER=name.stage -P shader_interface.cmake

file(READ ${JSON} json)

string(REPLACE "." "_" ident ${SHADER})
string(REGEX REPLACE "^.*\\." "" stage ${SHADER})
if(stage STREQUAL "vert")
  set(stage_bit VK_SHADER_STAGE_VERTEX_BIT)
elseif(stage STREQUAL "frag")
  set(stage_bit VK_SHADER_STAGE_FRAGMENT_BIT)
else()
  message(FATAL_ERROR "${SHADER}: no Vulkan stage for the extension '${stage}'")
endif()

# spirv-cross's lists of resources and the descriptor type of each; an
# image of a buffer (samplerBuffer, imageBuffer) is the texel buffer of the
# same side.
set(type_ubos UNIFORM_BUFFER)
set(type_ssbos STORAGE_BUFFER)
set(type_textures COMBINED_IMAGE_SAMPLER)
set(texel_textures UNIFORM_TEXEL_BUFFER)
set(type_separate_images SAMPLED_IMAGE)
set(texel_separate_images UNIFORM_TEXEL_BUFFER)
set(type_separate_samplers SAMPLER)
set(type_images STORAGE_IMAGE)
set(texel_images STORAGE_TEXEL_BUFFER)
set(type_subpass_inputs INPUT_ATTACHMENT)

set(bindings "")
set(binding_count 0)
foreach(list ubos ssbos textures separate_images separate_samplers images subpass_inputs)
  string(JSON n ERROR_VARIABLE missing LENGTH "${json}" ${list})
  if(missing)
    continue()
  endif()
  math(EXPR last "${n} - 1")
  foreach(i RANGE ${last})
    string(JSON name GET "${json}" ${list} ${i} name)
    string(JSON set GET "${json}" ${list} ${i} set)
    string(JSON binding GET "${json}" ${list} ${i} binding)
    string(JSON type GET "${json}" ${list} ${i} type)
    set(count 1)
    string(JSON dims ERROR_VARIABLE scalar LENGTH "${json}" ${list} ${i} array)
    if(NOT scalar)
      string(JSON count GET "${json}" ${list} ${i} array 0)
    endif()
    set(size 0)
    string(JSON block_size ERROR_VARIABLE unsized GET "${json}" ${list} ${i} block_size)
    if(NOT unsized)
      set(size ${block_size})
    endif()
    set(vk_type VK_DESCRIPTOR_TYPE_${type_${list}})
    if(type MATCHES "Buffer$" AND DEFINED texel_${list})
      set(vk_type VK_DESCRIPTOR_TYPE_${texel_${list}})
    endif()
    string(APPEND bindings "        {\"${name}\", ${set}, ${binding}, ${vk_type}, ${count}, ${size}},\n")
    math(EXPR binding_count "${binding_count} + 1")
  endforeach()
endforeach()

# Stage inputs, by location: for a vertex shader these are its attributes.
set(inputs "")
set(input_count 0)
string(JSON n ERROR_VARIABLE missing LENGTH "${json}" inputs)
if(NOT missing)
  math(EXPR last "${n} - 1")
  foreach(i RANGE ${last})
    string(JSON name GET "${json}" inputs ${i} name)
    string(JSON type GET "${json}" inputs ${i} type)
    string(JSON location GET "${json}" inputs ${i} location)
    string(APPEND inputs "        {\"${name}\", ${location}, \"${type}\"},\n")
    math(EXPR input_count "${input_count} + 1")
  endforeach()
endif()

file(CONFIGURE OUTPUT ${OUT} @ONLY CONTENT
"#pragma once
// Made by the build from ${SHADER}'s reflection; edit the shader instead.

#include \"render/renderer/kit/shader_interface.hpp\"

namespace qnr::shaders {

struct ${ident} {
    static constexpr std::string_view kName = \"${SHADER}\";
    static constexpr VkShaderStageFlags kStage = ${stage_bit};
    static constexpr std::array<vessik::render::ShaderBinding, ${binding_count}> kBindings{{
${bindings}    }};
    static constexpr std::array<vessik::render::ShaderInput, ${input_count}> kInputs{{
${inputs}    }};
};

}  // namespace qnr::shaders
")
