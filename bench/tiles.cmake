oru_bench(NAME bench_tiles SOURCES ${CMAKE_CURRENT_LIST_DIR}/tiles_bench.cpp DEPS oru_imaging oru_thread)
