// Quoting a caller's text back in a message, and the names closest to it.
// The parts a refusal needs allocate nothing (the C library builds its
// messages in a fixed buffer); quoted() and closest() give std::strings for
// callers that throw them.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace bipedkin::registry {

// At most a line's worth of a caller's text: a refusal that names what it
// refused stays readable whatever it was given.
inline constexpr std::size_t quoted_length = 64;

// The part of text a message shows: all of it when it fits the line, else
// its first quoted_length - 3 characters, which the message follows with
// "...".
constexpr std::string_view shown_part(std::string_view text) {
  return text.size() <= quoted_length ? text : text.substr(0, quoted_length - 3);
}

inline std::string quoted(std::string_view text) {
  const std::string_view shown = shown_part(text);
  return shown.size() == text.size() ? std::string(text) : std::string(shown) + "...";
}

// The edit distance (insertions, deletions and substitutions) of the first
// quoted_length characters of text to name. Bounding the text bounds the
// table's row, which then lives on the stack, however long the name.
constexpr std::size_t edit_distance(std::string_view text, std::string_view name) {
  text = text.substr(0, quoted_length);
  std::array<std::size_t, quoted_length + 1> row{};
  for (std::size_t j = 0; j <= text.size(); ++j) row[j] = j;
  for (std::size_t i = 1; i <= name.size(); ++i) {
    std::size_t diagonal = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= text.size(); ++j) {
      const std::size_t above = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (name[i - 1] == text[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[text.size()];
}

// Up to `count` of the names closest to text, nearest first, ties in the
// order of names; the places beyond the number of names stay empty.
template <std::size_t count, class Names>
constexpr std::array<std::string_view, count> closest_names(std::string_view text, const Names& names) {
  std::array<std::string_view, count> best{};
  std::array<std::size_t, count> distance{};
  std::size_t kept = 0;
  for (const auto& candidate : names) {
    const std::string_view name(candidate);
    const std::size_t d = edit_distance(text, name);
    // After every kept name at most as far.
    std::size_t at = kept;
    while (at > 0 && distance[at - 1] > d) --at;
    if (at == count) continue;
    for (std::size_t k = std::min(kept, count - 1); k > at; --k) {
      best[k] = best[k - 1];
      distance[k] = distance[k - 1];
    }
    best[at] = name;
    distance[at] = d;
    kept = std::min(kept + 1, count);
  }
  return best;
}

// The same as "a, b, c".
template <std::size_t count = 3, class Names>
std::string closest(std::string_view text, const Names& names) {
  std::string out;
  for (const std::string_view name : closest_names<count>(text, names)) {
    if (name.empty()) break;
    if (!out.empty()) out += ", ";
    out += name;
  }
  return out;
}

}  // namespace bipedkin::registry
