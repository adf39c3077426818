# Helpers shared by every folder: one library per folder, tests, benchmarks and fuzz targets.

# Warnings are errors for the developers' and CI's builds (./test.sh and .ci/run turn this on);
# a plain or packager's build only shows them, so a newer compiler's warning never breaks it.
option(FISHHOST_WERROR "Treat compiler warnings as errors" OFF)
set(FH_WERROR "")
if(FISHHOST_WERROR)
  set(FH_WERROR -Werror)
endif()
set(FH_WARNINGS -Wall -Wextra -Wpedantic ${FH_WERROR} -Wno-unused-parameter)
# GCC 12 at -O3 (Release) reports false positives inside libstdc++'s own code: -Wrestrict for
# "text" + std::string (GCC bug 105329) and -Wmaybe-uninitialized for moves of a std::variant
# holding a vector (the script Value). Other builds and compilers keep both warnings.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  list(APPEND FH_WARNINGS $<$<CONFIG:Release>:-Wno-restrict> $<$<CONFIG:Release>:-Wno-maybe-uninitialized>)
endif()

set(FH_SAN_FLAGS "")
if(FISHHOST_SANITIZE)
  set(FH_SAN_FLAGS -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
elseif(FISHHOST_TSAN)
  set(FH_SAN_FLAGS -fsanitize=thread -fno-omit-frame-pointer)
endif()
if(FH_SAN_FLAGS)
  add_compile_options(${FH_SAN_FLAGS})
  add_link_options(${FH_SAN_FLAGS})
endif()
# The test programs each link most of the tree with its debug information; compressing those
# sections at link time keeps a build folder a few GB smaller and leaves what is compiled (and
# cached) unchanged.
include(CheckLinkerFlag)
check_linker_flag(CXX "-Wl,--compress-debug-sections=zlib" FH_LINK_COMPRESSES_DEBUG)
if(FH_LINK_COMPRESSES_DEBUG)
  add_link_options("$<$<CONFIG:RelWithDebInfo,Debug>:-Wl,--compress-debug-sections=zlib>")
endif()
# Linking a test program with its debug or sanitizer information takes a GB or more of memory;
# with one link per core a small machine runs out and the linker is killed. Links get a pool
# sized by the machine's memory (FISHHOST_LINK_JOBS overrides it); compiling is not limited.
cmake_host_system_information(RESULT FH_TOTAL_MEM_MB QUERY TOTAL_PHYSICAL_MEMORY)
math(EXPR FH_DEFAULT_LINK_JOBS "${FH_TOTAL_MEM_MB} / 3072")
if(FH_DEFAULT_LINK_JOBS LESS 1)
  set(FH_DEFAULT_LINK_JOBS 1)
endif()
set(FISHHOST_LINK_JOBS ${FH_DEFAULT_LINK_JOBS} CACHE STRING "links run at once (Ninja)")
set_property(GLOBAL APPEND PROPERTY JOB_POOLS fh_link=${FISHHOST_LINK_JOBS})
set(CMAKE_JOB_POOL_LINK fh_link)
if(FISHHOST_FUZZ)
  # Every project object is instrumented for coverage; only the fuzz executables link the driver.
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

# fh_library(<name> [SOURCES ...] [DEPS ...] [PUBLIC_DEPS ...] [HEADERS ...])
# A library of the project. Code includes root-relative paths ("engine/core/scene_object.h"), but
# each library's include root (build/include/<name>) holds only its own headers, as links to the
# sources, so a file sees exactly the headers of the libraries it links: an include of a layer it
# does not depend on fails to compile. The headers are the folder's *.h, or the HEADERS listed
# when two libraries share a folder (list that library first). Generated headers go to
# FH_INCLUDE_ROOT_<name> (see fh_include_root).
function(fh_library name)
  cmake_parse_arguments(A "" "" "SOURCES;DEPS;PUBLIC_DEPS;HEADERS" ${ARGN})
  fh_include_root(${name} _root)
  file(RELATIVE_PATH _rel ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  get_property(_claimed DIRECTORY PROPERTY FH_CLAIMED_HEADERS)
  if(A_HEADERS)
    set(_headers ${A_HEADERS})
    set_property(DIRECTORY APPEND PROPERTY FH_CLAIMED_HEADERS ${A_HEADERS})
  else()
    file(GLOB _headers CONFIGURE_DEPENDS RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
    if(_claimed)
      list(REMOVE_ITEM _headers ${_claimed})
    endif()
  endif()
  foreach(_h ${_headers})
    if(NOT EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${_h})
      message(FATAL_ERROR "${name}: header ${_h} does not exist")
    endif()
    if(NOT EXISTS ${_root}/${_rel}/${_h})
      file(MAKE_DIRECTORY ${_root}/${_rel})
      file(CREATE_LINK ${CMAKE_CURRENT_SOURCE_DIR}/${_h} ${_root}/${_rel}/${_h} SYMBOLIC)
    endif()
  endforeach()
  if(A_SOURCES)
    add_library(${name} STATIC ${A_SOURCES})
    target_include_directories(${name} PUBLIC ${_root})
    target_compile_options(${name} PRIVATE ${FH_WARNINGS})
    target_link_libraries(${name} PUBLIC ${A_PUBLIC_DEPS} PRIVATE ${A_DEPS})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${_root})
    target_link_libraries(${name} INTERFACE ${A_PUBLIC_DEPS} ${A_DEPS})
  endif()
endfunction()

# fh_include_root(<name> <var>): the include root of library <name>, where its generated headers
# are written (at <root>/<folder>/<file>.h).
function(fh_include_root name var)
  set(${var} ${PROJECT_BINARY_DIR}/include/${name} PARENT_SCOPE)
endfunction()

# fh_test(<name> SOURCES ... DEPS ... [LABELS ...])
# One GoogleTest executable, registered with CTest under its own name.
function(fh_test name)
  cmake_parse_arguments(A "" "" "SOURCES;DEPS;LABELS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  target_compile_options(${name} PRIVATE ${FH_WARNINGS})
  target_link_libraries(${name} PRIVATE ${A_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  add_test(NAME ${name} COMMAND ${name} --gtest_brief=1)
  set_tests_properties(${name} PROPERTIES
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
    ENVIRONMENT "FH_SOURCE_DIR=${PROJECT_SOURCE_DIR};FH_BINARY_DIR=${PROJECT_BINARY_DIR}"
    TIMEOUT 300)
  if(A_LABELS)
    set_tests_properties(${name} PROPERTIES LABELS "${A_LABELS}")
  endif()
endfunction()

# fh_bench(<name> SOURCES ... DEPS ...)
function(fh_bench name)
  cmake_parse_arguments(A "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  target_compile_options(${name} PRIVATE ${FH_WARNINGS})
  target_link_libraries(${name} PRIVATE ${A_DEPS} benchmark::benchmark)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
endfunction()

# fh_fuzz(<name> SOURCES ... DEPS ... [SEEDS dir]): a libFuzzer target, run briefly by CI.
function(fh_fuzz name)
  cmake_parse_arguments(A "" "SEEDS" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE ${A_DEPS})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  set_property(GLOBAL APPEND PROPERTY FH_FUZZ_TARGETS ${name})
  set_property(GLOBAL APPEND PROPERTY FH_FUZZ_LINES "$<TARGET_FILE:${name}> ${A_SEEDS}")
endfunction()

# fh_subdirs(<dir> ...): adds each listed folder; a listed folder without a CMakeLists.txt is an
# error, so a misspelt or moved folder cannot silently drop out of the build.
macro(fh_subdirs)
  foreach(_d ${ARGN})
    if(NOT EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${_d}/CMakeLists.txt)
      message(FATAL_ERROR "fh_subdirs: ${CMAKE_CURRENT_SOURCE_DIR}/${_d} has no CMakeLists.txt")
    endif()
    add_subdirectory(${_d})
  endforeach()
endmacro()
