# Shared build settings and the helpers every folder uses to declare its targets.
# Sources are picked up by glob so that adding a file never needs a CMake edit.

set(VEK_ROOT ${CMAKE_SOURCE_DIR})

add_library(vek_options INTERFACE)
target_include_directories(vek_options INTERFACE ${VEK_ROOT})
target_compile_options(vek_options INTERFACE
  -Wall -Wextra -Wpedantic -Wno-unused-parameter
  -ffp-contract=off -fno-fast-math -fno-exceptions)
if(VEK_WERROR)
  target_compile_options(vek_options INTERFACE -Werror)
endif()
if(VEK_SANITIZE)
  target_compile_options(vek_options INTERFACE
    -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  target_link_options(vek_options INTERFACE -fsanitize=address,undefined)
endif()

# vek_add_library(<name> <folder> [FLAT] [EXCLUDE files...] [DEPS libs...])
# A static library of every .cpp under <folder> (relative to the repository root); FLAT takes
# only the folder itself, not its subfolders. A folder with no sources yet gives an interface
# library, so dependents can name it before its code lands.
function(vek_add_library name folder)
  cmake_parse_arguments(ARG "FLAT" "" "DEPS;EXCLUDE" ${ARGN})
  if(ARG_FLAT)
    file(GLOB srcs CONFIGURE_DEPENDS ${VEK_ROOT}/${folder}/*.cpp)
  else()
    file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${VEK_ROOT}/${folder}/*.cpp)
  endif()
  foreach(ex ${ARG_EXCLUDE})
    list(REMOVE_ITEM srcs ${VEK_ROOT}/${folder}/${ex})
  endforeach()
  if(srcs)
    add_library(${name} STATIC ${srcs})
    target_link_libraries(${name} PUBLIC vek_options ${ARG_DEPS})
  else()
    add_library(${name} INTERFACE)
    target_link_libraries(${name} INTERFACE vek_options ${ARG_DEPS})
  endif()
endfunction()

# vek_add_tests(<name> <folder> DEPS libs...)
# One GoogleTest executable of every .cpp under tests/<folder>, registered with CTest.
# Tests run from a scratch folder of their own so they may create files freely.
function(vek_add_tests name folder)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${VEK_ROOT}/tests/${folder}/*.cpp)
  if(NOT srcs)
    return()
  endif()
  add_executable(${name} ${srcs})
  target_link_libraries(${name} PRIVATE vek_options ${ARG_DEPS} GTest::gtest GTest::gtest_main)
  set(work ${CMAKE_CURRENT_BINARY_DIR}/${name}.work)
  file(MAKE_DIRECTORY ${work})
  gtest_discover_tests(${name}
    WORKING_DIRECTORY ${work}
    DISCOVERY_MODE PRE_TEST
    # Two properties, one variable each: a list in one property does not survive discovery.
    PROPERTIES ENVIRONMENT "VEK_TEST_DATA=${VEK_ROOT}/tests/data"
               ENVIRONMENT_MODIFICATION "VEK_BINARY_DIR=set:${CMAKE_BINARY_DIR}")
endfunction()

if(VEK_BUILD_TESTS)
  include(GoogleTest)
endif()
