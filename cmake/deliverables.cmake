# The deliverables, built from the one list of evaluators (read by the
# top-level CMakeLists.txt) for any host.
#
#   BIPEDKIN_DELIVERABLES        the rows and bipedkin_batch: every MEX file of a host
#   BIPEDKIN_HELP_FILES_<host>   their help files (bipedkin_add_help_files)
#
# bipedkin_add_deliverable(NAME HOST host) adds one MEX file for one host:
#   builtin  <build>/bin/NAME.so against our libmx, libmex and libemlrt
#   octave   <build>/octave/NAME.mex against Octave (targets of octave/CMakeLists.txt)
#   matlab   <build>/matlab/NAME.<mexext> through matlab_add_mex (cmake/matlab.cmake)
# A MEX file is its entry plus its row's record from the kernel library
# (kernels/mex_row.hpp), which names its kernel; the link keeps those and
# nothing else of the library (--gc-sections). A gateway row's entry is the
# host's one gateway object (gateway/entry.cpp), linked with the row's record
# as bipedkin_mex_row; it exports mexFunction alone. The record and the
# exact kernel are in the unit of the row's family that compiles the exact
# kernels, and a MEX file links that object alone, not the kernel library's
# archive: a deliverable is built once its family's exact kernels are,
# without waiting for the rest of the library (the vector and derivative
# kernels), which the quick start's first command does not need. A run-time row compiles
# constraints/deliverable.cpp with its stored build properties and exports
# mexFunction, its entry point with _initialize, _terminate and _atexit, and
# emlrtMexFcnProperties. bipedkin_batch compiles batch/batch_mex.cpp over
# the C library.

set(BIPEDKIN_DELIVERABLES ${BIPEDKIN_DELIVERABLE_ROWS} bipedkin_batch)

# What every host's build of a run-time row shares: its stored build
# properties (generated source) and its export list, in
# <build>/generated/NAME, made by the target bipedkin_properties_NAME.
find_package(ZLIB REQUIRED)
add_executable(bipedkin_make_properties ${PROJECT_SOURCE_DIR}/constraints/make_properties.cpp)
target_link_libraries(bipedkin_make_properties PRIVATE bipedkin_mat5 ZLIB::ZLIB)
set_target_properties(bipedkin_make_properties PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/generated)

set(bipedkin_resolved_functions ${PROJECT_SOURCE_DIR}/constraints/resolved_functions.txt)
foreach(name IN LISTS BIPEDKIN_DELIVERABLE_ROWS)
  if(NOT BIPEDKIN_KIND_${name} STREQUAL "runtime")
    continue()
  endif()
  set(entry ${BIPEDKIN_ENTRY_${name}})
  set(generated ${PROJECT_BINARY_DIR}/generated/${name})
  add_custom_command(
    OUTPUT ${generated}/resolved_functions.inc
    COMMAND ${CMAKE_COMMAND} -E make_directory ${generated}
    COMMAND bipedkin_make_properties ${bipedkin_resolved_functions} ${entry} ${generated}/resolved_functions.inc
    DEPENDS bipedkin_make_properties ${bipedkin_resolved_functions}
    COMMENT "Storing the build properties of ${name}"
    VERBATIM)
  add_custom_target(bipedkin_properties_${name} DEPENDS ${generated}/resolved_functions.inc)
  set(ENTRY ${entry})
  configure_file(${PROJECT_SOURCE_DIR}/constraints/exports.map.in ${generated}/exports.map @ONLY)
endforeach()

# A host's MEX interface, for bipedkin_add_deliverable: per host, the
# libraries a deliverable links (API) and a run-time row links too (EMLRT),
# and where its MEX files go (DIR, SUFFIX). MATLAB's are matlab_add_mex's.
set(BIPEDKIN_HOST_builtin_API bipedkin_mex)
set(BIPEDKIN_HOST_builtin_EMLRT bipedkin_emlrt)
set(BIPEDKIN_HOST_builtin_DIR ${BIPEDKIN_MEX_DIR})
set(BIPEDKIN_HOST_builtin_SUFFIX .so)

