# Compile-time savers: ccache when it is installed, and precompiled third-party headers.

option(VOLTWING_CCACHE "Compile through ccache when it is installed" ON)
option(VOLTWING_PCH "Precompile the heavy third-party headers" ON)
option(VOLTWING_BATCH "Compile the sources of each target in batches, several to a compile" OFF)
# The fuzz build (clang) does without: clang's precompiled header is named to the compiler by
# absolute path in a form ccache does not rewrite, so every file using it would miss the cache in
# another clone.
if(VOLTWING_FUZZ)
  set(VOLTWING_PCH OFF)
endif()
set(VOLTWING_BATCH_SIZE 8 CACHE STRING "Sources to a batch when VOLTWING_BATCH is on")
# The test programs spend their time in the libraries they test, not in their own code, and their
# GoogleTest-heavy sources are most of a build's compile time: the sanitizer builds compile them
# (and their precompiled header) without optimization, which nearly halves their compile.
set(VOLTWING_TEST_FLAGS "" CACHE STRING "Compile flags added for the test programs")
separate_arguments(VOLTWING_TEST_FLAGS_LIST UNIX_COMMAND "${VOLTWING_TEST_FLAGS}")

# ccache keeps its cache in the user's cache folder (~/.cache/ccache, or CCACHE_DIR), so it
# survives between clones. Paths are made relative to the checkout and the working folder is left
# out of the hash, so a clone in another folder still hits; the sloppiness lets precompiled
# headers and freshly checked-out files be cached.
# Ninja compiles in the top build folder, which the tests run in, so a relative __FILE__ still
# finds the test data.
if(VOLTWING_CCACHE AND CMAKE_GENERATOR MATCHES "Ninja"
   AND (NOT CMAKE_CXX_COMPILER_LAUNCHER OR CMAKE_CXX_COMPILER_LAUNCHER MATCHES "ccache$"))
  find_program(VOLTWING_CCACHE_PROGRAM ccache)
  if(VOLTWING_CCACHE_PROGRAM)
    set(CMAKE_CXX_COMPILER_LAUNCHER
      ${CMAKE_COMMAND} -E env CCACHE_BASEDIR=${PROJECT_SOURCE_DIR} CCACHE_NOHASHDIR=1
      CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
      ${VOLTWING_CCACHE_PROGRAM})
  endif()
endif()

