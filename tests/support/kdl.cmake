# The robot as Orocos KDL chains (kdl_chain.*; the legs with their inertias,
# kdl_dynamics.*) and the benchmarks' timing of
# KDL on them (kdl_comparison.*): the library bipedkin_kdl_model, defined by
# whichever of bench/ and tests/ includes this file first, when Orocos KDL
# is found (Debian: liborocos-kdl-dev). Its property BIPEDKIN_KDL_VERSION is
# KDL's version.
if(TARGET bipedkin_kdl_model)
  return()
endif()
find_package(PkgConfig QUIET)
if(PkgConfig_FOUND)
  pkg_check_modules(OROCOS_KDL QUIET IMPORTED_TARGET GLOBAL orocos_kdl)
endif()
if(NOT OROCOS_KDL_FOUND)
  return()
endif()
add_library(bipedkin_kdl_model STATIC ${CMAKE_CURRENT_LIST_DIR}/kdl_chain.cpp
                                      ${CMAKE_CURRENT_LIST_DIR}/kdl_comparison.cpp
                                      ${CMAKE_CURRENT_LIST_DIR}/kdl_dynamics.cpp)
target_include_directories(bipedkin_kdl_model PUBLIC ${PROJECT_SOURCE_DIR}/tests)
target_link_libraries(bipedkin_kdl_model PUBLIC PkgConfig::OROCOS_KDL bipedkin_model)
set_target_properties(bipedkin_kdl_model PROPERTIES BIPEDKIN_KDL_VERSION "${OROCOS_KDL_VERSION}")
