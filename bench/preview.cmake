# The preview a person waits for: a 24-megapixel 16-bit photograph opened into the editor's image
# handler and shown at fit-to-screen, and the road from one slider change to the finished preview.
oru_bench(NAME bench_preview SOURCES ${CMAKE_CURRENT_LIST_DIR}/preview_bench.cpp
  DEPS oru_plugin_common_imagehandling oru_plugin_common_base oru_plugin_varnel_filters oru_plugin_varnel_model
       oru_filtermodule oru_filters oru_imgio oru_gui_testkit)
# The stand-in controller of the tests.
target_include_directories(bench_preview PRIVATE ${PROJECT_SOURCE_DIR}/tests)
