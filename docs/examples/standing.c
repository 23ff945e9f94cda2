/* The robot standing on both feet: foot placement, the state by name, and
 * a state put back on its constraints (docs/placement.md). */
#include <bipedkin.h>
#include <stdio.h>

int main(void) {
  /* The base 1 m above the ground, level, facing +x; each toe sole on the
   * ground (z = 0) where it is at home, below its hip. */
  const double base[BIPEDKIN_BASE_SIZE] = {0.0, 0.0, 1.0, 0.0, 0.0, 0.0};
  const double left[3] = {0.0306, 0.1305, 0.0};
  const double right[3] = {0.0306, -0.1305, 0.0};
  double q[BIPEDKIN_COORDINATES];
  int ok;
  if (bipedkin_stance_ik(base, left, right, NULL, 1, q, &ok, 1) != BIPEDKIN_OK || !ok) {
    fprintf(stderr, "not placed: %s\n", bipedkin_last_error());
    return 1;
  }
  for (size_t i = 6; i < 14; ++i) printf("%-16s %8.4f\n", bipedkin_coordinate_name(i), q[i]);

  /* The state at rest with those coordinates: its left toe sole is on the
   * target. */
  double x[BIPEDKIN_STATE_SIZE] = {0}, p[3];
  for (size_t i = 0; i < BIPEDKIN_COORDINATES; ++i) x[i] = q[i];
  const bipedkin_evaluator* pos;
  bipedkin_find("pos_toe_sole_l", &pos);
  bipedkin_eval(pos, x, p, BIPEDKIN_ZERO_FILL);
  const double d2 = (p[0] - left[0]) * (p[0] - left[0]) + (p[1] - left[1]) * (p[1] - left[1]) + p[2] * p[2];
  printf("left toe sole within 1e-12 of its target: %s\n", d2 <= 1e-24 ? "yes" : "no");

  /* Elements by name, and a state put back on its constraints: the knee
   * kept, the ankle its opposite. */
  size_t knee, ankle;
  bipedkin_coordinate("dq_knee_l", &knee);
  bipedkin_coordinate("dq_ankle_l", &ankle);
  x[knee] = 0.5;
  bipedkin_project(x, 1, x);
  printf("x[%zu] = dq_knee_l = %.1f, x[%zu] = dq_ankle_l = %.1f\n", knee, x[knee], ankle, x[ankle]);
  return 0;
}
