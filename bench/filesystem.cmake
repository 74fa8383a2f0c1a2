oru_bench(NAME bench_filesystem SOURCES ${CMAKE_CURRENT_LIST_DIR}/filesystem_bench.cpp DEPS oru_filesystem)
