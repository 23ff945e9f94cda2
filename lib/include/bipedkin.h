/* bipedkin: the evaluators of the two-legged robot model as a C library.
 *
 * Every evaluator is found by its name (the name of its MEX deliverable, e.g.
 * "pos_toe_sole_l") and evaluated on one state or on many. A state is the 44
 * doubles x = [q; dq]; an evaluator whose input is a scalar reads nothing
 * (its input may be null). Outputs are rows x cols doubles, column-major.
 *
 * An evaluator writes only the elements its quantity defines; pass
 * BIPEDKIN_ZERO_FILL to have every other element set to 0.0 first, as the
 * MEX deliverables' host does. Results are bit for bit those of the MEX
 * deliverables, and those of a batch are bit for bit those of single calls,
 * however many threads evaluate it.
 *
 * BIPEDKIN_FAST evaluates on packs of states with vector instructions (8
 * states at once with AVX-512, 4 with AVX2, 2 with SSE2: the widest the
 * processor has, or a narrower one named by the environment variable
 * BIPEDKIN_SIMD=avx512|avx2|sse2|scalar, scalar being the exact path), its
 * sines and cosines from SLEEF. The arithmetic is the exact path's, lane by
 * lane, so a fast result differs from the exact one only through the sines
 * and cosines, and for every evaluator and state
 *     max |fast - exact| / max(1, max |exact|) <= 4e-15
 * (5e-14 for accbias_* and alphabias_*, quadratic in the rates: their terms,
 * products of two rates, are much larger than the result where they
 * cancel) over the elements of the result (measured on 10^6 random states with
 * angles and rates in [-3, 3] and with angles up to 1e4). NaN and
 * infinities reach exactly the elements they reach in the exact path (one
 * may be NaN where the other is infinite: a difference that cancels exactly
 * in one path, not in the other, times an infinite rate), and the same
 * elements are written. A state's fast result depends on nothing
 * but the state: not on its place in the batch, the batch's size, the
 * number of threads or its neighbours. The AVX-512 and AVX2 paths give the
 * same bits; the SSE2 path's sines and cosines (without FMA) may differ
 * from theirs in the last place. Elsewhere than x86-64, or built without
 * SLEEF, the fast mode is the exact path.
 *
 * Every call is one run of the library's engine: the states in chunks of
 * bounded work (whole packs on the fast path, one padded tail), spread over
 * threads, with the caller asked between chunks whether to go on
 * (bipedkin_run).
 *
 * Functions report failure by their return value; bipedkin_last_error()
 * describes the calling thread's last failure. Nothing throws across this
 * interface, and nothing here allocates memory except to start a batch's
 * worker threads (a worker that cannot be started leaves its states to the
 * others) and to check that the outputs of a set of more than 256 lie
 * apart.
 */
#ifndef BIPEDKIN_H
#define BIPEDKIN_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(_WIN32)
#define BIPEDKIN_API
#else
#define BIPEDKIN_API __attribute__((visibility("default")))
#endif

/* A state: the 22 coordinates q, then their 22 rates dq. */
#define BIPEDKIN_COORDINATES 22
#define BIPEDKIN_STATE_SIZE (2 * BIPEDKIN_COORDINATES)

typedef struct bipedkin_evaluator bipedkin_evaluator;

typedef enum {
  BIPEDKIN_INPUT_STATE = 0, /* the 44-element state x */
  BIPEDKIN_INPUT_SCALAR = 1 /* one scalar, never read */
} bipedkin_input;

typedef enum {
  BIPEDKIN_OK = 0,
  BIPEDKIN_UNKNOWN_NAME = 1,
  BIPEDKIN_INVALID_ARGUMENT = 2,
  BIPEDKIN_STOPPED = 3 /* the caller's keep_going asked to stop (bipedkin_run) */
} bipedkin_status;

/* Evaluation flags; any other bit is refused with BIPEDKIN_INVALID_ARGUMENT. */
#define BIPEDKIN_ZERO_FILL 1u /* set every element to 0.0 before the evaluator writes its own */
#define BIPEDKIN_FAST 2u      /* evaluate on packs of states, within the bound above */

/* The evaluators: count, by position (0 .. count-1), by name. */
BIPEDKIN_API size_t bipedkin_count(void);
BIPEDKIN_API const bipedkin_evaluator* bipedkin_at(size_t index);
BIPEDKIN_API bipedkin_status bipedkin_find(const char* name, const bipedkin_evaluator** evaluator);

BIPEDKIN_API const char* bipedkin_name(const bipedkin_evaluator* evaluator);
BIPEDKIN_API bipedkin_input bipedkin_input_form(const bipedkin_evaluator* evaluator);
BIPEDKIN_API size_t bipedkin_rows(const bipedkin_evaluator* evaluator);
BIPEDKIN_API size_t bipedkin_cols(const bipedkin_evaluator* evaluator);

/* out receives rows x cols doubles from x. An output that overlaps the
 * input (the state, or a batch's states; a scalar-input evaluator's input is
 * never read) is refused with BIPEDKIN_INVALID_ARGUMENT. */
