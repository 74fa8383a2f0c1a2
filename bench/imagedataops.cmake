oru_bench(NAME bench_imagedataops SOURCES ${CMAKE_CURRENT_LIST_DIR}/imagedataops_bench.cpp DEPS oru_imaging)
