oru_bench(NAME bench_imgio SOURCES ${CMAKE_CURRENT_LIST_DIR}/imgio_bench.cpp DEPS oru_imgio oru_imaging oru_filesystem tiff)
