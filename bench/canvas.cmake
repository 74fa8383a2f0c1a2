oru_bench(NAME bench_canvas SOURCES ${CMAKE_CURRENT_LIST_DIR}/canvas_bench.cpp DEPS oru_gui oru_gpu_gl2 oru_gpu oru_platform_gl)
