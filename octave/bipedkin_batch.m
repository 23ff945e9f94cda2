% bipedkin_batch  Any evaluator, or several, on many states in one call.
%   Y = bipedkin_batch(NAME, X) evaluates the evaluator NAME (any of the
%   deliverables, e.g. 'pos_toe_sole_l') on the N columns of X, a real
%   double 44xN matrix of states [q; dq]. Y is rows x cols x N (rows x N
%   for an evaluator whose result is a column), page k bit for bit what
%   the deliverable NAME returns for X(:, k). The sparsity patterns do not
%   read X's values: its column count sets N.
%
%   C = bipedkin_batch({NAME1, NAME2, ...}, X) evaluates several in one
%   pass over the states, each sine and cosine they need taken once per
%   state: C is a cell array of the names' size, C{i} what
%   bipedkin_batch(NAMEi, X) returns.
%
%   Y = bipedkin_batch(NAME, X, 'fast') evaluates packs of states with
%   vector instructions (the C library's fast mode), within 4e-15 of the
%   exact result relative to max(1, max |Y|) (5e-14 for accbias_* and
%   alphabias_*).
%
%   [Y, D] = bipedkin_batch(NAME, X, 'derivative') also returns the
%   derivative of Y with respect to the state, exact to rounding:
%   rows x cols x 44 x N (rows x 44 x N for a column result),
%   D(:, :, k, j) the derivative by X(k, j). One name only; 'fast' may be
%   given too, in either order. A scalar-input evaluator has none.
%
%   A name that is no evaluator's is refused with the closest names. The
%   errors' identifiers are bipedkin:batch:*.
%
%   Example:
%     X = rand(44, 1000);
%     p = bipedkin_batch('pos_toe_sole_l', X);                      % 3 x 1000
%     C = bipedkin_batch({'jac_toe_sole_l', 'rot_knee_r'}, X);      % {3x22x1000, 3x3x1000}
%     [a, D] = bipedkin_batch('accbias_toe_sole_l', X, 'derivative');  % 3 x 1000, 3 x 44 x 1000
