oru_bench(NAME bench_dependentjobs SOURCES ${CMAKE_CURRENT_LIST_DIR}/dependentjobs_bench.cpp DEPS oru_thread)
