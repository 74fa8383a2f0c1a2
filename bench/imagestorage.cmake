oru_bench(NAME bench_imagestorage SOURCES ${CMAKE_CURRENT_LIST_DIR}/imagestorage_bench.cpp DEPS oru_imaging)
