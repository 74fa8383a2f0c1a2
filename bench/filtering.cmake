oru_bench(NAME bench_filtering SOURCES ${CMAKE_CURRENT_LIST_DIR}/filtering_bench.cpp DEPS oru_filtering oru_imaging)
