# lirenta_precompile(<target> [JUCE core|gui] [GTEST] [UNITY [BATCH <n>]] [REUSE_FROM <holder>]):
# precompiles the framework headers that nearly every source of <target>
# includes, so that each source no longer parses them again (most of an
# editor source's compile time). "core" is the document model's modules,
# "gui" the editor's window and audio modules; GTEST adds the test framework.
# A precompiled header is only valid for the flags it was made with; targets
# compiled with the same flags share one: REUSE_FROM takes the header of
# <holder> (made by lirenta_precompile_holder) instead of making another.
# UNITY compiles the sources in batches of <n> (12 by default).
function(lirenta_precompile target)
  if(NOT LIRENTA_PRECOMPILE_HEADERS)
    return()
  endif()
  cmake_parse_arguments(ARG "GTEST;UNITY" "JUCE;REUSE_FROM;BATCH" "" ${ARGN})
  if(NOT ARG_BATCH)
    set(ARG_BATCH 12)
  endif()
  if(ARG_REUSE_FROM)
    target_precompile_headers(${target} REUSE_FROM ${ARG_REUSE_FROM})
  else()
    _lirenta_precompiled_headers(headers "${ARG_JUCE}" ${ARG_GTEST})
    target_precompile_headers(${target} PRIVATE ${headers})
  endif()
  # A source that sets the framework's options before including it (its X
  # headers, say) must see the headers after its own definitions; one that
  # includes X's headers gets their macros (None, Status, KeyPress ...),
  # which must not reach the sources merged with it in a batch.
  get_target_property(sources ${target} SOURCES)
  get_target_property(source_dir ${target} SOURCE_DIR)
  set(batched)
  foreach(source ${sources})
    if(NOT IS_ABSOLUTE "${source}")
      set(source "${source_dir}/${source}")
    endif()
    if(EXISTS "${source}")
      file(STRINGS "${source}" options REGEX "^#define JUCE_|^#include <X11/")
      if(options)
        set_source_files_properties("${source}" TARGET_DIRECTORY ${target}
          PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
      elseif(source MATCHES "\\.(cpp|cxx|cc)$")
        list(APPEND batched "${source}")
      endif()
    endif()
  endforeach()
  # The biggest libraries and the test programs also compile in batches of
  # sources (a unity build): each batch parses the framework once, and the
  # code it shares is generated once.
  if(ARG_UNITY AND LIRENTA_UNITY_BUILD)
    _lirenta_batch_sources(${target} ${ARG_BATCH} ${batched})
  endif()
endfunction()

# lirenta_precompile_holder(<holder> [JUCE core|gui] [GTEST] LIBRARIES <library>...):
# an object library that only makes the precompiled header for the targets
# that link <library>... and reuse it (lirenta_precompile ... REUSE_FROM
# <holder>): the libraries give it the same definitions and options.
function(lirenta_precompile_holder holder)
  cmake_parse_arguments(ARG "GTEST" "JUCE" "LIBRARIES" ${ARGN})
  set(source ${CMAKE_CURRENT_BINARY_DIR}/${holder}.cpp)
  file(CONFIGURE OUTPUT ${source} CONTENT "// Made by the build: the precompiled headers' holder.\n")
  add_library(${holder} OBJECT ${source})
  target_link_libraries(${holder} PRIVATE ${ARG_LIBRARIES})
  if(LIRENTA_PRECOMPILE_HEADERS)
    _lirenta_precompiled_headers(headers "${ARG_JUCE}" ${ARG_GTEST})
    target_precompile_headers(${holder} PRIVATE ${headers})
  endif()
endfunction()

# _lirenta_precompiled_headers(<out> <juce> <gtest>): the headers for JUCE
# modules <juce> ("core", "gui" or none), with the test framework's when
# <gtest> is true.
function(_lirenta_precompiled_headers out juce gtest)
  set(headers <vector> <string> <memory> <functional> <algorithm>)
  if(juce STREQUAL "core")
    list(APPEND headers <juce_core/juce_core.h> <juce_events/juce_events.h>
      <juce_data_structures/juce_data_structures.h> <juce_audio_basics/juce_audio_basics.h>)
  elseif(juce STREQUAL "gui")
    list(APPEND headers <juce_gui_extra/juce_gui_extra.h> <juce_audio_utils/juce_audio_utils.h>)
  endif()
  if(gtest)
    list(APPEND headers <gtest/gtest.h>)
  endif()
  # C sources (a test's C caller) get none; the header's closing bracket is
  # spelled so that it does not end the expression.
  list(TRANSFORM headers REPLACE ">$" "$<ANGLE-R>")
  list(TRANSFORM headers PREPEND "$<$<COMPILE_LANGUAGE:CXX>:")
  list(TRANSFORM headers APPEND ">")
  set(${out} ${headers} PARENT_SCOPE)
endfunction()

# Compiles <source>... of <target> in batches of <size>: each batch is a
# source in the build folder that includes its sources by their paths
# relative to it, so that the batch reads the same in every clone of the tree
# (what lets a compiler cache serve one clone's objects to another). The
# sources stay in the target, marked as headers. Every source of a batch gets
# the framework's TRANS macro back, which RapidJSON's headers take away for
# their own use; a source whose names clash with another's keeps them in a
# namespace of its own (the test files do).
function(_lirenta_batch_sources target size)
  set(sources ${ARGN})
  list(LENGTH sources count)
  if(count LESS 2)
    return()
  endif()
  set(folder ${CMAKE_CURRENT_BINARY_DIR}/batches/${target})
  set(index 0)
  set(batch_sources)
  while(sources)
    set(content "// Made by the build: sources of ${target} compiled as one.\n")
    set(n 0)
    while(sources AND n LESS size)
      list(POP_FRONT sources source)
      file(RELATIVE_PATH relative ${folder} ${source})
      string(APPEND content "#include \"${relative}\"\n"
        "#ifndef TRANS\n#define TRANS(stringLiteral) juce::translate (stringLiteral)\n#endif\n")
      set_source_files_properties(${source} TARGET_DIRECTORY ${target} PROPERTIES HEADER_FILE_ONLY ON)
      math(EXPR n "${n} + 1")
    endwhile()
    set(batch ${folder}/batch_${index}.cpp)
    file(CONFIGURE OUTPUT ${batch} CONTENT "${content}")
    list(APPEND batch_sources ${batch})
    math(EXPR index "${index} + 1")
  endwhile()
  target_sources(${target} PRIVATE ${batch_sources})
  # Batches of an earlier configuration with more of them go.
  file(GLOB old_batches ${folder}/batch_*.cpp)
  list(REMOVE_ITEM old_batches ${batch_sources})
  if(old_batches)
    file(REMOVE ${old_batches})
  endif()
endfunction()
