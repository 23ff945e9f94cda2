# The Octave MEX files as an Octave package, <build>/bipedkin-VERSION.tar.gz
# (target octave_package, part of the default build), for pkg install:
#
#   bipedkin-VERSION/DESCRIPTION, COPYING, INDEX   what pkg reads (octave/package)
#   bipedkin-VERSION/pre_install.m                 refuses any Octave but this one
#   bipedkin-VERSION/inst/ARCH/                    every NAME.mex of <build>/octave, its help
#                                                  file NAME.m, and libbipedkin_mx700.so,
#                                                  libbipedkin_emlrt.so
#
# ARCH is Octave's name for its folder of compiled files (machine type and
# interface version, e.g. x86_64-pc-linux-gnu-api-v57): pkg install moves
# inst/ARCH there, all of it into one folder, where each MEX file finds the
# two libraries through $ORIGIN. The MEX files are the ones built here, for
# this Octave: the archive is for this Octave's version and machine type
# alone, and its pre_install.m refuses another.
#
# The tree is laid out by cmake --install (component
# bipedkin_octave_package, outside a plain install), which gives the
# copies their install run path: $ORIGIN, then Octave's library folder
# (for liboctinterp, which Octave has loaded anyway, and for ldd), and no
# folder of the build tree. Included from octave/CMakeLists.txt.

bipedkin_mkoctfile_value(OCTAVE_VERSION BIPEDKIN_OCTAVE_VERSION)
bipedkin_mkoctfile_value(CANONICAL_HOST_TYPE BIPEDKIN_OCTAVE_HOST)
bipedkin_mkoctfile_value(API_VERSION BIPEDKIN_OCTAVE_API)
if(NOT BIPEDKIN_OCTAVE_VERSION OR NOT BIPEDKIN_OCTAVE_HOST OR NOT BIPEDKIN_OCTAVE_API)
  message(FATAL_ERROR "mkoctfile (${BIPEDKIN_MKOCTFILE}) names no Octave version, machine type or interface version: "
                      "the Octave package cannot be made (or -DBIPEDKIN_OCTAVE=OFF)")
endif()
set(BIPEDKIN_OCTAVE_ARCH ${BIPEDKIN_OCTAVE_HOST}-${BIPEDKIN_OCTAVE_API})

set(package_source ${PROJECT_SOURCE_DIR}/octave/package)
set(package_generated ${PROJECT_BINARY_DIR}/generated/octave-package)
set(package_top bipedkin-${PROJECT_VERSION})
set(package_stage ${package_generated}/stage)
set(BIPEDKIN_OCTAVE_PACKAGE ${PROJECT_BINARY_DIR}/${package_top}.tar.gz)

# DESCRIPTION and pre_install.m. The date is the configuration's
# (SOURCE_DATE_EPOCH when set); the system libraries are those the MEX
# files need besides Octave's and the C and C++ run times.
set(BIPEDKIN_PACKAGE_TITLE "Kinematic evaluators of a two-legged robot model")
string(TIMESTAMP BIPEDKIN_PACKAGE_DATE "%Y-%m-%d" UTC)
set(BIPEDKIN_PACKAGE_REQUIREMENTS zlib)
if(BIPEDKIN_FAST_PATHS)
  string(APPEND BIPEDKIN_PACKAGE_REQUIREMENTS ", sleef")
endif()
configure_file(${package_source}/DESCRIPTION.in ${package_generated}/DESCRIPTION @ONLY)
configure_file(${package_source}/pre_install.m.in ${package_generated}/pre_install.m @ONLY)

# INDEX: every MEX file under the heading of the first pattern its name
# matches, for pkg describe -verbose; the last heading takes the rest.
set(index_patterns ^pos_ ^rot_ ^omega_ ^angjac_ ^jac_ ^jacdot_ "^(actuation_matrix|dyn_sparsity_)" ^constraint_
                   ^bipedkin_batch$ .)
