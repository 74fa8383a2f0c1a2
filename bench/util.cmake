oru_bench(NAME bench_util SOURCES ${CMAKE_CURRENT_LIST_DIR}/util_bench.cpp DEPS oru_util oru_container)
