# The toolkit's own file chooser opened on a big folder of photographs (run it under an X server, e.g. Xvfb).
oru_bench(NAME bench_chooser SOURCES ${CMAKE_CURRENT_LIST_DIR}/chooser_bench.cpp DEPS oru_gui oru_platform_gl)
target_compile_definitions(bench_chooser PRIVATE ORU_BUILT_STYLE_DIR="${ORU_STYLE_DIR}")
add_dependencies(bench_chooser oru_style_resources)
