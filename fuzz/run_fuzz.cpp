// Fuzzes the C library's one run (bipedkin_run), through which every set
// and derivative goes.
//
// Each input decodes to one call: 1 to 5 members drawn from the whole list
// (repeats, scalar-input tables and constants among them; the dynamics rows
// bound to the shipped example's inertial parameters, now and then left
// unbound), N from 0 to 24 inputs as long as the longest member's, the flags (zero fill, fast, now and then an unknown bit), a
// thread count from 0 to 3, and per member whether it wants its values, its
// derivative, both or neither. Every buffer lies in one arena at a place the
// input chooses, so that outputs may fall over each other or over the
// states, or be missing. Checked:
//   - the call is refused exactly when this file's own reading of the rules
//     says it must be (an unknown flag, no output for a member, a
//     derivative of a scalar-input member or of a row gathered from
//     another's derivative, an unbound dynamics row, two outputs over each
//     other, an output over the states that some member reads), and a
//     refused call writes nothing;
//   - an accepted call leaves the states as they were, and each member's
//     values and derivative are bit for bit its own batch and derivative
//     calls' on its own inputs (each the start of the run's), which write
//     nothing else.
// Out-of-bounds accesses and data races are the sanitizers'.

#include <bipedkin.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace {

constexpr std::size_t state_size = BIPEDKIN_STATE_SIZE;

[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "FUZZ FINDING: %s (%s)\n", what.c_str(), bipedkin_last_error());
  std::abort();
}

struct Reader {
  const std::uint8_t* data;
  std::size_t size;
  std::uint8_t byte() {
    if (size == 0) return 0;
    --size;
    return *data++;
  }
};

double element(Reader& in) {
  static const double values[] = {0.0, -0.0, 1.0, -1.0, 3.14159, -1.5707, 2.5, -2.5, 1e4, 1e300,
                                  std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN()};
  const std::uint8_t b = in.byte();
  return b < 192 ? (b - 96) / 32.0 : values[b % std::size(values)];
}

// The row bound to the shipped example's inertial parameters, where it
// reads them.
const bipedkin_evaluator* bound(const bipedkin_evaluator* e) {
  static bipedkin_inertias* const example = [] {
    bipedkin_inertias* p = nullptr;
    if (bipedkin_inertias_load(BIPEDKIN_EXAMPLE_INERTIAS, &p) != BIPEDKIN_OK) fail("the example inertias");
    return p;
  }();
  if (bipedkin_bind(e, example, &e) != BIPEDKIN_OK) fail("bind");
  return e;
}

bool same(const double* a, const double* b, std::size_t n) { return n == 0 || std::memcmp(a, b, n * sizeof(double)) == 0; }

