# The plug-in's layers: each folder is one target that links only the layers
# below it, and its sources include only headers of its own folder and of the
# folders below (by their path from the repository's top, as everywhere):
#
#   host/ (kro_headers) <- document/ <- pixels/ <- render/ <-+
#   host/               <- objects/ ---------------------------+- reader/ <- frame/ <- the modules
#
# ps30_plugin_layer(FOLDER KIND [BELOW layer...]) makes the target ps30_FOLDER,
# a STATIC or OBJECT library linking kro_headers and the layers BELOW (by
# folder name), and notes the folders its sources may include: its own, host/
# and whatever the layers below may include. ps30_check_layer_includes(), once
# every layer is made, checks each layer's sources against those folders
# before any of them compiles, so an include of a higher layer fails the build.

set(PS30_LAYER_CHECK_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/CheckLayerIncludes.cmake)

function(ps30_plugin_layer folder kind)
  cmake_parse_arguments(PARSE_ARGV 2 arg "" "" "BELOW")
  set(target ps30_${folder})
  add_library(${target} ${kind})
  target_link_libraries(${target} PUBLIC kro_headers)
  set(sees ${folder} host)
  foreach(lower IN LISTS arg_BELOW)
    if(NOT TARGET ps30_${lower})
      message(FATAL_ERROR "Layer ${folder} is made before ${lower}, which it links")
    endif()
    target_link_libraries(${target} PUBLIC ps30_${lower})
    get_property(lower_sees GLOBAL PROPERTY PS30_LAYER_SEES_${lower})
    list(APPEND sees ${lower_sees})
  endforeach()
  list(REMOVE_DUPLICATES sees)
  set_property(GLOBAL PROPERTY PS30_LAYER_SEES_${folder} ${sees})
  set_property(GLOBAL APPEND PROPERTY PS30_PLUGIN_LAYERS ${folder})
  set_target_properties(${target} PROPERTIES CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
  ps30_warnings(${target})
  add_dependencies(${target} ps30_layer_includes)
endfunction()

# One check per layer, host/ included (it sees only itself), each rerun when a
# file of its folder changes; the target ps30_layer_includes runs them all.
function(ps30_check_layer_includes)
  set_property(GLOBAL PROPERTY PS30_LAYER_SEES_host host)
  get_property(layers GLOBAL PROPERTY PS30_PLUGIN_LAYERS)
  set(stamps "")
  file(MAKE_DIRECTORY ${PROJECT_BINARY_DIR}/layer-includes)
  foreach(folder IN ITEMS host ${layers})
    get_property(sees GLOBAL PROPERTY PS30_LAYER_SEES_${folder})
    list(JOIN sees "," sees_joined)
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS
         ${PROJECT_SOURCE_DIR}/${folder}/*.h ${PROJECT_SOURCE_DIR}/${folder}/*.cpp)
    set(stamp ${PROJECT_BINARY_DIR}/layer-includes/${folder}.checked)
    add_custom_command(OUTPUT ${stamp}
      COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${PROJECT_SOURCE_DIR} -DLAYER=${folder} -DSEES=${sees_joined}
              -DSTAMP=${stamp} -P ${PS30_LAYER_CHECK_SCRIPT}
      DEPENDS ${sources} ${PS30_LAYER_CHECK_SCRIPT}
      COMMENT "Checking that ${folder}/ includes only ${sees_joined}"
      VERBATIM)
    list(APPEND stamps ${stamp})
  endforeach()
  add_custom_target(ps30_layer_includes DEPENDS ${stamps})
endfunction()
