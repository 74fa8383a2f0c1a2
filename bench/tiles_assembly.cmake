oru_bench(NAME bench_tiles_assembly SOURCES ${CMAKE_CURRENT_LIST_DIR}/tiles_assembly_bench.cpp DEPS oru_imaging)
