oru_bench(NAME bench_varnel SOURCES ${CMAKE_CURRENT_LIST_DIR}/varnel_bench.cpp DEPS oru_plugin_varnel_filters)
