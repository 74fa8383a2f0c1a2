oru_bench(NAME bench_localcontrast SOURCES ${CMAKE_CURRENT_LIST_DIR}/localcontrast_bench.cpp DEPS oru_filters oru_filtering oru_math)
