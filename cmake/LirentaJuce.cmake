# JUCE from Debian's juce-modules-source, linked against Debian's codec and
# image libraries instead of the copies JUCE bundles.
if(NOT LIRENTA_BUILD_JUCE)
  return()
endif()

find_package(JUCE 7.0.5 CONFIG REQUIRED)
pkg_check_modules(JUCE_SYSTEM_LIBS REQUIRED IMPORTED_TARGET
  flac vorbis vorbisfile vorbisenc ogg libpng libjpeg zlib libcurl)

set(LIRENTA_JUCE_DEFINITIONS
  JUCE_GLOBAL_MODULE_SETTINGS_INCLUDED=1
  JUCE_STANDALONE_APPLICATION=1
  JUCE_INCLUDE_FLAC_CODE=0
  JUCE_INCLUDE_OGGVORBIS_CODE=0
  JUCE_INCLUDE_PNGLIB_CODE=0
  JUCE_INCLUDE_JPEGLIB_CODE=0
  JUCE_INCLUDE_ZLIB_CODE=0
  JUCE_USE_CURL=1
  JUCE_JACK=1
  JUCE_ALSA=1
  JUCE_USE_MP3AUDIOFORMAT=1
  JUCE_WEB_BROWSER=0
  JUCE_MODAL_LOOPS_PERMITTED=1
  JUCE_DISPLAY_SPLASH_SCREEN=0
  JUCE_REPORT_APP_USAGE=0)

# lirenta_juce_library(<name> <module>... [DEFINITIONS <definition>...]): one
# static library that compiles the given JUCE modules once; targets that link
# it get JUCE's include paths and definitions without compiling the modules
# again. Without DEFINITIONS, the editor's (LIRENTA_JUCE_DEFINITIONS).
function(lirenta_juce_library name)
  cmake_parse_arguments(ARG "" "" "DEFINITIONS" ${ARGN})
  if(NOT ARG_DEFINITIONS)
    set(ARG_DEFINITIONS ${LIRENTA_JUCE_DEFINITIONS})
  endif()
  add_library(${name} STATIC)
  target_link_libraries(${name}
    PRIVATE ${ARG_UNPARSED_ARGUMENTS}
    PUBLIC juce::juce_recommended_config_flags juce::juce_recommended_warning_flags
           PkgConfig::JUCE_SYSTEM_LIBS Threads::Threads ${CMAKE_DL_LIBS})
  target_compile_definitions(${name} PUBLIC ${ARG_DEFINITIONS}
    INTERFACE $<TARGET_PROPERTY:${name},COMPILE_DEFINITIONS>)
  target_include_directories(${name}
    INTERFACE $<TARGET_PROPERTY:${name},INCLUDE_DIRECTORIES>)
  set_target_properties(${name} PROPERTIES POSITION_INDEPENDENT_CODE ON)
endfunction()

# lirenta_juce_module_library(<name> BASE <library> MODULES <module>...): one
# static library that compiles only the given JUCE modules' own sources on top
# of <library> (made by lirenta_juce_library), which already holds the modules
# they depend on. JUCE's module targets carry the sources of every module they
# depend on, so linking them directly would compile those a second time.
function(lirenta_juce_module_library name)
  cmake_parse_arguments(ARG "" "BASE" "MODULES" ${ARGN})
  get_property(all_modules GLOBAL PROPERTY _juce_module_names)
  add_library(${name} STATIC)
  foreach(module ${ARG_MODULES})
    get_target_property(srcs ${module} INTERFACE_SOURCES)
    get_target_property(incs ${module} INTERFACE_INCLUDE_DIRECTORIES)
    get_target_property(defs ${module} INTERFACE_COMPILE_DEFINITIONS)
    get_target_property(libs ${module} INTERFACE_LINK_LIBRARIES)
    target_sources(${name} PRIVATE ${srcs})
    target_include_directories(${name} PUBLIC ${incs})
    target_compile_definitions(${name} PUBLIC ${defs})
    foreach(lib ${libs})
      string(REGEX REPLACE "^juce::" "" bare "${lib}")
      list(FIND all_modules "${bare}" found)
      if(found EQUAL -1 AND NOT bare STREQUAL "juce_atomic_wrapper")
        target_link_libraries(${name} PUBLIC ${lib})
      endif()
    endforeach()
  endforeach()
  target_link_libraries(${name} PUBLIC ${ARG_BASE})
  set_target_properties(${name} PROPERTIES POSITION_INDEPENDENT_CODE ON)
endfunction()
