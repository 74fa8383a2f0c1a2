oru_bench(NAME bench_guiext SOURCES ${CMAKE_CURRENT_LIST_DIR}/guiext_bench.cpp DEPS oru_guiext oru_filters oru_imaging)
