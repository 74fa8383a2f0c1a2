oru_bench(NAME bench_fastmath SOURCES ${CMAKE_CURRENT_LIST_DIR}/fastmath_bench.cpp DEPS oru_math)
