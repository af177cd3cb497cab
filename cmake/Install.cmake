# cmake --install: the psd30 tool, the module, and hostkit (static library and
# headers, with the Kro declarations it includes) as a CMake package, so that
# another C++ host can find_package(hostkit) and load the module through it:
#
#     find_package(hostkit REQUIRED)
#     target_link_libraries(myhost PRIVATE hostkit::hostkit)
#     # the module file: ${hostkit_PS30_MODULE}
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(PS30_PACKAGE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/hostkit)

# The module: on Windows beside the tool, elsewhere in the library folder
# (where the tool also looks for it).
install(TARGETS ps30agent
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
if(TARGET psd30)
  install(TARGETS psd30 RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()

install(TARGETS hostkit EXPORT hostkitTargets
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
# The headers of both folders' top level (hostkit's platform files stay out).
foreach(folder host hostkit)
  file(GLOB PS30_INSTALLED_HEADERS CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${folder}/*.h)
  install(FILES ${PS30_INSTALLED_HEADERS} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/${folder})
endforeach()
install(EXPORT hostkitTargets NAMESPACE hostkit:: DESTINATION ${PS30_PACKAGE_DIR})

if(WIN32)
  set(PS30_MODULE_INSTALL_PATH ${CMAKE_INSTALL_BINDIR}/PS30Agent.dll)
else()
  set(PS30_MODULE_INSTALL_PATH
      ${CMAKE_INSTALL_LIBDIR}/${CMAKE_SHARED_LIBRARY_PREFIX}ps30agent${CMAKE_SHARED_LIBRARY_SUFFIX})
endif()
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/hostkitConfig.cmake.in
  ${PROJECT_BINARY_DIR}/hostkitConfig.cmake
  INSTALL_DESTINATION ${PS30_PACKAGE_DIR}
  PATH_VARS CMAKE_INSTALL_INCLUDEDIR PS30_MODULE_INSTALL_PATH)
write_basic_package_version_file(${PROJECT_BINARY_DIR}/hostkitConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/hostkitConfig.cmake ${PROJECT_BINARY_DIR}/hostkitConfigVersion.cmake
  DESTINATION ${PS30_PACKAGE_DIR})