# One precompiled header for the libraries and programs, one with GoogleTest for the test
# programs; every target reuses one of the two instead of building its own. They are named
# through the include path, not by absolute path, so that the generated header is the same in
# every clone and ccache can serve it (a .gch is not byte-for-byte reproducible, so each one
# built anew would miss every file that uses it).
if(VOLTWING_PCH)
  add_library(voltwing_pch OBJECT ${PROJECT_SOURCE_DIR}/cmake/empty.cpp)
  target_include_directories(voltwing_pch PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(voltwing_pch PRIVATE fmt::fmt-header-only nlohmann_json::nlohmann_json)
  target_precompile_headers(voltwing_pch PRIVATE <cmake/pch/Common.h>)
  if(VOLTWING_TESTS)
    add_library(voltwing_test_pch OBJECT ${PROJECT_SOURCE_DIR}/cmake/empty.cpp)
    target_include_directories(voltwing_test_pch PRIVATE ${PROJECT_SOURCE_DIR})
    target_link_libraries(voltwing_test_pch
      PRIVATE fmt::fmt-header-only nlohmann_json::nlohmann_json GTest::gtest GTest::gmock)
    target_precompile_headers(voltwing_test_pch PRIVATE <cmake/pch/Tests.h>)
    target_compile_options(voltwing_test_pch PRIVATE ${VOLTWING_TEST_FLAGS_LIST})
  endif()
endif()

function(voltwing_use_pch target)
  if(NOT VOLTWING_PCH)
    return()
  endif()
  if(target MATCHES "^test_")
    target_precompile_headers(${target} REUSE_FROM voltwing_test_pch)
  else()
    target_precompile_headers(${target} REUSE_FROM voltwing_pch)
  endif()
endfunction()

# Sources that cannot share a batch: they define file-local names (registrations, layer masks,
# a singleton's instance, helpers) that a neighbour defines too, or give a class a member of a
# file-local type, which g++ warns about once the file is not the main one of the compile.
set(VOLTWING_BATCH_SKIP
  content/.*/.*.cpp
  engine/platform/OneShotTimer.cpp
  engine/render/gl/GLRenderer.cpp
  game/hud/MainUI.cpp
  game/session/.*Manager.cpp
  game/weapons/Bullet.cpp
  game/weapons/Prop.cpp
  tests/app/CliTest.cpp
  tests/engine/audio/SynthTest.cpp
  tests/engine/physics/BodyStructureTest.cpp
  tests/engine/physics/ContactEventsTest.cpp
  tests/engine/physics/FastTriggerTest.cpp
  tests/engine/render/gl/UIGeometryTest.cpp
  tests/game/BulletTest.cpp
  tests/network/MapManagerTest.cpp
  tests/network/XmlLoaderTest.cpp)
list(JOIN VOLTWING_BATCH_SKIP "|" VOLTWING_BATCH_SKIP_REGEX)

# The batches are written here rather than by CMake's own batching, whose batch files include
# each source by absolute path: a clone in another folder would then miss ccache for every batch.
# These name each source relative to the source root (on every target's include path), so the
# batch files are the same in every clone. Sources with compile settings of their own keep their
# own compile; one that must compile alone for another reason goes on VOLTWING_BATCH_SKIP.
function(voltwing_use_batches target)
  if(NOT VOLTWING_BATCH)
    return()
  endif()
  get_target_property(srcs ${target} SOURCES)
  set(kept)
  set(batch)
  set(batch_files)
  set(own_settings COMPILE_DEFINITIONS COMPILE_OPTIONS COMPILE_FLAGS INCLUDE_DIRECTORIES)
  foreach(src ${srcs})
    cmake_path(ABSOLUTE_PATH src NORMALIZE OUTPUT_VARIABLE abs)
    cmake_path(RELATIVE_PATH abs BASE_DIRECTORY ${PROJECT_SOURCE_DIR} OUTPUT_VARIABLE rel)
    set(alone OFF)
    if(NOT rel MATCHES "\\.cpp$" OR rel MATCHES "^\\.\\./" OR rel MATCHES "^(${VOLTWING_BATCH_SKIP_REGEX})$")
      set(alone ON)
    endif()
    foreach(setting ${own_settings})
      get_source_file_property(value ${src} ${setting})
      if(value)
        set(alone ON)
      endif()
    endforeach()
    if(alone)
      list(APPEND kept ${src})
      continue()
    endif()
    list(APPEND batch ${rel})
    list(LENGTH batch size)
    if(size EQUAL VOLTWING_BATCH_SIZE)
      voltwing_write_batch(${target} batch batch_files)
    endif()
  endforeach()
  voltwing_write_batch(${target} batch batch_files)
  set_property(TARGET ${target} PROPERTY SOURCES ${kept} ${batch_files})
endfunction()

# Writes the sources in the list `batch_var` to the next batch file of `target`, appends its path
# to the list `files_var` and empties the batch. Unchanged batches keep their time stamp, so a
# re-configure does not recompile them.
function(voltwing_write_batch target batch_var files_var)
  if(NOT ${batch_var})
    return()
  endif()
  list(LENGTH ${files_var} n)
  set(file ${CMAKE_CURRENT_BINARY_DIR}/batch/${target}_${n}.cpp)
  set(content)
  foreach(rel ${${batch_var}})
    string(APPEND content "#include \"${rel}\"\n")
  endforeach()
  file(CONFIGURE OUTPUT ${file} CONTENT "${content}" @ONLY)
  set(${files_var} ${${files_var}} ${file} PARENT_SCOPE)
  set(${batch_var} "" PARENT_SCOPE)
endfunction()
