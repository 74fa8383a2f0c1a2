oru_bench(NAME bench_metadata SOURCES ${CMAKE_CURRENT_LIST_DIR}/metadata_bench.cpp DEPS oru_imgio)
target_include_directories(bench_metadata PRIVATE ${PROJECT_SOURCE_DIR}/tests/imgio)
