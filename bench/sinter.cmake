oru_bench(NAME bench_sinter SOURCES ${CMAKE_CURRENT_LIST_DIR}/sinter_bench.cpp DEPS oru_filters oru_filtering oru_imaging)
