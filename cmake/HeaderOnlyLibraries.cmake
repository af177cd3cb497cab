# ps30_header_only_library(TARGET PACKAGE HEADER DEBIAN_PACKAGE)
#
# A header-only library's target: from its CMake package when there is one;
# otherwise (as in the cross build, whose packages come from the target's root
# only) an imported target over the build machine's copy of its headers. Only
# the library's own directory is staged for the compiler, never the machine's
# include directory as a whole, whose C library headers would shadow the cross
# compiler's.
function(ps30_header_only_library target package header debianPackage)
  find_package(${package} CONFIG QUIET GLOBAL)
  if(TARGET ${target})
    return()
  endif()
  string(MAKE_C_IDENTIFIER "PS30_${package}_INCLUDE_DIR" includeVariable)
  find_path(${includeVariable} ${header} PATHS /usr/include NO_CMAKE_FIND_ROOT_PATH
            DOC "Directory holding ${header}")
  if(NOT ${includeVariable})
    message(FATAL_ERROR "${package} not found (Debian: apt-get install ${debianPackage})")
  endif()
  string(REGEX MATCH "^[^/]+" headerDirectory "${header}")
  set(staged ${CMAKE_BINARY_DIR}/staged-headers/${package})
  file(MAKE_DIRECTORY ${staged})
  file(CREATE_LINK ${${includeVariable}}/${headerDirectory} ${staged}/${headerDirectory} SYMBOLIC)
  add_library(${target} INTERFACE IMPORTED GLOBAL)
  target_include_directories(${target} SYSTEM INTERFACE ${staged})
endfunction()
