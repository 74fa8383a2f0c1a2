oru_bench(NAME bench_host_read SOURCES ${CMAKE_CURRENT_LIST_DIR}/host_read_bench.cpp DEPS oru_host_core)
