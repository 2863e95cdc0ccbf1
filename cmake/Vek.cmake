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
if(VEK_SANITIZE_THREAD)
  target_compile_options(vek_options INTERFACE -fsanitize=thread -fno-omit-frame-pointer)
  target_link_options(vek_options INTERFACE -fsanitize=thread)
endif()

# vek_add_library(<name> <folder> [FLAT] [EXCLUDE files...] [SOURCES files...] [DEPS libs...])
# An engine library of every .cpp under <folder> (relative to the repository root); FLAT takes
# only the folder itself, not its subfolders; SOURCES names the files instead. A folder with no
# sources yet gives an interface library, so dependents can name it before its code lands.
#
# Engine libraries are object libraries and every program links all of the engine libraries it
# stands on (vek_link): classes register their makers from static initialisers, which a static
# archive would drop whenever nothing else in their file is used, so each program keeps every
# registration of every library below it.
function(vek_add_library name folder)
  cmake_parse_arguments(ARG "FLAT" "" "DEPS;EXCLUDE;SOURCES" ${ARGN})
  if(ARG_SOURCES)
    list(TRANSFORM ARG_SOURCES PREPEND ${VEK_ROOT}/${folder}/ OUTPUT_VARIABLE srcs)
  elseif(ARG_FLAT)
    file(GLOB srcs CONFIGURE_DEPENDS ${VEK_ROOT}/${folder}/*.cpp)
  else()
    file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${VEK_ROOT}/${folder}/*.cpp)
  endif()
  foreach(ex ${ARG_EXCLUDE})
    list(REMOVE_ITEM srcs ${VEK_ROOT}/${folder}/${ex})
  endforeach()
  if(srcs)
    add_library(${name} OBJECT ${srcs})
    target_link_libraries(${name} PUBLIC vek_options ${ARG_DEPS})
  else()
    add_library(${name} INTERFACE)
    target_link_libraries(${name} INTERFACE vek_options ${ARG_DEPS})
  endif()
  # The library and every engine library below it, for the programs that link it.
  set(closure ${name})
  foreach(dep ${ARG_DEPS})
    get_property(below GLOBAL PROPERTY VEK_CLOSURE_${dep})
    list(APPEND closure ${below})
  endforeach()
  list(REMOVE_DUPLICATES closure)
  set_property(GLOBAL PROPERTY VEK_CLOSURE_${name} ${closure})
endfunction()

# vek_link(<target> libs...): links a program with the named libraries; an engine library
# brings every engine library below it.
function(vek_link target)
  set(libs)
  foreach(lib ${ARGN})
    get_property(closure GLOBAL PROPERTY VEK_CLOSURE_${lib})
    if(closure)
      list(APPEND libs ${closure})
    else()
      list(APPEND libs ${lib})
    endif()
  endforeach()
  list(REMOVE_DUPLICATES libs)
  target_link_libraries(${target} PRIVATE vek_options ${libs})
endfunction()

# vek_add_tests(<name> <folder> [SOURCES files...] DEPS libs...)
# One GoogleTest executable of every .cpp under tests/<folder> (or of the named ones), registered
# with CTest as one test per GoogleTest suite, "<name>/<suite>" (cmake/VekTestSuites.cmake). Each
# links the tests' main (tests/support/TestMain.cpp), which works in a temporary folder of the
# program's own, so tests may create files freely. With VEK_UNITY_TESTS
# the files are compiled eight at a time as one unit: each test file costs mostly the headers it
# parses and the inline code it emits again, so a clean build takes a fraction of the time; the
# file-local names of the test files of one folder must then differ.
function(vek_add_tests name folder)
  cmake_parse_arguments(ARG "" "" "DEPS;SOURCES" ${ARGN})
  if(ARG_SOURCES)
    list(TRANSFORM ARG_SOURCES PREPEND ${VEK_ROOT}/tests/${folder}/ OUTPUT_VARIABLE srcs)
  else()
    file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${VEK_ROOT}/tests/${folder}/*.cpp)
  endif()
  if(NOT srcs)
    return()
  endif()
  add_executable(${name} ${srcs})
  vek_link(${name} ${ARG_DEPS} vek_test_support)
  if(VEK_UNITY_TESTS)
    # Anonymous-namespace fixtures are bases of the test classes; in a unity file GCC warns of that
    # as it would in a header.
    set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
    target_compile_options(${name} PRIVATE -Wno-subobject-linkage)
  endif()
  set(include ${CMAKE_CURRENT_BINARY_DIR}/${name}_include.cmake)
  file(GENERATE OUTPUT ${include} CONTENT
"set(VEK_TEST_PROGRAM [==[$<TARGET_FILE:${name}>]==])
set(VEK_TEST_NAME [==[${name}]==])
set(VEK_TEST_ENVIRONMENT [==[VEK_TEST_DATA=${VEK_ROOT}/tests/data;VEK_BINARY_DIR=${CMAKE_BINARY_DIR}]==])
set(VEK_TEST_SUITES [==[${CMAKE_CURRENT_BINARY_DIR}/${name}_suites.cmake]==])
include([==[${VEK_ROOT}/cmake/VekTestSuites.cmake]==])
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${include})
endfunction()

