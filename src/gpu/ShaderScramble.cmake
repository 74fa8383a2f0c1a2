# Shipped shader files are scrambled at build time into the build's resource folder, with the same
# code the program reads them with: resources/shaders/filters/x.glsl becomes
# ${CMAKE_BINARY_DIR}/resources/filters/<hash of "x.glsl">, found as "filters/x" with the resource
# folder on the renderer's search paths.
add_executable(oru_shader_scramble ${CMAKE_CURRENT_LIST_DIR}/gl2/scramble/ShaderScrambleTool.cpp
                                   ${CMAKE_CURRENT_LIST_DIR}/gl2/ShaderScramble.cpp)
target_include_directories(oru_shader_scramble PRIVATE ${PROJECT_SOURCE_DIR}/src)

set(ORU_SHADER_SOURCE_DIR ${PROJECT_SOURCE_DIR}/resources/shaders)
set(ORU_SHADER_OUTPUT_DIR ${CMAKE_BINARY_DIR}/resources)
file(GLOB_RECURSE ORU_SHIPPED_SHADERS CONFIGURE_DEPENDS ${ORU_SHADER_SOURCE_DIR}/*.glsl)
set(ORU_SHADER_STAMP ${CMAKE_BINARY_DIR}/resources/shaders.stamp)
add_custom_command(OUTPUT ${ORU_SHADER_STAMP}
  COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=0
          $<TARGET_FILE:oru_shader_scramble> ${ORU_SHADER_SOURCE_DIR} ${ORU_SHADER_OUTPUT_DIR} ${ORU_SHADER_STAMP}
  DEPENDS oru_shader_scramble ${ORU_SHIPPED_SHADERS}
  COMMENT "Scrambling shipped shader files"
  VERBATIM)
add_custom_target(oru_shaders ALL DEPENDS ${ORU_SHADER_STAMP})
