# Installation: the header, the shared library with its versioned soname, a
# CMake package (find_package(ZirConv) -> ZirConv::zirconv) and zirconv.pc.
# On Windows the library is bin/zirconv.dll, with its import library
# zirconv.dll.a and the definition file zirconv.def (cmake/windows.cmake) in
# lib/.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(ZIRCONV_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/ZirConv)

install(TARGETS zirconv EXPORT ZirConvTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime NAMELINK_COMPONENT development
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT runtime
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(FILES ${PROJECT_SOURCE_DIR}/include/zirconv.h
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT development)

install(EXPORT ZirConvTargets NAMESPACE ZirConv::
  DESTINATION ${ZIRCONV_CMAKE_DIR} COMPONENT development)
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/ZirConvConfig.cmake.in
  ${PROJECT_BINARY_DIR}/ZirConvConfig.cmake INSTALL_DESTINATION ${ZIRCONV_CMAKE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/ZirConvConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/ZirConvConfig.cmake ${PROJECT_BINARY_DIR}/ZirConvConfigVersion.cmake
  DESTINATION ${ZIRCONV_CMAKE_DIR} COMPONENT development)

# pkg-config: the prefix is found from the .pc file's own place, so the
# file stays right when the install prefix is chosen at install time.
file(RELATIVE_PATH ZIRCONV_PC_TO_PREFIX
  /prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig /prefix)
string(REGEX REPLACE "/$" "" ZIRCONV_PC_TO_PREFIX "${ZIRCONV_PC_TO_PREFIX}")
set(ZIRCONV_PC_LIBDIR "\${prefix}/${CMAKE_INSTALL_LIBDIR}")
set(ZIRCONV_PC_INCLUDEDIR "\${prefix}/${CMAKE_INSTALL_INCLUDEDIR}")
configure_file(${CMAKE_CURRENT_LIST_DIR}/zirconv.pc.in ${PROJECT_BINARY_DIR}/zirconv.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/zirconv.pc
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT development)
