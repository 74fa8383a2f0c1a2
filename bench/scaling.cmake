oru_bench(NAME bench_scaling SOURCES ${CMAKE_CURRENT_LIST_DIR}/scaling_bench.cpp DEPS oru_filters oru_filtering oru_imaging)
