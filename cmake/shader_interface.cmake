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

# The descriptor type of a resource by spirv-cross's list and GLSL type.
function(descriptor_type out list type)
  if(list STREQUAL "ubos")
    set(t UNIFORM_BUFFER)
  elseif(list STREQUAL "ssbos")
    set(t STORAGE_BUFFER)
  elseif(list STREQUAL "textures")
    if(type MATCHES "Buffer$")
      set(t UNIFORM_TEXEL_BUFFER)
    else()
      set(t COMBINED_IMAGE_SAMPLER)
    endif()
  elseif(list STREQUAL "separate_images")
    if(type MATCHES "Buffer$")
      set(t UNIFORM_TEXEL_BUFFER)
    else()
      set(t SAMPLED_IMAGE)
    endif()
  elseif(list STREQUAL "separate_samplers")
    set(t SAMPLER)
  elseif(list STREQUAL "images")
    if(type MATCHES "Buffer$")
      set(t STORAGE_TEXEL_BUFFER)
    else()
      set(t STORAGE_IMAGE)
    endif()
  elseif(list STREQUAL "subpass_inputs")
    set(t INPUT_ATTACHMENT)
  endif()
  set(${out} VK_DESCRIPTOR_TYPE_${t} PARENT_SCOPE)
endfunction()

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
    descriptor_type(vk_type ${list} ${type})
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
