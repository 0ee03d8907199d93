# JUCE from Debian's juce-modules-source, linked against Debian's codec and
# image libraries instead of the copies JUCE bundles.
if(NOT LIRENTA_BUILD_JUCE)
  return()
endif()

find_package(JUCE 7.0.5 CONFIG REQUIRED)
pkg_check_modules(JUCE_SYSTEM_LIBS REQUIRED IMPORTED_TARGET
  flac vorbis vorbisfile vorbisenc ogg libpng libjpeg zlib)

set(LIRENTA_JUCE_DEFINITIONS
  JUCE_GLOBAL_MODULE_SETTINGS_INCLUDED=1
  JUCE_STANDALONE_APPLICATION=1
  JUCE_INCLUDE_FLAC_CODE=0
  JUCE_INCLUDE_OGGVORBIS_CODE=0
  JUCE_INCLUDE_PNGLIB_CODE=0
  JUCE_INCLUDE_JPEGLIB_CODE=0
  JUCE_INCLUDE_ZLIB_CODE=0
  JUCE_USE_CURL=0
  JUCE_WEB_BROWSER=0
  JUCE_MODAL_LOOPS_PERMITTED=1
  JUCE_DISPLAY_SPLASH_SCREEN=0
  JUCE_REPORT_APP_USAGE=0)

# lirenta_juce_library(<name> <module>...): one static library that compiles
# the given JUCE modules once; targets that link it get JUCE's include paths
# and definitions without compiling the modules again.
function(lirenta_juce_library name)
  add_library(${name} STATIC)
  target_link_libraries(${name}
    PRIVATE ${ARGN}
    PUBLIC juce::juce_recommended_config_flags juce::juce_recommended_warning_flags
           PkgConfig::JUCE_SYSTEM_LIBS Threads::Threads ${CMAKE_DL_LIBS})
  target_compile_definitions(${name} PUBLIC ${LIRENTA_JUCE_DEFINITIONS}
    INTERFACE $<TARGET_PROPERTY:${name},COMPILE_DEFINITIONS>)
  target_include_directories(${name}
    INTERFACE $<TARGET_PROPERTY:${name},INCLUDE_DIRECTORIES>)
  set_target_properties(${name} PROPERTIES POSITION_INDEPENDENT_CODE ON)
endfunction()
