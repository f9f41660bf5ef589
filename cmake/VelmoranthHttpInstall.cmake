# What `cmake --install` puts in place for the Linux library: the header, libVelmoranthHttp.so
# with its version links, a CMake package (find_package(VelmoranthHttp) gives the imported
# target VelmoranthHttp::VelmoranthHttp) and a pkg-config file (VelmoranthHttp.pc).
# Component "runtime" is the versioned library a host runs with; "development" is everything
# a build needs (the Debian packages split along these, see VelmoranthHttpPackaging.cmake).
include(CMakePackageConfigHelpers)

set(VH_CMAKE_PACKAGE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/VelmoranthHttp)

install(TARGETS VelmoranthHttp EXPORT VelmoranthHttpTargets
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
                COMPONENT runtime NAMELINK_COMPONENT development)
install(FILES ${PROJECT_SOURCE_DIR}/include/VelmoranthHttp.h
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT development)
install(EXPORT VelmoranthHttpTargets NAMESPACE VelmoranthHttp::
        DESTINATION ${VH_CMAKE_PACKAGE_DIR} COMPONENT development)

configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/VelmoranthHttpConfig.cmake.in
  ${PROJECT_BINARY_DIR}/package/VelmoranthHttpConfig.cmake
  INSTALL_DESTINATION ${VH_CMAKE_PACKAGE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/package/VelmoranthHttpConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
# The .pc file finds the prefix from its own place, so the tree can be installed anywhere.
file(RELATIVE_PATH VH_PC_TO_PREFIX /prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig /prefix)
string(REGEX REPLACE "/$" "" VH_PC_TO_PREFIX "${VH_PC_TO_PREFIX}")
configure_file(${CMAKE_CURRENT_LIST_DIR}/VelmoranthHttp.pc.in
  ${PROJECT_BINARY_DIR}/package/VelmoranthHttp.pc @ONLY)

install(FILES ${PROJECT_BINARY_DIR}/package/VelmoranthHttpConfig.cmake
              ${PROJECT_BINARY_DIR}/package/VelmoranthHttpConfigVersion.cmake
        DESTINATION ${VH_CMAKE_PACKAGE_DIR} COMPONENT development)
install(FILES ${PROJECT_BINARY_DIR}/package/VelmoranthHttp.pc
        DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT development)
