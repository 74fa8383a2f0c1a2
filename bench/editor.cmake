# The speed a person feels in the real editor: the product's application in an X11 window (run under
# Xvfb) on a 24-megapixel photograph, from opening to the first preview, from a slider change to the
# changed preview on screen, and from OK to the file written.
find_package(X11 REQUIRED)
oru_bench(NAME bench_editor SOURCES ${CMAKE_CURRENT_LIST_DIR}/editor_bench.cpp ${CMAKE_CURRENT_LIST_DIR}/Photo24.cpp
  DEPS oru_plugin_varnel_app oru_plugin_common_fileio oru_plugin_common_historybrowser oru_filters oru_imgio
       oru_gui_testkit_onscreen oru_gui X11::X11)
# The fresh per-user folder of the tests.
target_include_directories(bench_editor PRIVATE ${PROJECT_SOURCE_DIR}/tests)
target_compile_definitions(bench_editor PRIVATE ORU_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
  ORU_BUILT_STYLE_DIR="${ORU_STYLE_DIR}")
add_dependencies(bench_editor oru_style_resources)
