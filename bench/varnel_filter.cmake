oru_bench(NAME bench_varnel_filter SOURCES ${CMAKE_CURRENT_LIST_DIR}/varnel_filter_bench.cpp
  DEPS oru_plugin_varnel_filters oru_filtering oru_imaging)
