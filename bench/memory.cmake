oru_bench(NAME bench_memory SOURCES ${CMAKE_CURRENT_LIST_DIR}/memory_bench.cpp DEPS oru_memory)