# The object of the kernel library's unit of a family's exact kernels
# (kernels/CMakeLists.txt), as a generator expression: its path, which a
# link names and depends on as a file, so that the build makes that object
# alone first and not the library's other units. A build that links
# another build's library (BIPEDKIN_PREBUILT_LIBRARIES) has no objects of
# its own, and its MEX files link the archive.
if(TARGET bipedkin_kernel_objects)
  get_target_property(kernel_sources bipedkin_kernel_objects SOURCES)
  foreach(family IN LISTS BIPEDKIN_FAMILIES)
    if(NOT "${PROJECT_BINARY_DIR}/kernels/exact_${family}.cpp" IN_LIST kernel_sources)
      message(FATAL_ERROR "cmake/deliverables.cmake: the kernel library has no unit kernels/exact_${family}.cpp "
                          "in the build tree, whose object a MEX file of the family ${family} links")
    endif()
    set(BIPEDKIN_EXACT_UNIT_${family}
        "$<FILTER:$<TARGET_OBJECTS:bipedkin_kernel_objects>,INCLUDE,/exact_${family}\\.cpp${CMAKE_CXX_OUTPUT_EXTENSION}$>")
  endforeach()
endif()

function(bipedkin_add_deliverable name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "HOST" "")
  set(host ${arg_HOST})
  if(host STREQUAL "builtin")
    set(target ${name})
  else()
    set(target ${host}_${name})
  endif()

  set(definitions "")
  set(includes "")
  set(unit "")
  set(libraries "")
  set(options -Wl,--as-needed)
  set(exports ${PROJECT_SOURCE_DIR}/gateway/exports.map)
  if(name STREQUAL "bipedkin_batch")
    set(sources ${PROJECT_SOURCE_DIR}/batch/batch_mex.cpp)
    set(libraries bipedkin_gateway_scope bipedkin_registry bipedkin_static)
  elseif(BIPEDKIN_KIND_${name} STREQUAL "gateway")
    set(sources $<TARGET_OBJECTS:bipedkin_gateway_${host}>)
    set(unit "${BIPEDKIN_EXACT_UNIT_${BIPEDKIN_FAMILY_${name}}}")
    if(unit)
      set(libraries "")
      list(APPEND options ${unit})
    else()
      set(libraries bipedkin_kernels)
    endif()
    list(APPEND options -Wl,--defsym=bipedkin_mex_row=bipedkin_row_${name} -Wl,--undefined=bipedkin_row_${name}
         -Wl,--gc-sections)
  elseif(BIPEDKIN_KIND_${name} STREQUAL "runtime")
    set(generated ${PROJECT_BINARY_DIR}/generated/${name})
    set(sources ${PROJECT_SOURCE_DIR}/constraints/deliverable.cpp)
    set(definitions BIPEDKIN_DELIVERABLE_NAME=${name} BIPEDKIN_CONSTRAINT_ENTRY=${BIPEDKIN_ENTRY_${name}})
    set(includes ${generated})
    set(libraries bipedkin_gateway ${BIPEDKIN_HOST_${host}_EMLRT})
    list(APPEND options -Wl,--gc-sections)
    set(exports ${generated}/exports.map)
  else()
    message(FATAL_ERROR "bipedkin_add_deliverable: no row ${name}")
  endif()

  if(host STREQUAL "matlab")
    matlab_add_mex(NAME ${target} MODULE SRC ${sources} OUTPUT_NAME ${name} LINK_TO ${libraries})
    # MATLAB's own export list would hide the run-time rows' entry points:
    # ours replaces it, with MATLAB's version function where the MEX file
    # has one.
    if(BIPEDKIN_MEX_EXTRA_EXPORTS)
      set(map ${PROJECT_BINARY_DIR}/generated/matlab/${name}.map)
      file(READ ${exports} content)
      string(REPLACE "global: mexFunction;" "global: mexFunction;${BIPEDKIN_MEX_EXTRA_EXPORTS}" content "${content}")
      file(CONFIGURE OUTPUT ${map} CONTENT "${content}")
      set(exports ${map})
    endif()
    set_target_properties(${target} PROPERTIES LINK_FLAGS "-Wl,--version-script,${exports} -Wl,--no-undefined")
    target_link_options(${target} PRIVATE ${options})
  else()
    add_library(${target} MODULE ${sources})
    target_link_libraries(${target} PRIVATE ${BIPEDKIN_HOST_${host}_API} ${libraries})
    target_link_options(${target} PRIVATE ${options} -Wl,--version-script=${exports} ${BIPEDKIN_PLUGIN_LINK_OPTIONS})
  endif()
  target_compile_definitions(${target} PRIVATE ${definitions})
  target_include_directories(${target} PRIVATE ${includes})
  if(BIPEDKIN_KIND_${name} STREQUAL "runtime")
    add_dependencies(${target} bipedkin_properties_${name})
  endif()
  set_target_properties(${target} PROPERTIES PREFIX "" OUTPUT_NAME ${name} LIBRARY_OUTPUT_DIRECTORY ${BIPEDKIN_HOST_${host}_DIR}
                        LINK_DEPENDS "${exports};${unit}" BUILD_RPATH "$ORIGIN" INSTALL_RPATH "$ORIGIN" LINKER_LANGUAGE CXX)
  if(NOT host STREQUAL "matlab")
    set_target_properties(${target} PROPERTIES SUFFIX ${BIPEDKIN_HOST_${host}_SUFFIX})
  endif()
  add_dependencies(${host}_deliverables ${target})
