// The namespace of the instruction set a translation unit compiles for, in
// the manner of Highway's HWY_NAMESPACE. Everything the kernel library
// compiles once per instruction set (the packs, the model, the evaluators,
// the tables, the list's rows, the kernels' own helpers) is declared in an
// inline namespace named BIPEDKIN_TARGET inside its layer's namespace:
// bipedkin::model::BIPEDKIN_TARGET, bipedkin::evaluators::BIPEDKIN_TARGET,
// and so on. The source names bipedkin::model::... whatever the target.
//
// A unit of the kernel library compiled with another instruction set's
// flags (kernels/CMakeLists.txt) defines BIPEDKIN_TARGET before any include,
// so that the inline functions it compiles have symbols of their own: none
// can stand in for another unit's at link time, as one compiled for
// AVX-512 would otherwise do for the baseline's on a processor without it.
// Every other translation unit compiles for the baseline. What is the same
// for every instruction set (the kernel library's interface,
// kernels/kernels.hpp; the choice among its paths, simd/dispatch.hpp) stays
// in the layer's own namespace.
#pragma once

#ifndef BIPEDKIN_TARGET
#define BIPEDKIN_TARGET baseline
#endif
