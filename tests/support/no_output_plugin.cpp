// A plug-in that raises no error and assigns no output: a faulty deliverable,
// for the tool's tests. It is built under the names of real deliverables, in
// a folder of its own.
#include "mex.h"

void mexFunction(int, mxArray*[], int, const mxArray*[]) {}
