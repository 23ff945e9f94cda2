"""A flat foot in contact, at the acceleration level, with the Jacobian of
its constraint with respect to (q, dq, ddq) from the derivative mode, checked
against central differences.

The left toe sole stays put and flat: its point does not accelerate and its
frame does not turn faster,

    c(q, dq, ddq) = [ J(q) ddq + Jdot(q, dq) dq    ]   = 0   (6 rows)
                    [ Jw(q) ddq + Jw_dot(q, dq) dq ]

with J = jac_toe_sole_l, Jdot dq = accbias_toe_sole_l, Jw = angjac_world_toe_sole_l
and Jw_dot dq = alphabias_world_toe_sole_l. A trajectory optimizer needs
dc / d(q, dq, ddq), 6 x 66: the derivative of each evaluator with respect to
the state x = [q; dq] gives the first 44 columns, the Jacobians themselves
the last 22.

Run it with the module built: python3 docs/examples/flat_foot_contact.py
"""
import numpy as np

import bipedkin

SITE = "toe_sole_l"


def constraint(x, ddq):
    """c(q, dq, ddq), shape (6,)."""
    J, a, Jw, alpha = bipedkin.evaluate(
        ["jac_" + SITE, "accbias_" + SITE, "angjac_world_" + SITE, "alphabias_world_" + SITE], x)
    return np.concatenate([J @ ddq + a, Jw @ ddq + alpha])


def constraint_jacobian(x, ddq):
    """dc / d(q, dq, ddq), shape (6, 66): columns 0..43 by x = [q; dq], 44..65 by ddq."""
    rows = []
    for jacobian, bias in (("jac_", "accbias_"), ("angjac_world_", "alphabias_world_")):
        J, dJ = bipedkin.evaluate(jacobian + SITE, x, derivative=True)  # (3, 22), (3, 22, 44)
        _, db = bipedkin.evaluate(bias + SITE, x, derivative=True)      # (3,), (3, 44)
        by_state = np.einsum("ijk,j->ik", dJ, ddq) + db                  # d(J ddq + bias) / dx
        rows.append(np.hstack([by_state, J]))
    return np.vstack(rows)


def central_differences(x, ddq, h=1e-6):
    """The same Jacobian by central differences of constraint()."""
    z = np.concatenate([x, ddq])
    columns = []
    for k in range(z.size):
        step = np.zeros(z.size)
        step[k] = h
        up, down = z + step, z - step
        columns.append((constraint(up[:44], up[44:]) - constraint(down[:44], down[44:])) / (2 * h))
    return np.stack(columns, axis=1)


def main():
    rng = np.random.default_rng(7)
    x = rng.uniform(-1.5, 1.5, size=44)   # a state: angles and rates, the base anywhere
    ddq = rng.uniform(-3.0, 3.0, size=22)
    C = constraint_jacobian(x, ddq)
    F = central_differences(x, ddq)
    error = np.max(np.abs(C - F)) / max(1.0, np.max(np.abs(C)))
    print("c =", np.array2string(constraint(x, ddq), precision=4))
    print("dc/d(q, dq, ddq): shape", C.shape, "- largest difference from central differences %.1e" % error)
    # Columns of the other leg's coordinates are exactly zero.
    other_leg = list(range(14, 22)) + list(range(36, 44)) + list(range(44 + 14, 66))
    assert np.all(C[:, other_leg] == 0.0)
    assert error < 1e-8, error
    print("the derivative mode agrees with central differences")


if __name__ == "__main__":
    main()
