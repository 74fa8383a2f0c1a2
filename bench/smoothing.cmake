oru_bench(NAME bench_smoothing SOURCES ${CMAKE_CURRENT_LIST_DIR}/smoothing_bench.cpp DEPS oru_filters oru_filtering oru_imaging)
