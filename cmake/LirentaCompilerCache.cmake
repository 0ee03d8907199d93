# The compiler cache and the linker.
#
# Every compile goes through ccache when it is installed (tools/setup.sh
# installs it), with its cache in the user's cache folder (ccache's own
# default, ~/.cache/ccache), outside any clone: a second clone of the same
# tree, in another folder, compiles almost nothing. What makes the results of
# one folder fit another: paths under the source folder are hashed relative to
# it (ccache's base folder), the debug information names the source folder "."
# instead of its absolute path, and no compile command carries a path of the
# clone in a definition (the tests find their folders through
# tests/support/testpaths.h). A missing, cold or full cache only costs time.
option(LIRENTA_CCACHE "Compile through ccache when it is installed" ON)
if(LIRENTA_CCACHE)
  find_program(LIRENTA_CCACHE_PROGRAM ccache)
endif()
if(LIRENTA_CCACHE AND LIRENTA_CCACHE_PROGRAM)
  # Precompiled headers are cached too: ccache asks that their definitions
  # and time macros be taken on trust, which holds here (the headers are the
  # framework's and the test framework's own). include_file_ctime and
  # include_file_mtime: a header written just before a compile (the
  # generated ones) is cached all the same. The cache's size is the user's
  # (ccache's default of 5 GB holds the three build folders of the test
  # command several times over: they take about 0.7 GB in it).
  set(LIRENTA_CCACHE_LAUNCHER ${CMAKE_COMMAND} -E env
    CCACHE_BASEDIR=${PROJECT_SOURCE_DIR}
    CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_ctime,include_file_mtime
    ${LIRENTA_CCACHE_PROGRAM})
  set(CMAKE_C_COMPILER_LAUNCHER ${LIRENTA_CCACHE_LAUNCHER})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${LIRENTA_CCACHE_LAUNCHER})
  message(STATUS "Compiling through ${LIRENTA_CCACHE_PROGRAM}")
endif()
# The debug information names files relative to the source folder, wherever
# the clone lies (also what lets one folder's cached objects serve another).
add_compile_options(-fdebug-prefix-map=${PROJECT_SOURCE_DIR}=.)

# LLVM's linker links the test programs several times faster than the GNU
# one (most of a build whose objects all come from the cache is linking).
include(CheckLinkerFlag)
check_linker_flag(CXX -fuse-ld=lld LIRENTA_HAS_LLD)
if(LIRENTA_HAS_LLD)
  add_link_options(-fuse-ld=lld)
endif()
