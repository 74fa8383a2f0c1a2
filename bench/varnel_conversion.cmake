oru_bench(NAME bench_varnel_conversion SOURCES ${CMAKE_CURRENT_LIST_DIR}/varnel_conversion_bench.cpp
  DEPS oru_plugin_varnel_filters oru_plugin_varnel_model oru_plugin_common_modules oru_filtermodule oru_filters oru_filtering oru_imaging oru_imgio oru_filesystem)
target_compile_definitions(bench_varnel_conversion PRIVATE ORU_BENCH_DIR="${CMAKE_CURRENT_LIST_DIR}"
  ORU_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