BIPEDKIN_API bipedkin_status bipedkin_eval(const bipedkin_evaluator* evaluator, const double* x, double* out,
                                           unsigned flags);

/* n states stored column by column (44 x n) into n outputs stored one after
 * the other (rows x cols x n). threads: 1 evaluates on the calling thread,
 * k > 1 on up to k threads, 0 lets the library choose (the environment
 * variable BIPEDKIN_THREADS as k if set, else one thread per core for
 * batches large enough to gain from it). A batch never runs on more threads
 * than the machine has cores, nor on more than one per 256 states: a small
 * batch runs on the calling thread whatever k is. A larger k is no error. */
BIPEDKIN_API bipedkin_status bipedkin_eval_batch(const bipedkin_evaluator* evaluator, const double* x, size_t n,
                                                 double* out, unsigned flags, unsigned threads);

/* A set of k evaluators (any of the list, in any order, repeats allowed) on
 * the same n states: outs[i] receives evaluator i's n outputs exactly as
 * bipedkin_eval_batch would write them, bit for bit, with flags and threads
 * as there. Each sine and cosine the members need is taken once per state
 * and shared among them. Refused with BIPEDKIN_INVALID_ARGUMENT before any
 * output is written: no evaluators (k = 0), a missing evaluator, state or
 * output, an output that overlaps the states or another output. */
BIPEDKIN_API bipedkin_status bipedkin_eval_many(const bipedkin_evaluator* const* evaluators, size_t k,
                                                const double* x, size_t n, double* const* outs, unsigned flags,
                                                unsigned threads);

/* The derivative of an evaluator's result with respect to the state, on n
 * states as bipedkin_eval_batch takes them: for a result Y of rows x cols,
 * D = d vec(Y) / dx, (rows * cols) x 44, column k the derivative by x(k + 1)
 * (0-based k), vec the column-major order. dout receives n of them one
 * after the other ((rows * cols) x 44 x n), every element written: the
 * columns of coordinates the evaluator does not read are exactly zero, as
 * are the rows of the elements it leaves to the zero fill. out (rows x cols
 * x n, or NULL) receives the values bit for bit as bipedkin_eval_batch
 * gives them with the same flags. BIPEDKIN_FAST computes both on packs of
 * states with the fast mode's sines and cosines; threads as for the batch.
 * Computed in forward mode through the same model code, exact to rounding;
 * a NaN or infinity in x(k) reaches column k wherever the value depends on
 * it. A scalar-input evaluator has no derivative and is refused, as are a
 * missing state or dout and outputs that overlap the states or each other,
 * all with BIPEDKIN_INVALID_ARGUMENT before anything is written. */
BIPEDKIN_API bipedkin_status bipedkin_eval_derivative(const bipedkin_evaluator* evaluator, const double* x,
                                                      size_t n, double* out, double* dout, unsigned flags,
                                                      unsigned threads);

/* How bipedkin_run goes: the flags and thread count of the other calls,
 * and a question for the caller. keep_going, if not null, is called on the
 * thread that called bipedkin_run, between chunks of states (a chunk is a
 * bounded amount of work, a few milliseconds at most however many
 * evaluators the run has; a run of one chunk never asks); when it returns
 * 0 the run stops: the call returns BIPEDKIN_STOPPED, the states of the
 * chunks that were not started left as they were. An entry point stops a
 * long batch on a signal this way. */
typedef struct bipedkin_options {
  unsigned flags;
  unsigned threads;
  int (*keep_going)(void* context);
  void* context;
} bipedkin_options;

/* The one call behind all the others: k evaluators (any of the list, in any
 * order, repeats allowed) on the same n states x (44 x n, or null where no
 * member reads the state), member i's values into outs[i] as
 * bipedkin_eval_many writes them and, where douts is not null and douts[i]
 * is not, its derivative with respect to the state into douts[i] as
 * bipedkin_eval_derivative writes it. outs may be null, and outs[i] may be,
 * where douts[i] is given. options may be null: flags 0, threads 0, never
 * stop. Results are bit for bit those of the other calls. Refused with
 * BIPEDKIN_INVALID_ARGUMENT before anything is written as those calls
 * refuse: no evaluators, a missing evaluator, state or output, unknown
 * flags, the derivative of a scalar-input evaluator, an output that
 * overlaps the states (read by any member) or another output. */
BIPEDKIN_API bipedkin_status bipedkin_run(const bipedkin_evaluator* const* evaluators, size_t k, const double* x,
                                          size_t n, double* const* outs, double* const* douts,
                                          const bipedkin_options* options);

/* The path BIPEDKIN_FAST takes in this process: "avx512", "avx2", "sse2",
 * or "exact" where the fast mode is the exact path. */
BIPEDKIN_API const char* bipedkin_fast_path(void);

/* The calling thread's last failure (at most 511 bytes), or "" after success. */
BIPEDKIN_API const char* bipedkin_last_error(void);

/* The library's version, "MAJOR.MINOR.PATCH". */
BIPEDKIN_API const char* bipedkin_version(void);

#ifdef __cplusplus
}
#endif

#endif
