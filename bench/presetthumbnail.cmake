oru_bench(NAME bench_presetthumbnail SOURCES ${CMAKE_CURRENT_LIST_DIR}/presetthumbnail_bench.cpp
  DEPS oru_plugin_common_stylebrowser)
