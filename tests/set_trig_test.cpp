// How many sines and cosines a set of evaluators takes: the C library's own
// calls of sincos, counted by a sincos of this program's that stands in
// front of the mathematics library's (the library calls it through its
// PLT). A set takes each distinct angle (or angle sum) its members need once
// per state; its members alone take theirs each. The counts of the sets the
// benchmarks time are printed for BENCHMARKS.md.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <bipedkin.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "support/clibrary.hpp"

namespace {

std::vector<double>* taken = nullptr;

}  // namespace

extern "C" [[gnu::visibility("default")]] void sincos(double angle, double* s, double* c) {
  using Sincos = void (*)(double, double*, double*);
  static const auto real = reinterpret_cast<Sincos>(dlsym(RTLD_NEXT, "sincos"));
  if (taken != nullptr) taken->push_back(angle);
  real(angle, s, c);
}

namespace {

const bipedkin_evaluator* named(const std::string& name) {
  const bipedkin_evaluator* e = nullptr;
  EXPECT_EQ(bipedkin_find(name.c_str(), &e), BIPEDKIN_OK) << name;
  return e;
}

// The angles one exact call takes at x: the set's, or its members' one by one.
std::vector<double> angles(const std::vector<const bipedkin_evaluator*>& set, const double* x, bool together) {
  std::vector<std::vector<double>> outs;
  std::vector<double*> pointers;
  for (const auto* e : set) outs.emplace_back(bipedkin_rows(e) * bipedkin_cols(e));
  for (auto& o : outs) pointers.push_back(o.data());
  std::vector<double> recorded;
  taken = &recorded;
  if (together) {
    EXPECT_EQ(bipedkin_eval_many(set.data(), set.size(), x, 1, pointers.data(), 0, 1), BIPEDKIN_OK);
  } else {
    for (std::size_t i = 0; i < set.size(); ++i) EXPECT_EQ(bipedkin_eval(set[i], x, pointers[i], 0), BIPEDKIN_OK);
  }
  taken = nullptr;
  return recorded;
}

std::vector<const bipedkin_evaluator*> starting(const std::vector<std::string>& prefixes) {
  std::vector<const bipedkin_evaluator*> set;
  for (const bipedkin_evaluator* e : bipedkin::testing::unbound_evaluators()) {
    const std::string name = bipedkin_name(e);
    for (const std::string& p : prefixes) {
      if (name.rfind(p, 0) == 0) set.push_back(e);
    }
  }
  return set;
}

TEST(SetTrig, EachDistinctAngleOnceAState) {
  std::mt19937_64 rng(7);
  std::uniform_real_distribution<double> uniform(-3.0, 3.0);
  std::vector<double> x(44);
  for (double& v : x) v = uniform(rng);

  struct Case {
    std::string name;
    std::vector<const bipedkin_evaluator*> set;
  };
  std::vector<Case> cases = {
      {"every site pose", starting({"pos_", "rot_"})},
      {"the contact set",
       {named("pos_toe_sole_l"), named("pos_toe_sole_r"), named("rot_toe_sole_l"), named("rot_toe_sole_r"),
        named("jac_toe_sole_l"), named("jac_toe_sole_r"), named("angjac_world_toe_sole_l"),
        named("angjac_world_toe_sole_r")}},
      {"every evaluator", starting({""})},
      {"one evaluator", {named("jacdot_knee_r")}},
      {"a table and a repeat", {named("dyn_sparsity_8"), named("rot_knee_l"), named("rot_knee_l")}},
  };
  for (int i = 0; i < 20; ++i) {
    std::vector<const bipedkin_evaluator*> set;
    const auto all = bipedkin::testing::unbound_evaluators();
    for (std::size_t k = 1 + rng() % 12; k > 0; --k) set.push_back(all[rng() % all.size()]);
    cases.push_back({"random set " + std::to_string(i), set});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<double> together = angles(c.set, x.data(), true);
    const std::vector<double> alone = angles(c.set, x.data(), false);
    // Once each: no angle twice, and every angle the members take.
    EXPECT_EQ(std::set<double>(together.begin(), together.end()).size(), together.size());
    EXPECT_EQ(std::set<double>(together.begin(), together.end()), std::set<double>(alone.begin(), alone.end()));
    if (c.name.rfind("random", 0) != 0) {
      std::printf("%-20s %3zu evaluators: %3zu sincos a state together, %3zu alone\n", c.name.c_str(), c.set.size(),
                  together.size(), alone.size());
    }
  }
}

}  // namespace
