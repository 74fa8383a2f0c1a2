# The lazy preview image: its tile matching per paint and its request road from paint to tiles.
oru_bench(NAME bench_lazyimage SOURCES ${CMAKE_CURRENT_LIST_DIR}/lazyimage_bench.cpp DEPS oru_gui oru_gui_testkit)
