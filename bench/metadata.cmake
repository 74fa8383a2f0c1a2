oru_bench(NAME bench_metadata SOURCES ${CMAKE_CURRENT_LIST_DIR}/metadata_bench.cpp DEPS oru_imgio)
target_include_directories(bench_metadata PRIVATE ${PROJECT_SOURCE_DIR}/tests/metadata)
# Its inputs are made with the tests' byte-building fixtures, which take the tests' warning options.
oru_test_code_warnings(bench_metadata)