struct Span {
  std::size_t first, last;
  bool over(const Span& o) const { return first < o.last && o.first < last; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Reader in{data, size};
  const std::size_t k = 1 + in.byte() % 5;
  const std::size_t n = in.byte() % 25;
  const std::uint8_t choice = in.byte();
  unsigned flags = (choice & 1 ? BIPEDKIN_ZERO_FILL : 0u) | (choice & 2 ? BIPEDKIN_FAST : 0u);
  if ((choice & 0x70) == 0x70) flags |= 4u << (choice % 8);  // now and then a bit no flag has
  const unsigned threads = (choice >> 2) % 4;

  std::vector<const bipedkin_evaluator*> members(k);
  std::vector<std::size_t> sizes(k), inputs(k);
  std::vector<bool> wants_values(k), wants_derivative(k);
  std::size_t stride = 0;  // the longest member's input: the run's
  for (std::size_t i = 0; i < k; ++i) {
    members[i] = bipedkin_at(in.byte() % bipedkin_count());
    sizes[i] = bipedkin_rows(members[i]) * bipedkin_cols(members[i]);
    inputs[i] = bipedkin_input_size(members[i]);
    stride = std::max(stride, inputs[i]);
    const std::uint8_t want = in.byte();
    wants_values[i] = (want & 3) != 0;  // three times in four
    wants_derivative[i] = (want & 4) != 0;
    if ((want & 0x38) != 0x38) members[i] = bound(members[i]);  // unbound one time in eight
  }
  const std::size_t input_size = std::max(stride, state_size);  // the doubles of an input in the arena

  // The arena: the states, then every output, each at the place the input
  // says: most often past everything so far (apart), else anywhere.
  std::size_t end = n * input_size;
  const auto place = [&](std::size_t length) {
    const std::uint8_t where = in.byte();
    std::size_t at = end;
    if (where >= 224 && end > 0) at = (static_cast<std::size_t>(in.byte()) * 131 + where) % end;
    end = std::max(end, at + length);
    return at;
  };
  std::vector<std::size_t> out_at(k), d_at(k);
  for (std::size_t i = 0; i < k; ++i) {
    out_at[i] = place(n * sizes[i]);
    d_at[i] = place(n * sizes[i] * inputs[i]);
  }
  std::vector<double> arena(std::max<std::size_t>(end, 1));
  for (std::size_t j = 0; j < n * input_size; ++j) arena[j] = element(in);
  for (std::size_t j = n * input_size; j < arena.size(); ++j) arena[j] = -7.25 - static_cast<double>(j % 13);
  const std::vector<double> before = arena;

  std::vector<double*> outs(k), douts(k);
  for (std::size_t i = 0; i < k; ++i) {
    outs[i] = wants_values[i] ? arena.data() + out_at[i] : nullptr;
    douts[i] = wants_derivative[i] ? arena.data() + d_at[i] : nullptr;
  }

  // The rules, read independently of the library.
  bool refused = (flags & ~3u) != 0;
  bool reads_state = false;
  std::vector<Span> spans;
  for (std::size_t i = 0; i < k; ++i) {
    const bool scalar = bipedkin_input_form(members[i]) == BIPEDKIN_INPUT_SCALAR;
    reads_state = reads_state || !scalar;
    if (wants_derivative[i] && scalar) refused = true;
    if (wants_derivative[i] && std::string(bipedkin_name(members[i])).starts_with("dyn_jacobian_")) refused = true;
    if (bipedkin_needs_inertias(members[i])) refused = true;  // left unbound
    if (n > 0 && !wants_values[i] && !wants_derivative[i]) refused = true;
    if (n == 0) continue;
    if (wants_values[i]) spans.push_back({out_at[i], out_at[i] + n * sizes[i]});
    if (wants_derivative[i]) spans.push_back({d_at[i], d_at[i] + n * sizes[i] * inputs[i]});
  }
  const Span states{0, n * stride};
  for (std::size_t a = 0; a < spans.size(); ++a) {
    if (reads_state && spans[a].over(states)) refused = true;
    for (std::size_t b = a + 1; b < spans.size(); ++b) refused = refused || spans[a].over(spans[b]);
  }

  const bipedkin_options options{flags, threads, nullptr, nullptr};
  const bipedkin_status status = bipedkin_run(members.data(), k, arena.data(), n, outs.data(), douts.data(), &options);
  if (refused) {
    if (status != BIPEDKIN_INVALID_ARGUMENT) fail("a run that breaks the rules was not refused");
    if (!same(arena.data(), before.data(), arena.size())) fail("a refused run wrote");
    return 0;
  }
  if (status != BIPEDKIN_OK) fail("a run within the rules was refused");
  // The states the members read are left as they were (members that read
  // none may write over them).
  if (reads_state && !same(arena.data(), before.data(), n * stride)) fail("the states were written");

  // Each member against its own calls on its own inputs, the start of each
  // of the run's, from the same starting contents.
  for (std::size_t i = 0; i < k; ++i) {
    const std::string name = bipedkin_name(members[i]);
    const std::size_t own = std::max<std::size_t>(inputs[i], 1);
    std::vector<double> mine(std::max<std::size_t>(n * own, 1));
    for (std::size_t s = 0; s < n && stride > 0; ++s)
      std::copy_n(before.begin() + static_cast<std::ptrdiff_t>(s * stride), std::min(own, stride),
                  mine.begin() + static_cast<std::ptrdiff_t>(s * own));
    const double* x = mine.data();
    if (wants_values[i]) {
      std::vector<double> alone(before.begin() + static_cast<std::ptrdiff_t>(out_at[i]),
                                before.begin() + static_cast<std::ptrdiff_t>(out_at[i] + n * sizes[i]));
      if (bipedkin_eval_batch(members[i], x, n, alone.data(), flags, 1) != BIPEDKIN_OK) fail(name + ": batch refused");
      if (!same(alone.data(), outs[i], alone.size())) fail(name + ": its values in the run are not its batch's");
    }
    if (wants_derivative[i]) {
      std::vector<double> alone(n * sizes[i] * inputs[i]);
      if (bipedkin_eval_derivative(members[i], x, n, nullptr, alone.data(), flags, 1) != BIPEDKIN_OK) {
        fail(name + ": derivative refused");
      }
      if (!same(alone.data(), douts[i], alone.size())) fail(name + ": its derivative in the run is not its own");
    }
  }
  return 0;
}
