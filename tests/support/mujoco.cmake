# The robot's exported MJCF loaded in MuJoCo (mujoco_model.*): the library
# bipedkin_mujoco_model, defined by whichever of bench/ and tests/ includes
# this file first, when MuJoCo is found (Debian: libmujoco-dev). Its header
# and library are found directly: the package's CMake target names an
# include folder of qhull's development files, which it does not need.
if(TARGET bipedkin_mujoco_model)
  return()
endif()
find_path(BIPEDKIN_MUJOCO_INCLUDE_DIR mujoco/mujoco.h)
find_library(BIPEDKIN_MUJOCO_LIBRARY mujoco)
if(NOT BIPEDKIN_MUJOCO_INCLUDE_DIR OR NOT BIPEDKIN_MUJOCO_LIBRARY)
  return()
endif()
add_library(bipedkin_mujoco_model STATIC ${CMAKE_CURRENT_LIST_DIR}/mujoco_model.cpp)
target_include_directories(bipedkin_mujoco_model PUBLIC ${PROJECT_SOURCE_DIR}/tests ${BIPEDKIN_MUJOCO_INCLUDE_DIR})
target_link_libraries(bipedkin_mujoco_model PUBLIC ${BIPEDKIN_MUJOCO_LIBRARY} bipedkin_model PRIVATE bipedkin_inertias)
