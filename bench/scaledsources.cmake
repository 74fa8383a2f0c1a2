oru_bench(NAME bench_scaledsources SOURCES ${CMAKE_CURRENT_LIST_DIR}/scaledsources_bench.cpp DEPS oru_filters oru_filtering oru_imaging)
