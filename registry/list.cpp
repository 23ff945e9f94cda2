// bipedkin_list: prints the one list of evaluators, one row a line, as
//   NAME KIND FAMILY
// (KIND is gateway or runtime for a MEX deliverable, library for a row of
// the C library alone, no deliverable; FAMILY the unit of the kernel
// library that compiles the row), for builds that do not go through CMake
// (octave/build_mex.m compiles and runs it).
#include <cstdio>

int main() {
#define BIPEDKIN_EVALUATOR(name, kind, family, ...) std::printf("%s %s %s\n", #name, #kind, #family);
#include "registry/evaluators.def"
#undef BIPEDKIN_EVALUATOR
  return 0;
}
