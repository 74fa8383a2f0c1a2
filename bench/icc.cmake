oru_bench(NAME bench_icc SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/icc_bench.cpp DEPS oru_icc)
