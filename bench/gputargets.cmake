oru_bench(NAME bench_gputargets SOURCES ${CMAKE_CURRENT_LIST_DIR}/gputargets_bench.cpp
  DEPS oru_gpu_gl2 oru_gpu oru_platform_gl)
