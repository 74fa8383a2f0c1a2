oru_bench(NAME bench_pixelfilters SOURCES ${CMAKE_CURRENT_LIST_DIR}/pixelfilters_bench.cpp DEPS oru_filters oru_filtering oru_imaging oru_icc)
