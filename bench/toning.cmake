oru_bench(NAME bench_toning SOURCES ${CMAKE_CURRENT_LIST_DIR}/toning_bench.cpp DEPS oru_plugin_varnel_filters oru_filters oru_filtering oru_imaging)
