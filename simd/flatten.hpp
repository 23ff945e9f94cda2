// BIPEDKIN_FLATTEN: the attribute that inlines everything a vector kernel
// calls but the sines and cosines into it (kernels/values.inc). A sanitized
// build defines BIPEDKIN_NO_FLATTEN: the instrumented code of flattened
// vector kernels takes GCC many minutes to compile, and the sanitizers check
// the same source either way. The exact kernels stay flattened in every
// build: the sign of a NaN a kernel produces depends on how its arithmetic
// is arranged, and every entry point links the same flattened kernels.
//
// BIPEDKIN_OWN_FUNCTION: keeps a kernel a function of its own, with its own
// symbol and its signature unchanged, so that its object code can be
// inspected. GCC's noipa also stops interprocedural cloning and constant
// propagation into it; clang has no such attribute, and noinline is what it
// offers.
#pragma once

#if defined(BIPEDKIN_NO_FLATTEN)
#define BIPEDKIN_FLATTEN
#else
#define BIPEDKIN_FLATTEN [[gnu::flatten]]
#endif

#if defined(__clang__)
#define BIPEDKIN_OWN_FUNCTION [[gnu::noinline]]
#else
#define BIPEDKIN_OWN_FUNCTION [[gnu::noipa]]
#endif
