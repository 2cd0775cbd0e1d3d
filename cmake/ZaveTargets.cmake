# Target helpers: every folder lists its sources by globbing, so adding a file
# needs no edit of a CMakeLists.txt.

# Sources of a folder (recursive), leaving out its Tests/ folders.
function(zave_collect_sources out dir)
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS "${dir}/*.cpp" "${dir}/*.c")
  list(FILTER srcs EXCLUDE REGEX "/Tests/")
  set(${out} "${srcs}" PARENT_SCOPE)
endfunction()

# A shared library has to have at least one translation unit; a library that
# holds no code yet gets an empty one generated in the build tree.
function(zave_nonempty_sources out name)
  set(srcs ${ARGN})
  if(NOT srcs)
    set(empty "${CMAKE_CURRENT_BINARY_DIR}/${name}_empty.cpp")
    if(NOT EXISTS "${empty}")
      file(WRITE "${empty}" "// ${name} holds no code yet.\n")
    endif()
    set(srcs "${empty}")
  endif()
  set(${out} "${srcs}" PARENT_SCOPE)
endfunction()

# One GoogleTest binary from a list of sources, registered with CTest test by test.
function(zave_test_binary name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LINKS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LINKS} ZaveTestSupport GTest::gmock)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/tests")
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES TIMEOUT 300 ENVIRONMENT "ZAVE_TEST_BINARY_DIR=${CMAKE_BINARY_DIR}")
endfunction()

# Tests of a folder: the .cpp files directly in <dir> make <prefix>Tests, each
# subfolder <Sub> makes <prefix><Sub>Tests, but Support/, which holds what the
# test binaries share (its own target, made by the folder's CMakeLists.txt).
function(zave_add_tests prefix dir)
  if(NOT ZAVE_BUILD_TESTS OR NOT IS_DIRECTORY "${dir}")
    return()
  endif()
  file(GLOB top CONFIGURE_DEPENDS "${dir}/*.cpp")
  if(top)
    zave_test_binary(${prefix}Tests SOURCES ${top} LINKS ${ARGN})
  endif()
  file(GLOB children LIST_DIRECTORIES true "${dir}/*")
  foreach(child IN LISTS children)
    get_filename_component(sub "${child}" NAME)
    if(IS_DIRECTORY "${child}" AND NOT sub STREQUAL "Support")
      file(GLOB_RECURSE subsrcs CONFIGURE_DEPENDS "${child}/*.cpp")
      if(subsrcs)
        zave_test_binary(${prefix}${sub}Tests SOURCES ${subsrcs} LINKS ${ARGN})
      endif()
    endif()
  endforeach()
endfunction()

function(zave_common_target_settings name)
  target_include_directories(${name} PUBLIC "${CMAKE_SOURCE_DIR}")
  set_target_properties(${name} PROPERTIES LIBRARY_OUTPUT_DIRECTORY "${ZAVE_FRAMEWORKS_DIR}")
endfunction()

# A platform layer: Platform/<Name>/*.cpp as a shared library, tests in
# Platform/<Name>/Tests. DEPS are public links, PRIVATE_DEPS private ones.
function(zave_platform_layer name)
  cmake_parse_arguments(ARG "" "" "DEPS;PRIVATE_DEPS" ${ARGN})
  zave_collect_sources(srcs "${CMAKE_CURRENT_SOURCE_DIR}")
  zave_nonempty_sources(srcs ${name} ${srcs})
  add_library(${name} SHARED ${srcs})
  zave_common_target_settings(${name})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS} Threads::Threads PRIVATE ${ARG_PRIVATE_DEPS})
  zave_add_tests(${name} "${CMAKE_CURRENT_SOURCE_DIR}/Tests" ${name})
endfunction()

# One of the ten libraries: <Name>/Sources as a shared library linking what the
# layering table allows, plus the platform layers it names; tests in <Name>/Tests.
function(zave_library name)
  cmake_parse_arguments(ARG "" "" "PLATFORM;PRIVATE_DEPS" ${ARGN})
  zave_collect_sources(srcs "${CMAKE_CURRENT_SOURCE_DIR}/Sources")
  zave_nonempty_sources(srcs ${name} ${srcs})
  add_library(${name} SHARED ${srcs})
  zave_common_target_settings(${name})
  target_link_libraries(${name} PUBLIC ${ZAVE_LINKS_${name}} ${ARG_PLATFORM} Runtime Threads::Threads
                                PRIVATE ${ARG_PRIVATE_DEPS})
  zave_add_tests(${name} "${CMAKE_CURRENT_SOURCE_DIR}/Tests" ${name})
endfunction()
