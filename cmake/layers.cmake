# The folders of the source tree as layers that depend downwards only.
#
# A layer's headers are included by the folder's name ("model/linalg.hpp"),
# and a target sees a folder only when it links that folder's layer: each
# layer has its own include scope, <build>/scopes/<folder>, which holds one
# link to the folder and nothing else, and passes on the scopes of the
# layers below it. So a lower folder cannot include a higher one: its
# headers are compiled, each layer's all together, with nothing but its own
# scope and those below (the target bipedkin_<folder>_headers, part of
# every build), and an include of a higher folder fails there.
#
#   bipedkin_scope(TARGET folder)   gives TARGET (and whatever links it) the
#                                    folder's scope, the interface target
#                                    bipedkin_<folder>_scope, and compiles the
#                                    folder's headers in it
#   bipedkin_layer(folder [DEPENDS layer...])
#                                    a header-only layer: the interface target
#                                    bipedkin_<folder> with the folder's scope,
#                                    linking the layers below

function(bipedkin_scope target folder)
  set(scope ${PROJECT_BINARY_DIR}/scopes/${folder})
  file(MAKE_DIRECTORY ${scope})
  file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${folder} ${scope}/${folder} SYMBOLIC)
  if(NOT TARGET bipedkin_${folder}_scope)
    add_library(bipedkin_${folder}_scope INTERFACE)
    target_include_directories(bipedkin_${folder}_scope INTERFACE ${scope})
  endif()
  get_target_property(type ${target} TYPE)
  get_target_property(imported ${target} IMPORTED)
  if(type STREQUAL "INTERFACE_LIBRARY" OR imported)
    target_link_libraries(${target} INTERFACE bipedkin_${folder}_scope)
  else()
    target_link_libraries(${target} PUBLIC bipedkin_${folder}_scope)
  endif()
  if(TARGET bipedkin_${folder}_headers)
    return()
  endif()

  # Every header of the folder, compiled together in the layer's scope.
  file(GLOB_RECURSE headers CONFIGURE_DEPENDS RELATIVE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/${folder}/*.hpp)
  if(NOT headers)
    return()
  endif()
  list(SORT headers)
  set(content "// Every header of ${folder}/, compiled in its layer's scope (cmake/layers.cmake).\n")
  foreach(header IN LISTS headers)
    string(APPEND content "#include \"${header}\"\n")
  endforeach()
  set(check ${PROJECT_BINARY_DIR}/scopes/checks/${folder}.cpp)
  file(CONFIGURE OUTPUT ${check} CONTENT "${content}")
  add_library(bipedkin_${folder}_headers OBJECT ${check})
  target_link_libraries(bipedkin_${folder}_headers PRIVATE ${target})
endfunction()

function(bipedkin_layer folder)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "DEPENDS")
  add_library(bipedkin_${folder} INTERFACE)
  foreach(layer IN LISTS arg_DEPENDS)
    target_link_libraries(bipedkin_${folder} INTERFACE bipedkin_${layer})
  endforeach()
  bipedkin_scope(bipedkin_${folder} ${folder})
endfunction()
