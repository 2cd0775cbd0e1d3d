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

# The test binaries that run the whole app (its roads through the driver, its
# device page in a browser). Each of their tests starts the app with its local
# services in child processes and keeps a few cores busy for a minute or more,
# so CTest runs one at a time (the resource lock) beside the rest of the suite,
# and `ctest -L roads` / `-LE roads` picks them or leaves them out.
set(ZAVE_WHOLE_APP_TEST_BINARIES AppRoadsTests AppRunCommandTests)

# The test framework's header costs each test source about two seconds of
# parsing. With ZAVE_TEST_PCH on (the default) it is precompiled once, by the
# small program ZaveTestHeaders, and every test binary's sources start from
# that (REUSE_FROM: one precompiled header for all, so the donor has exactly
# the flags of a test binary: an executable, with no definitions of its own).
# It holds only <gtest/gtest.h>, which each test source includes anyway, so a
# source cannot lean on it for an include it lacks but that header; the tsan
# job of .ci/run builds with it off all the same.
function(zave_test_headers)
  if(NOT ZAVE_TEST_PCH)
    return()
  endif()
  set(main "${CMAKE_BINARY_DIR}/ZaveTestHeaders.cpp")
  if(NOT EXISTS "${main}")
    file(WRITE "${main}" "// Only its precompiled header is used.\nint main() { return 0; }\n")
  endif()
  add_executable(ZaveTestHeaders "${main}")
  set_target_properties(ZaveTestHeaders PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/CMakeFiles")
  target_link_libraries(ZaveTestHeaders PRIVATE GTest::gtest)
  target_precompile_headers(ZaveTestHeaders PRIVATE <gtest/gtest.h>)
  # ccache caches a clang precompiled header only without its build time in it.
  if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    target_compile_options(ZaveTestHeaders PRIVATE "SHELL:-Xclang -fno-pch-timestamp")
  endif()
endfunction()

# One GoogleTest binary from a list of sources, registered with CTest test by test.
function(zave_test_binary name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LINKS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LINKS} ZaveTestSupport GTest::gmock)
  if(TARGET ZaveTestHeaders)
    target_precompile_headers(${name} REUSE_FROM ZaveTestHeaders)
  endif()
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/tests")
  set(timeout 300)
  set(labels "unit;${name}")
  set(lock "")
  if(name IN_LIST ZAVE_WHOLE_APP_TEST_BINARIES)
    set(timeout 900)
    set(labels "roads;${name}")
    set(lock "RESOURCE_LOCK zave-whole-app")
  else()
    set_property(GLOBAL APPEND PROPERTY ZAVE_UNIT_TEST_BINARIES ${name})
  endif()
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    TEST_LIST ${name}_TESTS
    PROPERTIES TIMEOUT ${timeout} ENVIRONMENT "ZAVE_TEST_BINARY_DIR=${CMAKE_BINARY_DIR}")
  # Labels go on once the tests are found (a list does not pass through the
  # discovery's PROPERTIES): "unit" or "roads", and the binary's name, so that
  # `ctest -L '^DispatchTests$'` runs one binary's tests.
  set(labels_file "${CMAKE_CURRENT_BINARY_DIR}/${name}_labels.cmake")
  file(WRITE "${labels_file}"
       "if(${name}_TESTS)\n  set_tests_properties(\${${name}_TESTS} PROPERTIES LABELS \"${labels}\" ${lock})\nendif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${labels_file}")
endfunction()

# Tests of a folder: the .cpp files directly in <dir> make <prefix>Tests, each
# subfolder <Sub> makes <prefix><Sub>Tests, but Support/, which holds what the
# test binaries share (its own target, made by the folder's CMakeLists.txt).
# Sources named in ZAVE_SHARED_TEST_SOURCES are left out too: a library built
# once holds them for every binary that uses them.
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
      if(subsrcs AND ZAVE_SHARED_TEST_SOURCES)
        list(REMOVE_ITEM subsrcs ${ZAVE_SHARED_TEST_SOURCES})
      endif()
      if(subsrcs)
        zave_test_binary(${prefix}${sub}Tests SOURCES ${subsrcs} LINKS ${ARGN})
      endif()
    endif()
  endforeach()
endfunction()

function(zave_common_target_settings name)
  target_include_directories(${name} PUBLIC "${CMAKE_SOURCE_DIR}")
  set_target_properties(${name} PROPERTIES LIBRARY_OUTPUT_DIRECTORY "${ZAVE_FRAMEWORKS_DIR}")
  # Static, compiled just as shared (with the shared library's export define),
  # so that a build folder switching between the two relinks without compiling.
  if(ZAVE_LIBRARY_TYPE STREQUAL "STATIC")
    target_compile_definitions(${name} PRIVATE ${name}_EXPORTS)
  endif()
endfunction()

# A platform layer: Platform/<Name>/*.cpp as a shared library (static in the
# Release app's own build, see CMakeLists.txt), tests in Platform/<Name>/Tests.
# DEPS are public links, PRIVATE_DEPS private ones, TEST_DEPS what the tests
# link besides the layer (its row ZAVE_PLATFORM_TESTS_<Name> in Layering.cmake
# when a later layer).
function(zave_platform_layer name)
  cmake_parse_arguments(ARG "" "" "DEPS;PRIVATE_DEPS;TEST_DEPS" ${ARGN})
  zave_collect_sources(srcs "${CMAKE_CURRENT_SOURCE_DIR}")
  zave_nonempty_sources(srcs ${name} ${srcs})
  add_library(${name} ${ZAVE_LIBRARY_TYPE} ${srcs})
  zave_common_target_settings(${name})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS} Threads::Threads PRIVATE ${ARG_PRIVATE_DEPS})
  zave_add_tests(${name} "${CMAKE_CURRENT_SOURCE_DIR}/Tests" ${name} ${ARG_TEST_DEPS})
endfunction()

# One of the ten libraries: <Name>/Sources as a shared library (static in the
# Release app's own build, see CMakeLists.txt) linking what the layering table
# allows, plus the platform layers it names; tests in <Name>/Tests, which also
# link TEST_DEPS.
function(zave_library name)
  cmake_parse_arguments(ARG "" "" "PLATFORM;PRIVATE_DEPS;TEST_DEPS" ${ARGN})
  zave_collect_sources(srcs "${CMAKE_CURRENT_SOURCE_DIR}/Sources")
  zave_nonempty_sources(srcs ${name} ${srcs})
  add_library(${name} ${ZAVE_LIBRARY_TYPE} ${srcs})
  zave_common_target_settings(${name})
  target_link_libraries(${name} PUBLIC ${ZAVE_LINKS_${name}} ${ARG_PLATFORM} Runtime Threads::Threads
                                PRIVATE ${ARG_PRIVATE_DEPS})
  zave_add_tests(${name} "${CMAKE_CURRENT_SOURCE_DIR}/Tests" ${name} ${ARG_TEST_DEPS})
endfunction()
