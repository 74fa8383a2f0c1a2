oru_bench(NAME bench_alphachannel SOURCES ${CMAKE_CURRENT_LIST_DIR}/alphachannel_bench.cpp DEPS oru_plugin_common_filtering)