endfunction()

# Every deliverable for one host, gathered in the target <host>_deliverables,
# with the host's one gateway object: the entry compiled against the host's
# MEX interface (API, or for MATLAB its include folders and definitions).
function(bipedkin_add_deliverables host)
  add_custom_target(${host}_deliverables ${ARGN})
  add_library(bipedkin_gateway_${host} OBJECT ${PROJECT_SOURCE_DIR}/gateway/entry.cpp)
  target_link_libraries(bipedkin_gateway_${host} PRIVATE bipedkin_gateway)
  if(host STREQUAL "matlab")
    target_include_directories(bipedkin_gateway_${host} PRIVATE ${Matlab_INCLUDE_DIRS})
    target_compile_definitions(bipedkin_gateway_${host} PRIVATE MATLAB_MEX_FILE ${BIPEDKIN_MATLAB_API_MACRO})
  else()
    target_link_libraries(bipedkin_gateway_${host} PRIVATE ${BIPEDKIN_HOST_${host}_API})
  endif()
  foreach(name IN LISTS BIPEDKIN_DELIVERABLES)
    bipedkin_add_deliverable(${name} HOST ${host})
  endforeach()
endfunction()

# The help text of a real host's deliverables: NAME.m beside each NAME.mex,
# a file of comments only, which `help NAME` prints in Octave and MATLAB
# (the MEX file is what a call runs). octave/help.cpp writes one for every
# row of the list, from the row (the quantity, the output's shape, the
# input's form); octave/bipedkin_batch.m is bipedkin_batch's. Into the
# host's folder, by the target <host>_help, part of <host>_deliverables;
# BIPEDKIN_HELP_FILES_<host> lists them.
function(bipedkin_add_help_files host)
  if(NOT TARGET bipedkin_write_help)
    add_executable(bipedkin_write_help ${PROJECT_SOURCE_DIR}/octave/help.cpp)
    target_link_libraries(bipedkin_write_help PRIVATE bipedkin_registry)
    set_target_properties(bipedkin_write_help PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/generated)
  endif()
  set(dir ${BIPEDKIN_HOST_${host}_DIR})
  set(files "")
  foreach(name IN LISTS BIPEDKIN_DELIVERABLE_ROWS)
    list(APPEND files ${dir}/${name}.m)
  endforeach()
  add_custom_command(OUTPUT ${files}
                     COMMAND ${CMAKE_COMMAND} -E make_directory ${dir}
                     COMMAND bipedkin_write_help ${dir}
                     DEPENDS bipedkin_write_help
                     COMMENT "Writing the help text of the ${host} deliverables"
                     VERBATIM)
  add_custom_command(OUTPUT ${dir}/bipedkin_batch.m
                     COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/octave/bipedkin_batch.m ${dir}/bipedkin_batch.m
                     DEPENDS ${PROJECT_SOURCE_DIR}/octave/bipedkin_batch.m
                     VERBATIM)
  list(APPEND files ${dir}/bipedkin_batch.m)
  add_custom_target(${host}_help DEPENDS ${files})
  add_dependencies(${host}_deliverables ${host}_help)
  set(BIPEDKIN_HELP_FILES_${host} ${files} PARENT_SCOPE)
endfunction()
