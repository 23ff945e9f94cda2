# Makes the Octave package archive of cmake/octave-package.cmake, run with
# cmake -P: lays the package's tree out afresh in STAGE/TOP with
# cmake --install (component bipedkin_octave_package) and packs it into
# ARCHIVE, whose one folder is TOP. cmake --install reports every run path
# it sets, a line per MEX file: its output is shown only when it fails.
# Needs BUILD_DIR, CONFIG, STAGE, TOP and ARCHIVE.
file(REMOVE_RECURSE ${STAGE})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --config ${CONFIG}
                        --component bipedkin_octave_package --prefix ${STAGE}/${TOP}
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(rc)
  message(FATAL_ERROR "laying out the Octave package in ${STAGE}/${TOP} failed:\n${out}")
endif()

# Packed beside the archive and renamed, so that a failed run leaves no
# archive that looks finished.
execute_process(COMMAND ${CMAKE_COMMAND} -E tar czf ${ARCHIVE}.part ${TOP} WORKING_DIRECTORY ${STAGE}
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(rc)
  message(FATAL_ERROR "packing ${STAGE}/${TOP} into ${ARCHIVE} failed:\n${out}")
endif()
file(RENAME ${ARCHIVE}.part ${ARCHIVE})
