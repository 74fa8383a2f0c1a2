oru_bench(NAME bench_metadata_io SOURCES ${CMAKE_CURRENT_LIST_DIR}/metadata_io_bench.cpp
  DEPS oru_imgio oru_filesystem)
