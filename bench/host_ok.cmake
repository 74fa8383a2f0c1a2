# After OK in the host program's editor on a 24-megapixel photograph: how soon the terminal says it
# converts, its longest silence until the output is written, and the whole (run under Xvfb).
find_package(X11 REQUIRED COMPONENTS Xtst)
oru_bench(NAME bench_host_ok SOURCES ${CMAKE_CURRENT_LIST_DIR}/host_ok_bench.cpp ${CMAKE_CURRENT_LIST_DIR}/Photo24.cpp
  DEPS oru_plugin_common_fileio oru_filters oru_imgio X11::X11 X11::Xtst)
target_compile_definitions(bench_host_ok PRIVATE ORU_HOST_PROGRAM="$<TARGET_FILE:oru_host>")
add_dependencies(bench_host_ok oru_host)
# The product settings of the on-screen tests.
target_include_directories(bench_host_ok PRIVATE ${PROJECT_SOURCE_DIR}/tests)
