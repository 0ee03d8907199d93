# lirenta_precompile(<target> [JUCE core|gui] [GTEST] [UNITY]): precompiles the
# framework headers that nearly every source of <target> includes, so that
# each source no longer parses them again (most of an editor source's compile
# time). "core" is the document model's modules, "gui" the editor's window and
# audio modules; GTEST adds the test framework. One header per target: a
# precompiled header is only valid for the flags it was made with.
function(lirenta_precompile target)
  if(NOT LIRENTA_PRECOMPILE_HEADERS)
    return()
  endif()
  cmake_parse_arguments(ARG "GTEST;UNITY" "JUCE" "" ${ARGN})
  set(headers <vector> <string> <memory> <functional> <algorithm>)
  if(ARG_JUCE STREQUAL "core")
    list(APPEND headers <juce_core/juce_core.h> <juce_events/juce_events.h>
      <juce_data_structures/juce_data_structures.h> <juce_audio_basics/juce_audio_basics.h>)
  elseif(ARG_JUCE STREQUAL "gui")
    list(APPEND headers <juce_gui_extra/juce_gui_extra.h> <juce_audio_utils/juce_audio_utils.h>)
  endif()
  if(ARG_GTEST)
    list(APPEND headers <gtest/gtest.h>)
  endif()
  # C sources (a test's C caller) get none; the header's closing bracket is
  # spelled so that it does not end the expression.
  list(TRANSFORM headers REPLACE ">$" "$<ANGLE-R>")
  list(TRANSFORM headers PREPEND "$<$<COMPILE_LANGUAGE:CXX>:")
  list(TRANSFORM headers APPEND ">")
  target_precompile_headers(${target} PRIVATE ${headers})
  # The biggest libraries also compile in batches of sources (a unity
  # build): each batch parses the framework once.
  if(ARG_UNITY AND LIRENTA_UNITY_BUILD)
    # RapidJSON's headers take the framework's TRANS macro away for their
    # own use: each source of a batch gets it back.
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 12
      UNITY_BUILD_CODE_AFTER_INCLUDE "#ifndef TRANS\n#define TRANS(stringLiteral) juce::translate (stringLiteral)\n#endif")
  endif()
  # A source that sets the framework's options before including it (its X
  # headers, say) must see the headers after its own definitions; one that
  # includes X's headers gets their macros (None, Status, KeyPress ...),
  # which must not reach the sources merged with it in a unity build.
  get_target_property(sources ${target} SOURCES)
  get_target_property(source_dir ${target} SOURCE_DIR)
  foreach(source ${sources})
    if(NOT IS_ABSOLUTE "${source}")
      set(source "${source_dir}/${source}")
    endif()
    if(EXISTS "${source}")
      file(STRINGS "${source}" options REGEX "^#define JUCE_|^#include <X11/")
      if(options)
        set_source_files_properties("${source}" TARGET_DIRECTORY ${target}
          PROPERTIES SKIP_PRECOMPILE_HEADERS ON SKIP_UNITY_BUILD_INCLUSION ON)
      endif()
    endif()
  endforeach()
endfunction()
