# Fails when a source file includes a header of a library that its own library
# may not link (the table in Layering.cmake), or when a platform layer includes
# one of the system's libraries or the app.
# Run as: cmake -DZAVE_SOURCE_DIR=<repo> -P cmake/CheckLayering.cmake
include("${CMAKE_CURRENT_LIST_DIR}/Layering.cmake")

set(internal ${ZAVE_LIBRARIES} App Mivell)
set(violations "")

function(check_tree tree allowed)
  file(GLOB_RECURSE files "${ZAVE_SOURCE_DIR}/${tree}/*.hpp" "${ZAVE_SOURCE_DIR}/${tree}/*.h"
                          "${ZAVE_SOURCE_DIR}/${tree}/*.cpp" "${ZAVE_SOURCE_DIR}/${tree}/*.ipp")
  foreach(file IN LISTS files)
    file(STRINGS "${file}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<][A-Za-z]+/")
    foreach(line IN LISTS lines)
      string(REGEX MATCH "include[ \t]*[\"<]([A-Za-z]+)/" _ "${line}")
      set(top "${CMAKE_MATCH_1}")
      list(FIND internal "${top}" is_internal)
      list(FIND allowed "${top}" is_allowed)
      if(NOT is_internal EQUAL -1 AND is_allowed EQUAL -1)
        file(RELATIVE_PATH rel "${ZAVE_SOURCE_DIR}" "${file}")
        list(APPEND violations "${rel}: ${line}")
      endif()
    endforeach()
  endforeach()
  set(violations "${violations}" PARENT_SCOPE)
endfunction()

foreach(lib IN LISTS ZAVE_LIBRARIES)
  check_tree(${lib} "${lib};${ZAVE_LINKS_${lib}}")
endforeach()
check_tree(App "App;Mivell;${ZAVE_LIBRARIES}")
check_tree(Mivell "App;Mivell;${ZAVE_LIBRARIES}")
check_tree(Platform "")

if(violations)
  list(JOIN violations "\n  " text)
  message(FATAL_ERROR "Includes across layers that the link table does not allow:\n  ${text}")
endif()
message(STATUS "Layering: every include stays within the allowed links")
