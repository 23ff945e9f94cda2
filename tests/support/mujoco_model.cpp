/*
 * Loads the exported MJCF into MuJoCo through a one-file virtual file system, so nothing is
 * written to disk. The model and its data are kept for the object's lifetime, and the destructor
 * frees them. set_state copies a state into the data.
 */
#include "support/mujoco_model.hpp"

#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>

#include "inertias/export.hpp"

namespace bipedkin::testing {

MujocoModel::MujocoModel(const model::Inertias& in) {
  const std::string xml = inertias::mjcf(in);
  // A file system of one file in memory (its table is large: on the heap).
  auto vfs = std::make_unique<mjVFS>();
  mj_defaultVFS(vfs.get());
  const char* name = "bipedkin.xml";
  // The in-memory file is sized to the XML text, and the text is copied in after the file is
  // looked up.
  if (mj_makeEmptyFileVFS(vfs.get(), name, static_cast<int>(xml.size())) != 0) {
    throw std::runtime_error("MuJoCo: cannot make the model's file in memory");
  }
  const int i = mj_findFileVFS(vfs.get(), name);
  std::memcpy(vfs->filedata[i], xml.data(), xml.size());
  char error[1000] = "";
  m = mj_loadXML(name, vfs.get(), error, sizeof error);
  // The file system is only needed while loading; the compiled model does not refer to it.
  mj_deleteVFS(vfs.get());
  if (m == nullptr) throw std::runtime_error(std::string("MuJoCo refused the exported MJCF: ") + error);
  d = mj_makeData(m);
}

MujocoModel::~MujocoModel() {
  if (d != nullptr) mj_deleteData(d);
  if (m != nullptr) mj_deleteModel(m);
}

void MujocoModel::set_state(const double* x) const {
  // Only qpos and qvel are set. No mj_forward is run here, so derived quantities in d stay stale
  // until a caller runs one.
  for (int k = 0; k < 22; ++k) {
    d->qpos[k] = x[k];
    d->qvel[k] = x[22 + k];
  }
}

}  // namespace bipedkin::testing
