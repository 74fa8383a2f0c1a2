oru_bench(NAME bench_filtering_shader SOURCES ${CMAKE_CURRENT_LIST_DIR}/filtering_shader_bench.cpp
  DEPS oru_filtering oru_imaging oru_gpu_gl2 oru_gpu oru_platform_gl)
target_compile_definitions(bench_filtering_shader PRIVATE ORU_SOURCE_RESOURCES="${PROJECT_SOURCE_DIR}/resources")