set(index_headings "Site positions" "Site rotations" "Angular velocities" "Angular-velocity Jacobians"
                   "Translational Jacobians" "Translational Jacobian rates"
                   "Actuation matrix and sparsity patterns of the dynamics" "Constraint Jacobians and their rates"
                   "Many states in one call" "Other evaluators")
list(LENGTH index_patterns heading_count)
math(EXPR last_heading "${heading_count} - 1")
foreach(name IN LISTS BIPEDKIN_DELIVERABLES)
  foreach(k RANGE ${last_heading})
    list(GET index_patterns ${k} pattern)
    if(name MATCHES "${pattern}")
      string(APPEND index_names_${k} "  ${name}\n")
      break()
    endif()
  endforeach()
endforeach()
set(index "bipedkin >> ${BIPEDKIN_PACKAGE_TITLE}\n")
foreach(k RANGE ${last_heading})
  if(DEFINED index_names_${k})
    list(GET index_headings ${k} heading)
    string(APPEND index "${heading}\n${index_names_${k}}")
  endif()
endforeach()
file(CONFIGURE OUTPUT ${package_generated}/INDEX CONTENT "${index}" @ONLY)

# What cmake --install --component bipedkin_octave_package lays out, quietly.
set(CMAKE_INSTALL_MESSAGE NEVER)
set(package_mex_targets ${BIPEDKIN_DELIVERABLES})
list(TRANSFORM package_mex_targets PREPEND octave_)
set_target_properties(${package_mex_targets} PROPERTIES INSTALL_RPATH "$ORIGIN;${octave_library_dir}")
install(TARGETS ${package_mex_targets} bipedkin_octave_mx700 bipedkin_octave_emlrt
        LIBRARY DESTINATION inst/${BIPEDKIN_OCTAVE_ARCH} COMPONENT bipedkin_octave_package EXCLUDE_FROM_ALL)
# The help files beside the MEX files: in the same folder, Octave calls the
# MEX file and prints the help file's text.
install(FILES ${BIPEDKIN_HELP_FILES_octave} DESTINATION inst/${BIPEDKIN_OCTAVE_ARCH}
        COMPONENT bipedkin_octave_package EXCLUDE_FROM_ALL)
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION . RENAME COPYING
        COMPONENT bipedkin_octave_package EXCLUDE_FROM_ALL)
install(FILES ${package_generated}/DESCRIPTION ${package_generated}/INDEX ${package_generated}/pre_install.m
        DESTINATION . COMPONENT bipedkin_octave_package EXCLUDE_FROM_ALL)

# The archive, from a fresh tree each time (no file of an earlier build
# left in it; cmake/octave-package-pack.cmake). It is made again when a
# MEX file, a library, the metadata or the install rules change.
add_custom_command(
  OUTPUT ${BIPEDKIN_OCTAVE_PACKAGE}
  COMMAND ${CMAKE_COMMAND} -DBUILD_DIR=${PROJECT_BINARY_DIR} -DCONFIG=$<CONFIG> -DSTAGE=${package_stage}
          -DTOP=${package_top} -DARCHIVE=${BIPEDKIN_OCTAVE_PACKAGE} -P ${PROJECT_SOURCE_DIR}/cmake/octave-package-pack.cmake
  DEPENDS ${package_mex_targets} bipedkin_octave_mx700 bipedkin_octave_emlrt ${BIPEDKIN_HELP_FILES_octave}
          ${PROJECT_SOURCE_DIR}/LICENSE
          ${package_generated}/DESCRIPTION ${package_generated}/INDEX ${package_generated}/pre_install.m
          ${CMAKE_CURRENT_BINARY_DIR}/cmake_install.cmake ${PROJECT_SOURCE_DIR}/cmake/octave-package-pack.cmake
  COMMENT "Packing the Octave MEX files as ${package_top}.tar.gz"
  VERBATIM)
add_custom_target(octave_package ALL DEPENDS ${BIPEDKIN_OCTAVE_PACKAGE})
