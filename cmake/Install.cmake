# cmake --install: the psd30 tool, the two modules, and hostkit (static library
# and headers, with the Kro declarations it includes) as a CMake package, so
# that another C++ host can find_package(hostkit) and load a module through it:
#
#     find_package(hostkit REQUIRED)
#     target_link_libraries(myhost PRIVATE hostkit::hostkit)
#     # the module files: ${hostkit_PS30_MODULE} (Photoshop 3.0 documents),
#     # ${hostkit_PSD_MODULE} (the documents later versions write)
include(CMakePackageConfigHelpers)

set(PS30_PACKAGE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/hostkit)

# The modules: on Windows beside the tool, elsewhere in the library directory
# (where the tool also looks for its default one).
if(WIN32)
  set(PS30_MODULE_INSTALL_DIR ${CMAKE_INSTALL_BINDIR})
  set(PS30_MODULE_INSTALL_PATH ${PS30_MODULE_INSTALL_DIR}/PS30Agent.dll)
  set(PSD_MODULE_INSTALL_PATH ${PS30_MODULE_INSTALL_DIR}/PSDAgent.dll)
else()
  set(PS30_MODULE_INSTALL_DIR ${CMAKE_INSTALL_LIBDIR})
  set(PS30_MODULE_INSTALL_PATH
      ${PS30_MODULE_INSTALL_DIR}/${CMAKE_SHARED_MODULE_PREFIX}ps30agent${CMAKE_SHARED_MODULE_SUFFIX})
  set(PSD_MODULE_INSTALL_PATH
      ${PS30_MODULE_INSTALL_DIR}/${CMAKE_SHARED_MODULE_PREFIX}psdagent${CMAKE_SHARED_MODULE_SUFFIX})
endif()
install(TARGETS ${PS30_AGENT_MODULES} LIBRARY DESTINATION ${PS30_MODULE_INSTALL_DIR})
if(TARGET psd30)
  install(TARGETS psd30 RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()

install(TARGETS hostkit kro_headers EXPORT hostkitTargets
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  FILE_SET HEADERS DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(EXPORT hostkitTargets NAMESPACE hostkit:: DESTINATION ${PS30_PACKAGE_DIR})

configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/hostkitConfig.cmake.in
  ${PROJECT_BINARY_DIR}/hostkitConfig.cmake
  INSTALL_DESTINATION ${PS30_PACKAGE_DIR}
  PATH_VARS CMAKE_INSTALL_INCLUDEDIR PS30_MODULE_INSTALL_PATH PSD_MODULE_INSTALL_PATH)
write_basic_package_version_file(${PROJECT_BINARY_DIR}/hostkitConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/hostkitConfig.cmake ${PROJECT_BINARY_DIR}/hostkitConfigVersion.cmake
  DESTINATION ${PS30_PACKAGE_DIR})
