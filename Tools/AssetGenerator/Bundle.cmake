# The app bundle's resources, made at build time into the folder of bin/Zave:
#   Strings/<language>/Localizable.json  copied from App/Resources/Strings
#   Assets/<name>@2x.png, @3x.png        drawn by ZaveAssetGenerator
#   Animations/<name>.json               the spinner animations, ours
#   landing.mp4, classIntro.mov          drawn movies made by zave-movie-maker
#                                        (the welcome's loop of eight seconds,
#                                        the class intro of three)
#   introAudio.mp3                       a silent sound stub
# Included from App/CMakeLists.txt, so that the app builds them whether or not
# tests are built.
if(NOT TARGET ZaveAssetGenerator)
  add_executable(ZaveAssetGenerator ${CMAKE_SOURCE_DIR}/Tools/AssetGenerator/AssetGenerator.cpp
                                    ${CMAKE_SOURCE_DIR}/Tools/AssetGenerator/AssetList.cpp)
  target_include_directories(ZaveAssetGenerator PRIVATE "${CMAKE_SOURCE_DIR}")
  target_link_libraries(ZaveAssetGenerator PRIVATE PkgConfig::CAIRO)
  set_target_properties(ZaveAssetGenerator PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/tools")
endif()

set(ZAVE_BUNDLE_STAMP "${CMAKE_BINARY_DIR}/bundle-resources.stamp")
file(GLOB_RECURSE zave_string_tables CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/App/Resources/Strings/*.json")
add_custom_command(
  OUTPUT "${ZAVE_BUNDLE_STAMP}"
  COMMAND $<TARGET_FILE:ZaveAssetGenerator> "${ZAVE_BIN_DIR}"
  COMMAND ${CMAKE_COMMAND} -E rm -rf "${ZAVE_BIN_DIR}/Strings"
  COMMAND ${CMAKE_COMMAND} -E copy_directory "${CMAKE_SOURCE_DIR}/App/Resources/Strings" "${ZAVE_BIN_DIR}/Strings"
  COMMAND ${CMAKE_COMMAND} -E touch "${ZAVE_BUNDLE_STAMP}"
  DEPENDS ZaveAssetGenerator ${zave_string_tables}
  COMMENT "Drawing the app's assets and copying its text tables into the bundle"
  VERBATIM)
# The movies are made once per build folder (again only when the maker changes).
# The welcome's movie is a backdrop (no name, no clock): the screen's own text lies over it.
add_custom_command(
  OUTPUT "${ZAVE_BIN_DIR}/landing.mp4" "${ZAVE_BIN_DIR}/classIntro.mov"
  COMMAND ${CMAKE_COMMAND} -E make_directory "${ZAVE_BIN_DIR}"
  COMMAND $<TARGET_FILE:zave-movie-maker> "${ZAVE_BIN_DIR}/landing.mp4" 8 welcome ""
  COMMAND $<TARGET_FILE:zave-movie-maker> "${ZAVE_BIN_DIR}/classIntro.mov" 3 class-intro "Your class begins"
  DEPENDS zave-movie-maker
  COMMENT "Drawing and encoding the bundle's movies"
  VERBATIM)
add_custom_target(ZaveBundleResources DEPENDS "${ZAVE_BUNDLE_STAMP}" "${ZAVE_BIN_DIR}/landing.mp4"
                                              "${ZAVE_BIN_DIR}/classIntro.mov")
