# Helpers shared by every folder: one library per folder, tests, benchmarks and fuzz targets.

set(FH_WARNINGS -Wall -Wextra -Wpedantic -Werror -Wno-unused-parameter)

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
if(FISHHOST_FUZZ)
  # Every project object is instrumented for coverage; only the fuzz executables link the driver.
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

# fh_library(<name> [SOURCES ...] [DEPS ...] [PUBLIC_DEPS ...])
# A library of the project, with the repository root as its include root: code includes
# "engine/core/scene_object.h", "fish/road_string.h" and so on.
function(fh_library name)
  cmake_parse_arguments(A "" "" "SOURCES;DEPS;PUBLIC_DEPS" ${ARGN})
  if(A_SOURCES)
    add_library(${name} STATIC ${A_SOURCES})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR}/generated)
    target_compile_options(${name} PRIVATE ${FH_WARNINGS})
    target_link_libraries(${name} PUBLIC ${A_PUBLIC_DEPS} PRIVATE ${A_DEPS})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR}/generated)
    target_link_libraries(${name} INTERFACE ${A_PUBLIC_DEPS} ${A_DEPS})
  endif()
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

# fh_subdirs(<dir> ...): adds each listed folder that has a CMakeLists.txt, so a folder joins the
# build as soon as it holds code.
macro(fh_subdirs)
  foreach(_d ${ARGN})
    if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${_d}/CMakeLists.txt)
      add_subdirectory(${_d})
    endif()
  endforeach()
endmacro()
