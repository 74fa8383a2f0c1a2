oru_bench(NAME bench_text SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/text_bench.cpp DEPS oru_text oru_debug)
