# Installs the build into a fresh prefix and builds programs against it from
# outside the tree, then runs them:
#   - with find_package(bipedkin) in a C and C++ project, against the shared
#     and the static library (CMakeLists.txt), and in a C-only project
#     against the static library (c/CMakeLists.txt);
#   - with the compiler alone and pkg-config, against the static library
#     (bipedkin-static) and the shared one (bipedkin), whose run path lets
#     the program run without LD_LIBRARY_PATH.
# Needs BUILD_DIR, SOURCE_DIR, WORK_DIR, LIBDIR (the install's library
# folder) and PKG_CONFIG; FLAGS and LINK_FLAGS are the build's own (a
# sanitizer build's consumer must be instrumented too), and so are
# GENERATOR, MAKE_PROGRAM, C_COMPILER and CXX_COMPILER.
file(REMOVE_RECURSE ${WORK_DIR})
set(prefix ${WORK_DIR}/prefix)
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix} --component bipedkin_library
                RESULT_VARIABLE rc OUTPUT_QUIET)
if(rc)
  message(FATAL_ERROR "install failed")
endif()

set(projects . c)
set(builds build build-c)
foreach(project build IN ZIP_LISTS projects builds)
  set(build ${WORK_DIR}/${build})
  execute_process(COMMAND ${CMAKE_COMMAND} -S ${SOURCE_DIR}/${project} -B ${build} -G ${GENERATOR}
                          "-DCMAKE_MAKE_PROGRAM=${MAKE_PROGRAM}" "-DCMAKE_C_COMPILER=${C_COMPILER}"
                          "-DCMAKE_CXX_COMPILER=${CXX_COMPILER}" -DCMAKE_PREFIX_PATH=${prefix}
                          "-DCMAKE_C_FLAGS=${FLAGS}" "-DCMAKE_CXX_FLAGS=${FLAGS}" "-DCMAKE_EXE_LINKER_FLAGS=${LINK_FLAGS}"
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(rc)
    message(FATAL_ERROR "configuring the consumer project ${project} failed:\n${out}")
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} --build ${build} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(rc)
    message(FATAL_ERROR "building the consumer project ${project} failed:\n${out}")
  endif()
endforeach()

# pkg-config finds the prefix's files first.
set(ENV{PKG_CONFIG_PATH} ${prefix}/${LIBDIR}/pkgconfig)
separate_arguments(flags UNIX_COMMAND "${FLAGS}")
separate_arguments(link_flags UNIX_COMMAND "${LINK_FLAGS}")
file(MAKE_DIRECTORY ${WORK_DIR}/cc)
foreach(package IN ITEMS bipedkin-static bipedkin)
  execute_process(COMMAND ${PKG_CONFIG} --cflags --libs ${package} RESULT_VARIABLE rc OUTPUT_VARIABLE pc
                  ERROR_VARIABLE pc OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(rc)
    message(FATAL_ERROR "pkg-config --cflags --libs ${package} failed:\n${pc}")
  endif()
  separate_arguments(pc UNIX_COMMAND "${pc}")
  set(command ${C_COMPILER} ${flags} ${SOURCE_DIR}/main.c ${pc} ${link_flags} -o ${WORK_DIR}/cc/${package})
  execute_process(COMMAND ${command} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(rc)
    list(JOIN command " " shown)
    message(FATAL_ERROR "${shown}\nfailed:\n${out}")
  endif()
endforeach()

set(expected "0.030600000000000006\n0.1305\n-1.1312\nno evaluator named 'pos_nose_l' (the closest are pos_toe_l, pos_knee_l, pos_ankle_l)\n")
foreach(program build/consumer build/consumer_static build-c/consumer_c cc/bipedkin-static cc/bipedkin)
  execute_process(COMMAND ${CMAKE_COMMAND} -E env --unset=LD_LIBRARY_PATH ${WORK_DIR}/${program}
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(rc OR NOT out STREQUAL expected)
    message(FATAL_ERROR "${program} printed:\n${out}${err}\nexpected:\n${expected}")
  endif()
endforeach()
