oru_bench(NAME bench_xml SOURCES ${CMAKE_CURRENT_LIST_DIR}/xml_bench.cpp DEPS oru_xml)
