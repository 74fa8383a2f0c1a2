# Helpers shared by every module's CMakeLists.txt.

# Adds every direct sub-folder of DIR that has a CMakeLists.txt.
function(oru_add_subdirectories dir)
  file(GLOB children LIST_DIRECTORIES true RELATIVE ${dir} ${dir}/*)
  list(SORT children)
  foreach(child ${children})
    if(IS_DIRECTORY ${dir}/${child} AND EXISTS ${dir}/${child}/CMakeLists.txt)
      add_subdirectory(${dir}/${child})
    endif()
  endforeach()
endfunction()

# Puts a link to the XMP helper (tools/xmp_helper) beside TARGET's file, where the metadata code in
# it looks for the helper.
function(oru_beside_xmp_helper target)
  add_dependencies(${target} oru_xmp_helper)
  # Several programs of one folder link at once: each makes a link of its own name and renames it
  # into place, which replaces the link in one step instead of racing the others for its name.
  set(link $<TARGET_FILE_DIR:${target}>/$<TARGET_FILE_NAME:oru_xmp_helper>)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E rm -f ${link}.${target}
    COMMAND ${CMAKE_COMMAND} -E create_symlink $<TARGET_FILE:oru_xmp_helper> ${link}.${target}
    COMMAND ${CMAKE_COMMAND} -E rename ${link}.${target} ${link}
    VERBATIM)
endfunction()

# ccache caches files built on a precompiled header only when told to trust it. It hashes the
# header's checksum file (cmake/OruPchSum.sh), not the header, when there is one. OWNER: the target
# builds the header.
function(oru_pch_compiler_launcher target)
  cmake_parse_arguments(ARG "OWNER" "" "" ${ARGN})
  if(CCACHE_PROGRAM)
    set(launcher ${CMAKE_COMMAND} -E env CCACHE_SLOPPINESS=pch_defines,time_macros CCACHE_PCH_EXTSUM=true)
    if(ARG_OWNER)
      list(APPEND launcher sh ${PROJECT_SOURCE_DIR}/cmake/OruPchSum.sh)
    endif()
    set_target_properties(${target} PROPERTIES CXX_COMPILER_LAUNCHER "${launcher};${CCACHE_PROGRAM}")
  endif()
endfunction()

# The standard headers that most library files include, directly or through our headers. In C++20
# they are some 90,000 lines, whose parsing was a fifth of a typical library file's compile; parsed
# once into a precompiled header that every library shares, they cost each file a load instead.
# Standard headers only: a header of ours here would hide a missing include and tie every library
# to it.
set(ORU_LIBRARY_PCH_HEADERS <algorithm> <atomic> <cmath> <cstdint> <cstring> <deque> <functional> <map>
    <memory> <mutex> <ostream> <set> <string> <unordered_map> <vector>)

# The target that owns the libraries' shared precompiled header, a static library built with the
# libraries' options, which is what lets them reuse its header.
function(oru_library_pch_target)
  if(TARGET oru_library_pch)
    return()
  endif()
  file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/oru_library_pch.cpp CONTENT "// Builds the libraries' shared precompiled header.\n")
  add_library(oru_library_pch STATIC ${PROJECT_BINARY_DIR}/oru_library_pch.cpp)
  target_precompile_headers(oru_library_pch PRIVATE ${ORU_LIBRARY_PCH_HEADERS})
  oru_pch_compiler_launcher(oru_library_pch OWNER)
endfunction()

# The batching both kinds of targets share. Each of target's .cpp files inside the project joins a
# unit of `size` files, written to unit_dir and including the files by paths relative to `root`;
# files named (relative to root) in the list variable alone_var, or with options of their own,
# compile alone.
function(oru_batch_units target size root unit_dir alone_var)
  get_target_property(sources ${target} SOURCES)
  get_target_property(dir ${target} SOURCE_DIR)
  set(alone_list "")
  if(alone_var)
    set(alone_list ${${alone_var}})
  endif()
  set(batches "")
  set(batch "")
  foreach(src ${sources})
    get_filename_component(path ${src} ABSOLUTE BASE_DIR ${dir})
    set(alone OFF)
    foreach(property SKIP_UNITY_BUILD_INCLUSION COMPILE_OPTIONS COMPILE_DEFINITIONS COMPILE_FLAGS
                     INCLUDE_DIRECTORIES GENERATED HEADER_FILE_ONLY)
      get_source_file_property(value ${path} ${property})
      if(value)
        set(alone ON)
      endif()
    endforeach()
    file(RELATIVE_PATH rel ${root} ${path})
    if(rel IN_LIST alone_list)
      set(alone ON)
    endif()
    cmake_path(IS_PREFIX PROJECT_SOURCE_DIR ${path} NORMALIZE inside)
    if(alone OR NOT inside OR NOT path MATCHES "\\.cpp$")
      continue()
    endif()
    list(APPEND batch ${path})
    list(LENGTH batch n)
    if(n EQUAL size)
      list(JOIN batch "|" joined)
      list(APPEND batches ${joined})
      set(batch "")
    endif()
  endforeach()
  list(LENGTH batch n)
  if(n GREATER 1)
    list(JOIN batch "|" joined)
    list(APPEND batches ${joined})
  endif()
  set(index 0)
  set(units "")
  foreach(joined ${batches})
    string(REPLACE "|" ";" batch "${joined}")
    set(content "// Generated: compiles these files of ${target} as one translation unit.\n")
    foreach(path ${batch})
      file(RELATIVE_PATH rel ${root} ${path})
      string(APPEND content "#include \"${rel}\"\n")
    endforeach()
    set(unit ${unit_dir}/${target}_${index}.cpp)
    file(CONFIGURE OUTPUT ${unit} CONTENT "${content}")
    set_source_files_properties(${batch} TARGET_DIRECTORY ${target} PROPERTIES HEADER_FILE_ONLY ON)
    # Included into the unit, a file's classes count as a header's: GCC would warn of each one
    # that holds a type of the file's own anonymous namespace, which is only a warning for headers.
    set_source_files_properties(${unit} TARGET_DIRECTORY ${target} PROPERTIES COMPILE_OPTIONS -Wno-subobject-linkage)
    target_sources(${target} PRIVATE ${unit})
    list(APPEND units ${unit})
    math(EXPR index "${index} + 1")
  endforeach()
  # Units left from a longer list of files would only mislead whoever reads the build folder.
  file(GLOB old_units ${unit_dir}/${target}_*.cpp)
  foreach(old ${old_units})
    get_filename_component(name ${old} NAME)
    if(name MATCHES "^${target}_[0-9]+\\.cpp$" AND NOT old IN_LIST units)
      file(REMOVE ${old})
    endif()
  endforeach()
endfunction()

# The sanitizer build compiles each library's files in batches, one translation unit including
# ORU_UNITY_BATCH_SIZE of them: the headers they share are parsed, instantiated and instrumented once
# per batch instead of once per file. The batches include the files by paths relative to src/, so
# a clone in another folder still hits the compiler cache. Files with options of their own, or
# marked SKIP_UNITY_BUILD_INCLUSION, compile alone. Release keeps one file per unit, as benchmarked.
if(CMAKE_BUILD_TYPE STREQUAL "ci")
  set(ORU_BATCHES_DEFAULT ON)
else()
  set(ORU_BATCHES_DEFAULT OFF)
endif()
option(ORU_UNITY_BUILD "Compile the libraries' files in batches" ${ORU_BATCHES_DEFAULT})
set(ORU_UNITY_BATCH_SIZE 8 CACHE STRING "Library files per translation unit when ORU_UNITY_BUILD is ON")

# Called at the end of the library's folder, once its files' properties are set.
# A library sets its property ORU_UNITY_BUILD to OFF to keep one file per unit.
function(oru_unity_batches target)
  get_target_property(wanted ${target} ORU_UNITY_BUILD)
  if(NOT wanted AND NOT wanted STREQUAL "wanted-NOTFOUND")
    return()
  endif()
  oru_batch_units(${target} ${ORU_UNITY_BATCH_SIZE} ${PROJECT_SOURCE_DIR}/src ${CMAKE_CURRENT_BINARY_DIR}/oru_unity "")
endfunction()

# oru_library(NAME oru_x SOURCES a.cpp ... [DEPS oru_y ... ] [PRIVATE_DEPS ...])
# A static library whose headers are included from src/ ("#include \"x/Y.h\"").
function(oru_library)
  cmake_parse_arguments(ARG "" "NAME" "SOURCES;DEPS;PRIVATE_DEPS" ${ARGN})
  add_library(${ARG_NAME} STATIC ${ARG_SOURCES})
  target_include_directories(${ARG_NAME} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${ARG_NAME} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
  oru_library_pch_target()
  target_precompile_headers(${ARG_NAME} REUSE_FROM oru_library_pch)
  oru_pch_compiler_launcher(${ARG_NAME})
  if(ORU_UNITY_BUILD)
    # A deferred call reads its arguments when it runs: the name goes in as text.
    cmake_language(EVAL CODE "cmake_language(DEFER CALL oru_unity_batches [[${ARG_NAME}]])")
  endif()
endfunction()

# GCC 12 at -O2 reports overflows inside libstdc++'s own string concatenation and initializer-list
# inserts that cannot happen (its known false positives); test code is full of those idioms and runs
# under the address sanitizer, which finds the real ones. For test targets and test fakes only.
function(oru_test_code_warnings target)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_GREATER_EQUAL 12
     AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    target_compile_options(${target} PRIVATE -Wno-stringop-overflow -Wno-stringop-overread -Wno-array-bounds
                                             -Wno-restrict)
  endif()
endfunction()

# A test file's compiler holds the GoogleTest precompiled header, some 90 MB, and its default garbage
# collector walks it again each time the heap grows past 128 MB: 5-6% of a batch's compile. With a
# 512 MB threshold a batch seldom collects at all (it peaks under 1 GB).
set(ORU_TEST_GC_PARAMS --param=ggc-min-expand=100 --param=ggc-min-heapsize=524288)

# The target that owns the test programs' shared precompiled header. It is built like a test program
# (same options, same kind of target), which is what lets the others reuse its header.
function(oru_test_pch_target)
  if(TARGET oru_test_pch)
    return()
  endif()
  file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/oru_test_pch.cpp CONTENT "int main() { return 0; }\n")
  add_executable(oru_test_pch ${PROJECT_BINARY_DIR}/oru_test_pch.cpp)
  target_include_directories(oru_test_pch PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(oru_test_pch PRIVATE GTest::gtest GTest::gmock)
  target_compile_options(oru_test_pch PRIVATE "$<$<CONFIG:ci>:-O0;${ORU_TEST_GC_PARAMS}>")
  oru_test_code_warnings(oru_test_pch)
  target_precompile_headers(oru_test_pch PRIVATE <gtest/gtest.h>)
  oru_pch_compiler_launcher(oru_test_pch OWNER)
endfunction()

# ctest starts a test program once per test, each start costing the sanitizers' set-up of the whole
# program (about a second for the largest): over two thousand tests, that was more CPU than the tests
# themselves. ON runs each program in a few processes (GoogleTest's shards, about
# ORU_TESTS_PER_SHARD tests each, so that ctest -j still spreads a large program over the cores);
# OFF keeps one process per test and a result per test in ctest's report.
option(ORU_TEST_PER_PROGRAM "Register each test program as a few ctest tests, not one per test" OFF)
set(ORU_TESTS_PER_SHARD 25 CACHE STRING "Tests per ctest test when ORU_TEST_PER_PROGRAM is ON")

# The number of GoogleTest tests the files declare, an estimate (a parameterised test counts once)
# that only sizes the shards.
function(oru_count_tests out)
  set(count 0)
  foreach(src ${ARGN})
    get_filename_component(path ${src} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    if(path MATCHES "\\.cpp$" AND EXISTS ${path})
      file(STRINGS ${path} tests REGEX "^[ \t]*(TEST|TEST_F|TEST_P|TYPED_TEST|TYPED_TEST_P)[ \t]*\\(")
      list(LENGTH tests n)
      math(EXPR count "${count} + ${n}")
    endif()
  endforeach()
  set(${out} ${count} PARENT_SCOPE)
endfunction()

# The sanitizer build compiles each test program's files in batches, one translation unit including
# ORU_TEST_BATCH_SIZE of them: GoogleTest's and the libraries' inline code is generated and
# instrumented once per batch instead of once per file, and the precompiled header is loaded once.
# Twelve files per unit cost about an eighth less CPU than six (three programs' 99 files: 367 s
# against 418 s); the programs in ORU_TEST_SMALL_BATCHES keep units of six, whose files' local
# names would clash in a larger one.
# The units include the files by paths relative to tests/, so a clone in another folder still hits
# the compiler cache. A file marked SKIP_UNITY_BUILD_INCLUSION, or with options of its own, compiles
# alone. Release keeps one file per unit.
option(ORU_TEST_BATCHES "Compile the test programs' files in batches" ${ORU_BATCHES_DEFAULT})
set(ORU_TEST_BATCH_SIZE 12 CACHE STRING "Test files per translation unit when ORU_TEST_BATCHES is ON")
include(OruTestFilesAlone)

# Called at the end of the test program's folder, once its files' properties are set.
function(oru_test_batches target)
  set(size ${ORU_TEST_BATCH_SIZE})
  if(target IN_LIST ORU_TEST_SMALL_BATCHES AND size GREATER 6)
    set(size 6)
  endif()
  oru_batch_units(${target} ${size} ${PROJECT_SOURCE_DIR}/tests ${PROJECT_BINARY_DIR}/oru_batches
                  ORU_TEST_FILES_ALONE)
endfunction()

# The watch that fails a test on every failed assertion the product logs (tests/support).
function(oru_test_assertion_watch_target)
  if(TARGET oru_test_fail_on_assertion)
    return()
  endif()
  # Objects, not an archive: nothing calls into the file, its registration runs at start-up.
  add_library(oru_test_fail_on_assertion OBJECT ${PROJECT_SOURCE_DIR}/tests/support/FailOnLoggedAssertion.cpp)
  target_include_directories(oru_test_fail_on_assertion PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(oru_test_fail_on_assertion PUBLIC oru_debug GTest::gtest)
endfunction()

# The system refusing threads, for the tests of what a refused thread does (tests/support). Objects,
# not an archive: the program's own pthread_create must be the one every library finds.
function(oru_test_refused_threads_target)
  if(TARGET oru_test_refused_threads)
    return()
  endif()
  add_library(oru_test_refused_threads OBJECT ${PROJECT_SOURCE_DIR}/tests/support/RefusedThreads.cpp)
  target_include_directories(oru_test_refused_threads PUBLIC ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(oru_test_refused_threads PUBLIC ${CMAKE_DL_LIBS})
endfunction()

# The same seam for the programs a test starts (LD_PRELOAD, ORU_TEST_REFUSED_THREADS in their
# environment); `target` gets the library's path as ORU_TEST_REFUSED_THREADS_PRELOAD.
function(oru_test_refused_threads_preload target)
  if(NOT TARGET oru_test_refused_threads_preload)
    add_library(oru_test_refused_threads_preload SHARED ${PROJECT_SOURCE_DIR}/tests/support/RefusedThreads.cpp)
    target_include_directories(oru_test_refused_threads_preload PRIVATE ${PROJECT_SOURCE_DIR}/tests)
    target_link_libraries(oru_test_refused_threads_preload PRIVATE ${CMAKE_DL_LIBS})
  endif()
  target_compile_definitions(${target} PRIVATE
    ORU_TEST_REFUSED_THREADS_PRELOAD="$<TARGET_FILE:oru_test_refused_threads_preload>")
  add_dependencies(${target} oru_test_refused_threads_preload)
endfunction()

# A program that writes the descriptors it was started with (tests/support/DescriptorList.cpp), for
# the tests of what the programs' children inherit; `target` gets its path as ORU_TEST_DESCRIPTOR_LIST.
function(oru_test_descriptor_list target)
  if(NOT TARGET oru_test_descriptor_list)
    add_executable(oru_test_descriptor_list ${PROJECT_SOURCE_DIR}/tests/support/DescriptorList.cpp)
  endif()
  target_compile_definitions(${target} PRIVATE ORU_TEST_DESCRIPTOR_LIST="$<TARGET_FILE:oru_test_descriptor_list>")
  add_dependencies(${target} oru_test_descriptor_list)
endfunction()

# oru_test(NAME oru_test_x SOURCES a_test.cpp ... DEPS oru_x ... [LOCK name] [COST n] [UNSHARDED] [SHARDS n]
#          [FAIL_ON_ASSERTION])
# A GoogleTest program registered with CTest; tests/ is on its include path for shared fakes. Tests of
# programs that name the same LOCK never run at the same time (ctest's RESOURCE_LOCK); they start
# first, since one after another they are the longest chain of the run: started last, they left the
# other cores idle for minutes. COST: a long program that should start early too (ctest starts the
# costliest first; a fresh build folder has no timings of its own yet). UNSHARDED: with
# ORU_TEST_PER_PROGRAM, the program runs as one process, for programs whose tests start the program
# again (a child would inherit the shard's environment and skip the test it was started for).
# SHARDS n: that many processes, for a program of few but long tests. FAIL_ON_ASSERTION: every failed
# assertion the product logs fails the running test; always so for a program of on-screen tests only.
function(oru_test)
  cmake_parse_arguments(ARG "UNSHARDED;FAIL_ON_ASSERTION" "NAME;LOCK;COST;SHARDS" "SOURCES;DEPS" ${ARGN})
  if(oru_test_refused_threads IN_LIST ARG_DEPS)
    oru_test_refused_threads_target()
  endif()
  # A program made only of on-screen tests is watched; the toolkit's own tests provoke failed
  # checks on purpose.
  set(onscreen_only ON)
  foreach(src ${ARG_SOURCES})
    if(NOT src MATCHES "/onscreen/")
      set(onscreen_only OFF)
    endif()
  endforeach()
  if(onscreen_only AND ARG_SOURCES)
    set(ARG_FAIL_ON_ASSERTION ON)
  endif()
  if(NOT ARG_COST AND ARG_LOCK)
    set(ARG_COST 1000)
  endif()
  # Programs that drive the X server's input each get a virtual X server of their own when Xvfb is
  # there: they no longer share the input, and need not wait for each other.
  set(launcher "")
  if(ARG_LOCK STREQUAL "x_server_input")
    find_program(ORU_XVFB Xvfb)
    if(ORU_XVFB)
      set(launcher "${PROJECT_SOURCE_DIR}/scripts/own-x-server.sh;")
      unset(ARG_LOCK)
    endif()
  endif()
  add_executable(${ARG_NAME} ${ARG_SOURCES})
  oru_beside_xmp_helper(${ARG_NAME})
  target_include_directories(${ARG_NAME} PRIVATE ${PROJECT_SOURCE_DIR}/tests ${PROJECT_BINARY_DIR}/generated)
  target_link_libraries(${ARG_NAME} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gtest_main GTest::gmock)
  if(ARG_FAIL_ON_ASSERTION)
    oru_test_assertion_watch_target()
    target_link_libraries(${ARG_NAME} PRIVATE oru_test_fail_on_assertion)
  endif()
  # In the sanitizer build the test code is not optimised: the sanitizers check the same, the test
  # files are most of the build's work and compile about a fifth faster, and the time of a test run
  # is spent in the libraries, which keep the build's level.
  target_compile_options(${ARG_NAME} PRIVATE "$<$<CONFIG:ci>:-O0;${ORU_TEST_GC_PARAMS}>")
  # ctest starts a test program once per test. A position-independent program of this size spent
  # half of each start applying its own relocations and copying the pages they touched; linked at a
  # fixed address it has none to apply. Only in the sanitizer build, where the starts add up.
  target_link_options(${ARG_NAME} PRIVATE $<$<CONFIG:ci>:-no-pie>)
  oru_test_code_warnings(${ARG_NAME})
  # Every test file includes GoogleTest, whose headers took a quarter of each file's compile. One
  # precompiled header serves all test programs: one per program cost a minute of CPU and 90 MB each.
  oru_test_pch_target()
  target_precompile_headers(${ARG_NAME} REUSE_FROM oru_test_pch)
  oru_pch_compiler_launcher(${ARG_NAME})
  if(ORU_TEST_BATCHES)
    # A deferred call reads its arguments when it runs: the name goes in as text.
    cmake_language(EVAL CODE "cmake_language(DEFER CALL oru_test_batches [[${ARG_NAME}]])")
  endif()
  # The environment goes through a launcher: a list given to the discovered tests' ENVIRONMENT property
  # keeps only its first entry.
  # The programs such a test starts report their failed checks on standard error, for the test to see.
  set(watch_env "")
  if(ARG_FAIL_ON_ASSERTION)
    set(watch_env ";ORU_ASSERTIONS_TO_STDERR=1")
  endif()
  set_target_properties(${ARG_NAME} PROPERTIES CROSSCOMPILING_EMULATOR
    "${launcher}${CMAKE_COMMAND};-E;env;ORU_TEST_DATA=${PROJECT_SOURCE_DIR}/tests/data;ORU_RESOURCES=${PROJECT_SOURCE_DIR}/resources;LIBGL_ALWAYS_SOFTWARE=1${watch_env}")
  if(ORU_TEST_PER_PROGRAM)
    oru_count_tests(count ${ARG_SOURCES})
    math(EXPR shards "(${count} + ${ORU_TESTS_PER_SHARD} - 1) / ${ORU_TESTS_PER_SHARD}")
    if(ARG_SHARDS)
      set(shards ${ARG_SHARDS})
    endif()
    if(shards LESS 2 OR ARG_UNSHARDED)
      add_test(NAME ${ARG_NAME} COMMAND ${ARG_NAME})
      set(names ${ARG_NAME})
    else()
      # GoogleTest deals the program's tests round the shards; each ctest test runs one shard.
      set(names "")
      math(EXPR last "${shards} - 1")
      foreach(i RANGE ${last})
        add_test(NAME ${ARG_NAME}/${i} COMMAND ${ARG_NAME})
        set_tests_properties(${ARG_NAME}/${i} PROPERTIES
          ENVIRONMENT "GTEST_TOTAL_SHARDS=${shards};GTEST_SHARD_INDEX=${i}")
        list(APPEND names ${ARG_NAME}/${i})
      endforeach()
    endif()
    # The run's time limit was meant for one test, not for a program's dozens.
    set_tests_properties(${names} PROPERTIES TIMEOUT 3600)
    if(ARG_LOCK)
      set_tests_properties(${names} PROPERTIES RESOURCE_LOCK ${ARG_LOCK})
    endif()
    if(ARG_COST)
      set_tests_properties(${names} PROPERTIES COST ${ARG_COST})
    endif()
  elseif(ARG_LOCK)
    gtest_discover_tests(${ARG_NAME} DISCOVERY_MODE PRE_TEST PROPERTIES RESOURCE_LOCK ${ARG_LOCK})
  else()
    gtest_discover_tests(${ARG_NAME} DISCOVERY_MODE PRE_TEST)
  endif()
endfunction()

# oru_bench(NAME bench_x SOURCES a_bench.cpp DEPS oru_x ...)
function(oru_bench)
  cmake_parse_arguments(ARG "" "NAME" "SOURCES;DEPS" ${ARGN})
  add_executable(${ARG_NAME} ${ARG_SOURCES})
  oru_beside_xmp_helper(${ARG_NAME})
  # oru_bench_main gives the programs without a main of their own one that knows --help and --photo;
  # oru_bench_context, compiled once for all of them, the machine's and the photograph's lines.
  target_link_libraries(${ARG_NAME} PRIVATE ${ARG_DEPS} oru_math benchmark::benchmark oru_bench_main
                                            oru_bench_context)
  target_include_directories(${ARG_NAME} PRIVATE ${PROJECT_SOURCE_DIR}/bench ${PROJECT_BINARY_DIR}/generated)
endfunction()
