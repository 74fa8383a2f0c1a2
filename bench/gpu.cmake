oru_bench(NAME bench_gpu SOURCES ${CMAKE_CURRENT_LIST_DIR}/gpu_bench.cpp DEPS oru_gpu_gl2 oru_gpu oru_platform_gl)
