# The file conversion program: built in every configuration, benchmarks or not, by the root
# CMakeLists (the benchmark glob leaves this file out). The program lands in <build>/bench/.
# Its PNG writer is a library of its own: the host program and the editor's Save write PNG through it too.
oru_library(NAME oru_png_writer SOURCES ${CMAKE_CURRENT_LIST_DIR}/convert_file_png.cpp
  DEPS oru_imgio oru_imaging oru_icc oru_util png)
target_include_directories(oru_png_writer PUBLIC ${CMAKE_CURRENT_LIST_DIR})
add_executable(convert_file ${CMAKE_CURRENT_LIST_DIR}/convert_file.cpp)
target_include_directories(convert_file PRIVATE ${CMAKE_CURRENT_LIST_DIR})
target_compile_definitions(convert_file PRIVATE ORU_DEFAULT_RESOURCES="${PROJECT_SOURCE_DIR}/resources")
target_link_libraries(convert_file PRIVATE
  oru_plugin_varnel_filters oru_plugin_varnel_model oru_plugin_common_modules oru_filtermodule oru_filters oru_filtering oru_imgio oru_icc
  oru_imaging oru_gpu_gl2 oru_gpu oru_platform_gl oru_thread oru_filesystem oru_text oru_util oru_png_writer)
set_target_properties(convert_file PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
