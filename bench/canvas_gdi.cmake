oru_bench(NAME bench_canvas_gdi SOURCES ${CMAKE_CURRENT_LIST_DIR}/canvas_gdi_bench.cpp DEPS oru_gui)
