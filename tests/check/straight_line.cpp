/*
 * Reads objdump's x86-64 disassembly of one function and reports what keeps it from being
 * straight-line code. check_listing first gathers the lines between the function's header and the
 * next blank line into Instructions. It then sorts each one: undecodable bytes and division or
 * square root instructions are findings, and calls and jumps that leave the function are findings
 * unless their callee is allowed, in which case Report::calls counts them. Jumps that stay inside
 * become edges of a control-flow graph, together with the fall-through edges, and a depth-first
 * walk from the first instruction reports each edge back onto the current path as a loop. check
 * runs objdump through the shell and hands its text to check_listing, while wide_vector_functions
 * scans a whole library's listing for 256- and 512-bit registers.
 */
#include "straight_line.hpp"

#include <algorithm>
#include <array>
#include <cstdio>
#include <regex>
#include <sstream>

namespace bipedkin::straight_line {
namespace {

// One listing line: text is everything after the address and its tab, mnemonic is its first word
// once prefixes are skipped, and operands is the rest with leading blanks removed.
struct Instruction {
  std::uint64_t address;
  std::string mnemonic;
  std::string operands;  // with objdump's comment, if any
  std::string text;
};

// Runs the command through the shell with popen and returns everything it writes, read in
// 4096-byte blocks. It returns an empty string when popen fails, and the exit status is never
// looked at, so callers judge the result from the text alone.
std::string run(const std::string& command) {
  std::string out;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  std::array<char, 4096> buffer;
  std::size_t n;
  while ((n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0) out.append(buffer.data(), n);
  ::pclose(pipe);
  return out;
}

// Wraps s in single quotes for the shell, and each quote inside becomes '\'' (close, escaped
// quote, reopen): it's becomes 'it'\''s'.
std::string quoted(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// "sincos@plt", "sincos@GLIBC_2.2.5", "sincos@@GLIBC_2.2.5" -> "sincos".
std::string bare_name(std::string name) {
  const auto at = name.find('@');
  if (at != std::string::npos) name.resize(at);
  return name;
}

// The symbol in objdump's "<name>" or "<name+0x10>" annotation, without the
// offset; empty when there is none.
std::string annotated_symbol(const std::string& operands) {
  // Group 1 takes the name up to the first '>' or '+', so "<sincos@plt+0x10>" yields "sincos@plt";
  // only the first annotation in the operands counts.
  static const std::regex symbol(R"(<([^>+]+)(\+0x[0-9a-f]+)?>)");
  std::smatch m;
  if (!std::regex_search(operands, m, symbol)) return {};
  return m[1].str();
}

bool is_prefix(const std::string& word) {
  // objdump prints these as a separate word before the mnemonic, as in "notrack jmp *%rax"; they
  // are skipped so that the opcode itself is the one classified.
  static const std::array<const char*, 11> prefixes{"notrack", "bnd",    "rep", "repz",  "repe", "repnz",
                                                    "repne",   "lock",   "data16", "cs", "ds"};
  return std::any_of(prefixes.begin(), prefixes.end(), [&](const char* p) { return word == p; });
}

bool is_division_or_root(const std::string& mnemonic) {
  // Substrings catch every encoding: "div" matches divsd, vdivpd and the integer div and idiv,
  // "sqrt" matches sqrtsd and vsqrtpd, and the rcp prefixes catch the reciprocal approximations,
  // which are reported as division.
  return mnemonic.find("div") != std::string::npos || mnemonic.find("sqrt") != std::string::npos ||
         mnemonic.starts_with("rcp") || mnemonic.starts_with("vrcp");
}

// Every conditional and unconditional jump begins with j; loop, loope and loopne count as jumps
// too.
bool is_jump(const std::string& mnemonic) { return mnemonic.starts_with("j") || mnemonic.starts_with("loop"); }

bool allowed_in(const std::vector<std::string>& allowed, const std::string& callee) {
  return std::find(allowed.begin(), allowed.end(), callee) != allowed.end();
}

}  // namespace

Report check_listing(const std::string& listing, const std::string& symbol, const std::vector<std::string>& allowed) {
  Report report;
  // Matches a header such as "0000000000001139 <bipedkin_kernel>:", whose hex address becomes
  // start.
  const std::regex header("^([0-9a-f]+) <" + symbol + ">:$");
  // An instruction line: optional indent, hex address, colon, a tab, then the instruction text.
  const std::regex line(R"(^\s*([0-9a-f]+):\t(.*)$)");

  std::vector<Instruction> code;
  std::uint64_t start = 0;
  bool inside = false;
  std::istringstream in(listing);
  for (std::string text; std::getline(in, text);) {
    std::smatch m;
    if (std::regex_match(text, m, header)) {
      start = std::stoull(m[1].str(), nullptr, 16);
      inside = true;
      report.found = true;
      continue;
    }
    if (!inside) continue;
    if (text.empty()) {
      inside = false;  // the function's listing ends at the blank line after it
      continue;
    }
    // Lines inside the function that are not instructions are passed over.
    if (!std::regex_match(text, m, line)) continue;
    Instruction insn{std::stoull(m[1].str(), nullptr, 16), {}, {}, m[2].str()};
    std::istringstream words(insn.text);
    words >> insn.mnemonic;
    // Skips any run of prefixes; on a line that holds nothing but prefixes, the last prefix stays
    // as the mnemonic.
    while (is_prefix(insn.mnemonic) && (words >> insn.mnemonic)) {
    }
    std::getline(words, insn.operands);
    insn.operands.erase(0, insn.operands.find_first_not_of(" \t"));
    code.push_back(std::move(insn));
  }
  // Without a header there is nothing to check, and the report carries only the error.
  if (!report.found) {
    report.error = "no function " + symbol + " in the listing";
    return report;
  }
  report.instructions = code.size();
  // end is the address of the last instruction, not the byte after it, so a target equal to end is
  // still inside. For an empty function the range is start alone.
  const std::uint64_t end = code.empty() ? start : code.back().address;

  auto finding = [&](const Instruction& insn, std::string reason) {
    report.findings.push_back({insn.address, insn.text, std::move(reason)});
  };
  // An empty callee means the operands carry no <name> annotation. Only allowed callees are
  // counted, and every other call is a finding.
  auto called = [&](const Instruction& insn, const std::string& callee) {
    if (callee.empty()) {
      finding(insn, "call of an unknown target");
    } else if (!allowed_in(allowed, callee)) {
      finding(insn, "call to " + callee);
    } else {
      ++report.calls[callee];
    }
  };

  std::vector<std::pair<std::ptrdiff_t, std::uint64_t>> branches;  // instruction, target address
  for (const Instruction& insn : code) {
    const std::string& op = insn.mnemonic;
    // objdump prints "(bad)" for bytes it cannot decode.
    if (op == "(bad)") {
      finding(insn, "undecodable instruction");
    } else if (is_division_or_root(op)) {
      // The rcp mnemonics contain no "sqrt", so they are reported as division.
      finding(insn, op.find("sqrt") != std::string::npos ? "square root" : "division");
    } else if (op.starts_with("call")) {
      // Direct: "1080 <sincos@plt>"; through the GOT: "*0x2fe2(%rip) # 3fd0 <sincos@GLIBC_2.2.5>".
      called(insn, bare_name(annotated_symbol(insn.operands)));
    } else if (is_jump(op)) {
      if (insn.operands.starts_with("*")) {
        // A jump through memory: a tail call through the GOT names its
        // target, anything else (a jump table) cannot be followed.
        const std::string target = bare_name(annotated_symbol(insn.operands));
        // A conditional jump through memory is never taken as a call, nor is a jmp naming this
        // very function.
        if (op == "jmp" && !target.empty() && target != symbol) {
          called(insn, target);
        } else {
          finding(insn, "indirect jump");
        }
        continue;
      }
      std::uint64_t target = 0;
      try {
        // stoull reads the leading hex digits of an operand such as "1149 <bipedkin_kernel+0x10>",
        // giving 0x1149. An operand that starts with no hex digit throws.
        target = std::stoull(insn.operands, nullptr, 16);
      } catch (const std::exception&) {
        finding(insn, "branch with an unreadable target");
        continue;
      }
      // Leaving in either direction counts, so a tail call to a function placed at a lower address
      // is found as well.
      if (target < start || target > end) {
        // Leaves the function: a tail call.
        called(insn, bare_name(annotated_symbol(insn.operands)));
      } else {
        // Stores the branch's index in code, found from the element's address, together with its
        // target.
        branches.push_back({&insn - code.data(), target});
      }
    }
  }

  // The branches inside the function make a loop where they close a cycle
  // of the control flow: a jump back out of a block the compiler moved to
  // the end (a rarely taken path) is not one. Depth first from the entry;
  // an edge to an instruction on the current path closes a cycle.
  const std::size_t n = code.size();
  // next[i] lists the successors of instruction i: the fall-through first, then any branch target.
  std::vector<std::vector<std::size_t>> next(n);
  for (std::size_t i = 0; i < n; ++i) {
    const std::string& op = code[i].mnemonic;
    // An unconditional jmp, every ret form and ud2 end the flow. Conditional jumps fall through,
    // and the last instruction has no successor.
    const bool ends_flow = op == "jmp" || op.starts_with("ret") || op == "ud2";
    if (!ends_flow && i + 1 < n) next[i].push_back(i + 1);
  }
  for (const auto& [from, target] : branches) {
    // Binary search by address, which needs the ascending address order in which objdump lists the
    // instructions.
    const auto at = std::lower_bound(code.begin(), code.end(), target,
                                     [](const Instruction& insn, std::uint64_t a) { return insn.address < a; });
    // A target inside the range that starts no instruction gets a finding and no edge.
    if (at == code.end() || at->address != target) {
      finding(code[static_cast<std::size_t>(from)], "branch into the middle of an instruction");
      continue;
    }
    next[static_cast<std::size_t>(from)].push_back(static_cast<std::size_t>(at - code.begin()));
    // Each resolved branch is counted here, and the walk below takes one back for each edge that
    // closes a cycle.
    ++report.forward_branches;
  }
  // on_path marks instructions on the walk's stack. done marks those whose successors are all
  // explored, and reaching one of them again closes no cycle through the current path.
  enum class Mark { unseen, on_path, done };
  std::vector<Mark> mark(n, Mark::unseen);
  std::vector<std::pair<std::size_t, std::size_t>> path;  // instruction, next edge to follow
  // An empty function has no entry, so nothing is walked and no loop is reported.
  if (n > 0) {
    path.push_back({0, 0});
    mark[0] = Mark::on_path;
  }
  // Trace of cold.c: 0 movsd, 1 ucomisd, 2 jp to 5, 3 movsd, 4 ret, 5 xorpd, 6 jmp to 3, with
  // edges 0→1, 1→2, 2→3, 2→5, 3→4, 5→6, 6→3. The path 0,1,2,3,4 finishes 4 and then 3 as done,
  // then 2→5→6 follows, and 6→3 reaches a done node: no loop, and forward_branches stays 2.
  while (!path.empty()) {
    auto& [i, edge] = path.back();
    if (edge == next[i].size()) {
      mark[i] = Mark::done;
      path.pop_back();
      continue;
    }
    // edge++ advances the stored index through the reference before any push_back.
    const std::size_t j = next[i][edge++];
    // The successor is on the current path, so this edge closes a cycle. The finding goes to the
    // instruction the edge leaves.
    if (mark[j] == Mark::on_path) {
      finding(code[i], "backward branch (a loop)");
      --report.forward_branches;
    } else if (mark[j] == Mark::unseen) {
      mark[j] = Mark::on_path;
      path.push_back({j, 0});
    }
  }
  return report;
}

Report check(const std::string& objdump, const std::filesystem::path& library, const std::string& symbol,
             const std::vector<std::string>& allowed) {
  // A missing file is reported without running objdump.
  if (!std::filesystem::exists(library)) {
    Report r;
    r.error = library.string() + " does not exist";
    return r;
  }
  // --disassemble= limits the output to the symbol. 2>&1 merges objdump's errors into the text,
  // where they match no header and so end as a not-found report.
  const std::string listing = run(quoted(objdump) + " -d --no-show-raw-insn --disassemble=" + quoted(symbol) + " " +
                                  quoted(library.string()) + " 2>&1");
  Report r = check_listing(listing, symbol, allowed);
  // Appends the library, so the message names the file.
  if (!r.found) r.error += " (" + library.string() + ")";
  return r;
}

// Disassembles the whole library, and each header starts a new function. reported is set at the
// start for a function whose name contains any allowed_in string, so such a function is never
// listed; any other is listed at most once, at its first wide register.
std::vector<std::string> wide_vector_functions(const std::string& objdump, const std::filesystem::path& library,
                                               const std::vector<std::string>& allowed_in) {
  const std::string listing = run(quoted(objdump) + " -d --no-show-raw-insn " + quoted(library.string()) + " 2>&1");
  static const std::regex header(R"(^[0-9a-f]+ <(.+)>:$)");
  std::vector<std::string> found;
  std::string function;
  bool reported = false;
  std::istringstream in(listing);
  for (std::string line; std::getline(in, line);) {
    std::smatch m;
    if (std::regex_match(line, m, header)) {
      function = m[1].str();
      reported = std::any_of(allowed_in.begin(), allowed_in.end(),
                             [&](const std::string& a) { return function.find(a) != std::string::npos; });
      continue;
    }
    // Any mention counts, whether in an operand or in objdump's trailing comment.
    if (!reported && (line.find("%ymm") != std::string::npos || line.find("%zmm") != std::string::npos)) {
      found.push_back(function);
      reported = true;
    }
  }
  return found;
}

// One error line when the symbol was not found, then one line per finding: hex address,
// instruction text and reason.
std::string describe(const Report& report) {
  std::ostringstream out;
  if (!report.found) out << report.error << "\n";
  for (const Finding& f : report.findings) {
    out << std::hex << f.address << std::dec << ": " << f.instruction << "  <- " << f.reason << "\n";
  }
  return out.str();
}

}  // namespace bipedkin::straight_line
