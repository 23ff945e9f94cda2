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

/* The doubles of one input of an evaluator: 44 for a state x = [q; dq];
 * for the dynamics rows that take more, 66 for [q; dq; ddq], 76 for the
 * decision vector z = [q; dq; ddq; u] (u the ten actuator inputs, in the
 * actuation matrix's column order) and 54 for [q; dq; u]; 1 for a scalar
 * input. Its input form is BIPEDKIN_INPUT_STATE for all but the scalar: the
 * input starts with the state. A batch holds its n inputs one after the
 * other, and a set's members read theirs from the start of the longest
 * member's (members whose inputs hold different things after the state, the
 * accelerations and the actuator inputs, cannot share them). */
BIPEDKIN_API size_t bipedkin_input_size(const bipedkin_evaluator* evaluator);

/* The inertial parameters of the robot's 17 bodies (mass, centre of mass,
 * rotational inertia), the leg joints' armatures and gravity, from a JSON
 * file or text (docs/dynamics.md has the form): refused with
 * BIPEDKIN_INVALID_ARGUMENT, the message naming the file (or "<text>"), the
 * body and the field, where anything in it is wrong. Immutable once made;
 * safe to share between threads. */
typedef struct bipedkin_inertias bipedkin_inertias;
BIPEDKIN_API bipedkin_status bipedkin_inertias_load(const char* path, bipedkin_inertias** out);
BIPEDKIN_API bipedkin_status bipedkin_inertias_parse(const char* json, size_t length, bipedkin_inertias** out);
BIPEDKIN_API void bipedkin_inertias_free(bipedkin_inertias* inertias);

/* The dynamics rows (mass_matrix, bias_forces, inverse_dynamics, ...)
 * read inertial parameters: *bound is the evaluator bound to p, which works
 * in every call as the others do and lives as long as p. Binding a row that
 * reads no parameters gives it back unchanged, so that a set can mix both.
 * An unbound dynamics row is refused by every call, with a message that
 * says it needs inertial parameters; bipedkin_needs_inertias tells (1) that
 * an evaluator is such a row. */
BIPEDKIN_API bipedkin_status bipedkin_bind(const bipedkin_evaluator* evaluator, const bipedkin_inertias* p,
                                           const bipedkin_evaluator** bound);
BIPEDKIN_API int bipedkin_needs_inertias(const bipedkin_evaluator* evaluator);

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

/* The state by name. Each element of x has a name: the coordinates
 * base_x, base_y, base_z (the base's world position), base_rx, base_ry,
 * base_rz (its angles, R_b = Rx Ry Rz), then for each leg, left (_l) then
 * right (_r), mount, hip_abduction, hip_rotation, hip_flexion, knee, shin,
 * ankle and toe (e.g. "knee_l"); then their rates, the same names after
 * "dq_" ("dq_knee_l"). bipedkin_coordinate gives a name's 0-based index
 * into the 44 doubles of x: 0 to 21 for q, 22 to 43 for dq (x[10] is
 * "knee_l", the host's x(11)). An unknown name is refused with
 * BIPEDKIN_UNKNOWN_NAME, the closest names in the message, *index set to
 * BIPEDKIN_STATE_SIZE. bipedkin_coordinate_name is the inverse: the name of
 * x[index], or NULL for an index past 43. */
BIPEDKIN_API bipedkin_status bipedkin_coordinate(const char* name, size_t* index);
BIPEDKIN_API const char* bipedkin_coordinate_name(size_t index);

/* n states (44 x n) onto the model's constraints, into out (44 x n): the
 * mount and shin coordinates and their rates set to zero, and each leg's
 * ankle set from its knee, q(ankle) = -q(knee) and dq(ankle) = -dq(knee),
 * the knee kept (it is the linkage's actuated joint and the coordinate
 * bipedkin_stance_ik solves for: a commanded or measured knee stays as it
 * was). Every other element is copied bit for bit; NaN in a knee reaches
 * its ankle. Projecting twice gives the same bits as once. out may be x
 * itself (in place); an out that overlaps x otherwise is refused with
 * BIPEDKIN_INVALID_ARGUMENT. */
BIPEDKIN_API bipedkin_status bipedkin_project(const double* x, size_t n, double* out);

/* Foot placement: for n targets, the coordinates that put each leg's toe
 * sole at its target with the sole flat (its x axis along the world's -z,
 * as at home), the base where it is given, each leg's constraints holding
 * (the mount and shin at zero, q(ankle) = -q(knee)).
 *
 *   base        6 x n: q(1..6) of each target's state, the base's pose
 *   toe_sole_l  3 x n: the left toe sole's world position, or NULL
 *   toe_sole_r  3 x n: the right one's, or NULL
 *   seed        22 x n coordinates, or NULL (see below)
 *   q           22 x n: the coordinates, q(1..6) the base as given
 *   ok          n: 1 where every leg with a target is placed, else 0
 *
 * A leg whose targets are NULL keeps its coordinates in seed, or home's
 * (zeros) without one. Placed means the toe sole within 1e-12 of its target
 * (1e-12 times the target's largest coordinate where that exceeds 1) and
 * its x axis within 1e-12 rad of the world's -z. Each leg has four
 * solutions that face forward (more with the leg turned around): the knee
 * bent either way from the straight leg, and two ways of turning the hip.
 * Without a seed the leg faces forward (the hip's pitch axis nearest the
 * base's y axis: hip abduction and rotation near zero) with the knee bent
 * backward, as the robot stands: q(knee) below
 * its straight value, about -0.21 rad (the shin swung back from the thigh,
 * the ankle behind the line from hip to toe). With a seed, its hip
 * abduction, hip rotation and knee choose the solution nearest it that
 * reaches, and every angle is given within pi of the seed's. A target out
 * of reach (too far, too close, too high, or within 4.5 mm of the hip
 * rotation's axis) gives ok = 0 and the least-squares pose: the one
 * that minimizes |toe sole - target|^2 + 10^2 (X_x^2 + X_y^2), X the sole's
 * x axis in the world (a radian of tilt weighs as 10 units of length, some
 * nine legs' length: the sole stays flat to about 1e-3 rad for a target a
 * metre out of reach), a local minimum from the nearest pose the geometry
 * gives. A base, target or read seed value that is NaN or infinite gives
 * that leg's eight coordinates NaN and ok = 0; the other leg is placed as
 * usual where its input is finite.
 *
 * threads as for bipedkin_eval_batch (a target costs about what 32 states
 * do). Each target's result depends on nothing but its own inputs: a batch
 * gives the bits of n single calls, on any number of threads. q may be seed
 * itself (each target reads its seed before it writes); any other overlap
 * of q or ok with an input or with each other is refused with
 * BIPEDKIN_INVALID_ARGUMENT, as are a missing base, q or ok (for n > 0). */
#define BIPEDKIN_BASE_SIZE 6
BIPEDKIN_API bipedkin_status bipedkin_stance_ik(const double* base, const double* toe_sole_l,
                                                const double* toe_sole_r, const double* seed, size_t n, double* q,
                                                int* ok, unsigned threads);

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
