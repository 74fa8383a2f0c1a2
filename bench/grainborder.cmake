oru_bench(NAME bench_grainborder SOURCES ${CMAKE_CURRENT_LIST_DIR}/grainborder_bench.cpp DEPS oru_filters oru_filtering oru_imaging)
