oru_bench(NAME bench_weightedsum SOURCES ${CMAKE_CURRENT_LIST_DIR}/weightedsum_bench.cpp DEPS oru_filtering)
