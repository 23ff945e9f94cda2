# cmake -DSOURCE=motion.html.in -DTHREE_JS=three.min.js -DORBIT_CONTROLS=OrbitControls.js
#       -DOUTPUT=motion.html -P inline.cmake
# The viewer's page template with both scripts in place of their markers.
# What is inlined must not end the script element it goes in, and the two
# places bipedkin_viewer fills (motion.cpp) must each be there once.

file(READ ${SOURCE} page)
foreach(part IN ITEMS THREE_JS ORBIT_CONTROLS)
  file(READ ${${part}} script)
  string(TOLOWER "${script}" lower)
  string(FIND "${lower}" "</script" at)
  if(NOT at EQUAL -1)
    message(FATAL_ERROR "${${part}} holds '</script', which would end the page's script element")
  endif()
  string(REPLACE "@BIPEDKIN_${part}@" "${script}" page "${page}")
endforeach()
foreach(marker IN ITEMS @BIPEDKIN_VIEW_META@ @BIPEDKIN_VIEW_DATA@)
  string(FIND "${page}" "${marker}" first)
  string(FIND "${page}" "${marker}" last REVERSE)
  if(first EQUAL -1 OR NOT first EQUAL last)
    message(FATAL_ERROR "the viewer's page must hold ${marker} once")
  endif()
endforeach()
file(WRITE ${OUTPUT}.part "${page}")
file(RENAME ${OUTPUT}.part ${OUTPUT})
