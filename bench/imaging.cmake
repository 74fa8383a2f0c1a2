oru_bench(NAME bench_imaging SOURCES ${CMAKE_CURRENT_LIST_DIR}/imaging_bench.cpp DEPS oru_imaging)
