oru_bench(NAME bench_thread SOURCES ${CMAKE_CURRENT_LIST_DIR}/thread_bench.cpp DEPS oru_thread)
