# The psd30 command-line tool. It reaches the plug-in only through hostkit's
# module loader; the platform pieces (SHA-256, terminal test, the executable's
# own path) and PNG writing live in files of their own so that another
# platform's build can swap them.
if(WIN32)
  set(PS30_WITH_PNG_DEFAULT OFF)
else()
  set(PS30_WITH_PNG_DEFAULT ON)
endif()
option(PS30_WITH_PNG "Write PNG files with libpng" ${PS30_WITH_PNG_DEFAULT})

# Header-only libraries: prefer their CMake packages; a cross build may take the
# build machine's headers.
find_package(CLI11 CONFIG QUIET)
find_package(nlohmann_json 3 CONFIG QUIET)
# The tests use these targets too.
foreach(target CLI11::CLI11 nlohmann_json::nlohmann_json)
  if(TARGET ${target})
    get_target_property(PS30_TARGET_GLOBAL ${target} IMPORTED_GLOBAL)
    if(NOT PS30_TARGET_GLOBAL)
      set_target_properties(${target} PROPERTIES IMPORTED_GLOBAL TRUE)
    endif()
  endif()
endforeach()
# Without its package, a header-only library's target is made from the headers
# found in the cache variable includeVariable (searched for when unset).
function(ps30_header_library target header includeVariable name debianPackage)
  if(TARGET ${target})
    return()
  endif()
  find_path(${includeVariable} ${header} PATHS /usr/include NO_CMAKE_FIND_ROOT_PATH)
  if(NOT ${includeVariable})
    message(FATAL_ERROR "${name} not found (Debian: apt-get install ${debianPackage})")
  endif()
  add_library(${target} INTERFACE IMPORTED GLOBAL)
  target_compile_options(${target} INTERFACE "SHELL:-isystem ${${includeVariable}}")
endfunction()
ps30_header_library(CLI11::CLI11 CLI/CLI.hpp PS30_CLI11_INCLUDE_DIR CLI11 libcli11-dev)
ps30_header_library(nlohmann_json::nlohmann_json nlohmann/json.hpp PS30_NLOHMANN_INCLUDE_DIR
                    nlohmann/json nlohmann-json3-dev)

set(PS30_CLI_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/CanvasPlacement.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DigestCommand.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DocumentReport.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DocumentSource.cpp
  ${CMAKE_CURRENT_LIST_DIR}/EntryFormat.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ExportCommand.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FileHeader.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FileLayout.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FileNames.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Hex.cpp
  ${CMAKE_CURRENT_LIST_DIR}/HtmlPage.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ImageConsumer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ImageExport.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ImageWriter.cpp
  ${CMAKE_CURRENT_LIST_DIR}/InfoCommand.cpp
  ${CMAKE_CURRENT_LIST_DIR}/InfoJson.cpp
  ${CMAKE_CURRENT_LIST_DIR}/InfoText.cpp
  ${CMAKE_CURRENT_LIST_DIR}/InterruptCleanup.cpp
  ${CMAKE_CURRENT_LIST_DIR}/LayersJson.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MacRoman.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Main.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Messages.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ModuleSession.cpp
  ${CMAKE_CURRENT_LIST_DIR}/OutputDirectory.cpp
  ${CMAKE_CURRENT_LIST_DIR}/OutputFile.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PamWriter.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PixelTypes.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ProbeCommand.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ProgressBar.cpp
  ${CMAKE_CURRENT_LIST_DIR}/RefusalWords.cpp
  ${CMAKE_CURRENT_LIST_DIR}/RegisterCommand.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ResultText.cpp)
if(WIN32)
  list(APPEND PS30_CLI_SOURCES ${CMAKE_CURRENT_LIST_DIR}/windows/ExecutablePathWindows.cpp
    ${CMAKE_CURRENT_LIST_DIR}/windows/TerminalWindows.cpp ${CMAKE_CURRENT_LIST_DIR}/windows/Sha256Windows.cpp
    ${CMAKE_CURRENT_LIST_DIR}/windows/FileSafetyWindows.cpp)
else()
  list(APPEND PS30_CLI_SOURCES ${CMAKE_CURRENT_LIST_DIR}/ExecutablePathPosix.cpp
    ${CMAKE_CURRENT_LIST_DIR}/TerminalPosix.cpp ${CMAKE_CURRENT_LIST_DIR}/Sha256OpenSsl.cpp
    ${CMAKE_CURRENT_LIST_DIR}/FileSafetyPosix.cpp)
endif()
if(PS30_WITH_PNG)
  find_package(PNG REQUIRED)
  set_target_properties(PNG::PNG PROPERTIES IMPORTED_GLOBAL TRUE)
  list(APPEND PS30_CLI_SOURCES ${CMAKE_CURRENT_LIST_DIR}/PngWriter.cpp)
else()
  list(APPEND PS30_CLI_SOURCES ${CMAKE_CURRENT_LIST_DIR}/PngUnavailable.cpp)
endif()

add_executable(psd30 ${PS30_CLI_SOURCES})
target_link_libraries(psd30 PRIVATE hostkit CLI11::CLI11 nlohmann_json::nlohmann_json)
if(WIN32)
  target_link_libraries(psd30 PRIVATE bcrypt)
else()
  find_package(OpenSSL REQUIRED COMPONENTS Crypto)
  target_link_libraries(psd30 PRIVATE OpenSSL::Crypto)
endif()
if(PS30_WITH_PNG)
  target_link_libraries(psd30 PRIVATE PNG::PNG)
endif()

# Where the tool finds the module by default: beside itself, or in the install
# tree's library folder relative to its own.
include(GNUInstallDirs)
file(RELATIVE_PATH PS30_LIBDIR_FROM_BINDIR "/prefix/${CMAKE_INSTALL_BINDIR}" "/prefix/${CMAKE_INSTALL_LIBDIR}")
if(PS30_LIBDIR_FROM_BINDIR STREQUAL "")
  set(PS30_LIBDIR_FROM_BINDIR ".")
endif()
target_compile_definitions(psd30 PRIVATE
  PS30_VERSION="${PROJECT_VERSION}"
  PS30_MODULE_FILE_NAME="$<TARGET_FILE_NAME:ps30agent>"
  PS30_INSTALL_LIBDIR_FROM_BINDIR="${PS30_LIBDIR_FROM_BINDIR}")
add_dependencies(psd30 ps30agent)
ps30_warnings(psd30)
