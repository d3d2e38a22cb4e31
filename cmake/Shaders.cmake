# The one rule for GLSL: glslc compiles each stage with its include folders,
# spirv-val checks the module, and only a module that passed is used.
#
#   qnr_shaders(SOURCES file... [TARGET lib] [INCLUDES dir...] [DEPENDS file...])
#     Modules into the asset directory's shaders/ (NAME.spv), which the client
#     loads by name. The `shaders` target builds them all, wherever they are
#     declared: a plug-in's folder lists its own shaders beside its code.
#     With TARGET, each shader's interface also becomes a header that the
#     target's sources include as "shaders/NAME.hpp" (struct NAME with the dot
#     as an underscore, shader_interface.cmake): the bindings and inputs that
#     spirv-cross reads from the module.
#
#   qnr_embedded_shaders(TARGET lib OUT dir SOURCES file... [INCLUDES dir...])
#     Modules as lists of SPIR-V words (OUT/NAME.inc) that a source of `lib`
#     includes, for code that carries its shaders inside it; their interface
#     headers as with qnr_shaders' TARGET.
find_program(GLSLC glslc REQUIRED)
find_program(SPIRV_VAL spirv-val REQUIRED)
find_program(SPIRV_CROSS spirv-cross REQUIRED)

if(NOT TARGET shaders)
  add_custom_target(shaders ALL)
endif()

# Shared GLSL lives in one folder (the camera block, the sky, the UI output),
# beside the render library's own (the sRGB curve, which both use).
set(QNR_SHADER_INCLUDE_DIR ${CMAKE_SOURCE_DIR}/client/shaders
  ${CMAKE_SOURCE_DIR}/render/renderer/shaders)

function(_qnr_include_flags out includes)
  set(flags)
  foreach(dir IN LISTS includes)
    if(dir)
      list(APPEND flags -I ${dir})
    endif()
  endforeach()
  set(${out} ${flags} PARENT_SCOPE)
endfunction()

function(_qnr_shader_rule src spv includes depends)
  _qnr_include_flags(flags "${includes}")
  # Dependency files stay out of the asset directory, which is installed.
  get_filename_component(name ${spv} NAME)
  set(dep ${CMAKE_CURRENT_BINARY_DIR}/shader_deps/${name}.d)
  add_custom_command(
    OUTPUT ${spv}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${ARGN} ${CMAKE_CURRENT_BINARY_DIR}/shader_deps
    COMMAND ${GLSLC} --target-env=vulkan1.0 -O ${flags} -MD -MF ${dep} -MT ${spv} -o ${spv}.tmp ${src}
    COMMAND ${SPIRV_VAL} --target-env vulkan1.0 ${spv}.tmp
    COMMAND ${CMAKE_COMMAND} -E rename ${spv}.tmp ${spv}
    DEPENDS ${src} ${depends}
    DEPFILE ${dep}
    COMMENT "Compiling shader ${src}"
    VERBATIM)
endfunction()

set(QNR_SHADER_INTERFACE_DIR ${CMAKE_BINARY_DIR}/shader_interfaces)
set(QNR_SHADER_INTERFACE_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/shader_interface.cmake)

# The interface header of one shader. The optimiser strips the names that
# the C++ looks bindings up by, so the reflection reads a module compiled
# without it; the declared bindings are the same.
function(_qnr_interface_rule src header includes depends)
  _qnr_include_flags(flags "${includes}")
  get_filename_component(name ${src} NAME)
  set(work ${CMAKE_CURRENT_BINARY_DIR}/shader_interfaces/${name})
  set(dep ${work}.d)
  add_custom_command(
    OUTPUT ${header}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/shader_interfaces
      ${QNR_SHADER_INTERFACE_DIR}/shaders
    COMMAND ${GLSLC} --target-env=vulkan1.0 ${flags} -MD -MF ${dep} -MT ${header} -o ${work}.spv ${src}
    COMMAND ${SPIRV_CROSS} ${work}.spv --reflect --output ${work}.json
    COMMAND ${CMAKE_COMMAND} -DJSON=${work}.json -DOUT=${header} -DSHADER=${name}
      -P ${QNR_SHADER_INTERFACE_SCRIPT}
    DEPENDS ${src} ${depends} ${QNR_SHADER_INTERFACE_SCRIPT}
    DEPFILE ${dep}
    COMMENT "Reflecting shader ${src}"
    VERBATIM)
endfunction()
function(qnr_shaders)
  cmake_parse_arguments(ARG "" "TARGET" "SOURCES;INCLUDES;DEPENDS" ${ARGN})
  set(outputs)
  foreach(src IN LISTS ARG_SOURCES)
    get_filename_component(name ${src} NAME)
    get_filename_component(src ${src} ABSOLUTE)
    set(spv ${QNR_ASSET_DIR}/shaders/${name}.spv)
    set(includes "${QNR_SHADER_INCLUDE_DIR};${ARG_INCLUDES}")
    _qnr_shader_rule(${src} ${spv} "${includes}" "${ARG_DEPENDS}" ${QNR_ASSET_DIR}/shaders)
    list(APPEND outputs ${spv})
    if(ARG_TARGET)
      set(header ${QNR_SHADER_INTERFACE_DIR}/shaders/${name}.hpp)
      _qnr_interface_rule(${src} ${header} "${includes}" "${ARG_DEPENDS}")
      list(APPEND outputs ${header})
    endif()
  endforeach()
  # Custom-command outputs belong to a target of their own folder.
  string(MD5 key "${CMAKE_CURRENT_SOURCE_DIR}")
  string(SUBSTRING ${key} 0 8 key)
  add_custom_target(shaders_${key} DEPENDS ${outputs})
  add_dependencies(shaders shaders_${key})
  if(ARG_TARGET)
    add_dependencies(${ARG_TARGET} shaders_${key})
    target_include_directories(${ARG_TARGET} PUBLIC ${QNR_SHADER_INTERFACE_DIR})
  endif()
endfunction()

function(qnr_embedded_shaders)
  cmake_parse_arguments(ARG "" "TARGET;OUT" "SOURCES;INCLUDES" ${ARGN})
  set(outputs)
  foreach(src IN LISTS ARG_SOURCES)
    get_filename_component(name ${src} NAME)
    get_filename_component(src ${src} ABSOLUTE)
    set(spv ${ARG_OUT}/${name}.spv)
    set(words ${ARG_OUT}/${name}.inc)
    _qnr_shader_rule(${src} ${spv} "${ARG_INCLUDES}" "" ${ARG_OUT})
    _qnr_include_flags(flags "${ARG_INCLUDES}")
    # The same source again, as words, once its module has passed.
    add_custom_command(
      OUTPUT ${words}
      COMMAND ${GLSLC} --target-env=vulkan1.0 -O ${flags} -mfmt=num -o ${words} ${src}
      DEPENDS ${spv}
      VERBATIM)
    list(APPEND outputs ${words})
    set(header ${QNR_SHADER_INTERFACE_DIR}/shaders/${name}.hpp)
    _qnr_interface_rule(${src} ${header} "${ARG_INCLUDES}" "")
    list(APPEND outputs ${header})
  endforeach()
  target_sources(${ARG_TARGET} PRIVATE ${outputs})
  target_include_directories(${ARG_TARGET} PRIVATE ${ARG_OUT} PUBLIC ${QNR_SHADER_INTERFACE_DIR})
endfunction()
