#include "pattern_program.hpp"

#include "qn_json/unicode.hpp"

#include <algorithm>
#include <optional>
#include <re2/re2.h>
#include <string>

namespace qn_jsonpath::detail {

namespace {

using Op = StepInstruction::Op;
using Kind = RegexTree::Kind;

// Instructions a program may have once its repetitions are written out; the translator's
// expansion bound keeps real patterns far below it.
constexpr std::size_t MAX_STEP_PROGRAM = 100'000;
constexpr std::size_t MAX_VISITS = 1'000'000;

struct TooLarge {};

class Compiler {
public:
  // `atoms` holds the tree's atoms; merged alternations add theirs.
  Compiler(const RegexTree& tree, std::vector<StepAtom>& atoms) : tree_(tree), atoms_(atoms) {}

  std::vector<StepInstruction> run() {
    node(0);
    emit({Op::Match});
    return std::move(code_);
  }

private:
  std::uint32_t emit(StepInstruction instruction) {
    if (code_.size() >= MAX_STEP_PROGRAM) {
      throw TooLarge{};
    }
    code_.push_back(instruction);
    return static_cast<std::uint32_t>(code_.size() - 1);
  }
  std::uint32_t here() const { return static_cast<std::uint32_t>(code_.size()); }

  // Depth follows the nesting of groups, which RE2 has already bounded.
  void node(std::uint32_t index) {
    // Repetitions of empty groups write out nothing but still cost their visits.
    if (++visits_ > MAX_VISITS) {
      throw TooLarge{};
    }
    const RegexTree::Node& n = tree_.nodes[index];
    switch (n.kind) {
    case Kind::Atom:
      emit({Op::Char, here() + 1, n.atom});
      break;
    case Kind::Begin:
      emit({Op::Begin, here() + 1});
      break;
    case Kind::End:
      emit({Op::End, here() + 1});
      break;
    case Kind::Concat:
      for (std::uint32_t c = n.first; c != RegexTree::NONE; c = tree_.nodes[c].next) {
        node(c);
      }
      break;
    case Kind::Alt:
      alternation(n);
      break;
    case Kind::Repeat:
      repetition(n);
      break;
    }
  }

  // The literal atom that an alternative of one literal character reads, if it is one.
  std::optional<std::uint32_t> single_literal(std::uint32_t concat) const {
    const RegexTree::Node& c = tree_.nodes[concat];
    if (c.first == RegexTree::NONE || c.first != c.last) {
      return std::nullopt;
    }
    const RegexTree::Node& only = tree_.nodes[c.first];
    if (only.kind != Kind::Atom || atoms_[only.atom].re != nullptr) {
      return std::nullopt;
    }
    return only.atom;
  }

  // Alternatives that are each one literal character read as one atom, so the matcher
  // tracks one position for them instead of one per character.
  bool merged_literals(const RegexTree::Node& n) {
    StepAtom merged;
    std::size_t alternatives = 0;
    for (std::uint32_t c = n.first; c != RegexTree::NONE; c = tree_.nodes[c].next) {
      const auto atom = single_literal(c);
      if (!atom) {
        return false;
      }
      const auto& literals = atoms_[*atom].literals;
      merged.literals.insert(merged.literals.end(), literals.begin(), literals.end());
      ++alternatives;
    }
    if (alternatives < 2) {
      return false;
    }
    std::sort(merged.literals.begin(), merged.literals.end());
    merged.literals.erase(std::unique(merged.literals.begin(), merged.literals.end()),
                          merged.literals.end());
    atoms_.push_back(std::move(merged));
    emit({Op::Char, here() + 1, static_cast<std::uint32_t>(atoms_.size() - 1)});
    return true;
  }

  void alternation(const RegexTree::Node& n) {
    if (merged_literals(n)) {
      return;
    }
    std::vector<std::uint32_t> jumps;
    for (std::uint32_t c = n.first; c != RegexTree::NONE; c = tree_.nodes[c].next) {
      if (tree_.nodes[c].next == RegexTree::NONE) {
        node(c);
        break;
      }
      const std::uint32_t split = emit({Op::Split, here() + 1});
      node(c);
      jumps.push_back(emit({Op::Jump}));
      code_[split].y = here();
    }
    for (std::uint32_t jump : jumps) {
      code_[jump].x = here();
    }
  }

  // x{n,m} as n copies of x and m - n optional ones; x{n,} as n copies and a loop. Only
  // whether a match exists counts, so the copies need not nest.
  void repetition(const RegexTree::Node& n) {
    for (std::uint32_t i = 0; i < n.min; ++i) {
      node(n.first);
    }
    if (n.max == RegexTree::UNBOUNDED) {
      const std::uint32_t split = emit({Op::Split, here() + 1});
      node(n.first);
      emit({Op::Jump, split});
      code_[split].y = here();
      return;
    }
    for (std::uint32_t i = n.min; i < n.max; ++i) {
      const std::uint32_t split = emit({Op::Split, here() + 1});
      node(n.first);
      code_[split].y = here();
    }
  }

  const RegexTree& tree_;
  std::vector<StepAtom>& atoms_;
  std::vector<StepInstruction> code_;
  std::size_t visits_ = 0;
};

// The character an atom's RE2 text names when it is one literal character: a letter or digit
// as itself, anything else as a hexadecimal escape (the translator writes literals so).
std::optional<char32_t> literal_of(std::string_view atom) {
  const auto alphanumeric = [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
  };
  if (atom.size() == 1 && alphanumeric(atom[0])) {
    return static_cast<unsigned char>(atom[0]);
  }
  if (atom.size() < 6 || !atom.starts_with("\\x{") || atom.back() != '}') {
    return std::nullopt;
  }
  char32_t value = 0;
  for (char c : atom.substr(3, atom.size() - 4)) {
    const int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
    if (digit < 0 || value > 0x10FFFF) {
      return std::nullopt;
    }
    value = value * 16 + static_cast<char32_t>(digit);
  }
  return value;
}

std::optional<StepAtom> atom_of(std::string_view text) {
  StepAtom atom;
  if (const auto literal = literal_of(text)) {
    std::string bytes;
    qn_json::append_utf8(bytes, *literal);
    atom.literals.push_back(pack_character(bytes));
    return atom;
  }
  RE2::Options options;
  options.set_log_errors(false);
  options.set_never_capture(true);
  options.set_encoding(RE2::Options::EncodingUTF8);
  atom.re = std::make_shared<const re2::RE2>("(?:" + std::string(text) + ")", options);
  if (!atom.re->ok()) {
    return std::nullopt;
  }
  return atom;
}

} // namespace

std::uint32_t pack_character(std::string_view character) {
  std::uint32_t key = 0;
  for (std::size_t i = 0; i < 4; ++i) {
    key = (key << 8) | (i < character.size() ? static_cast<unsigned char>(character[i]) : 0u);
  }
  return key;
}

std::uint32_t RegexTree::add(Node node) {
  nodes.push_back(node);
  return static_cast<std::uint32_t>(nodes.size() - 1);
}

void RegexTree::append(std::uint32_t parent, std::uint32_t child) {
  Node& p = nodes[parent];
  if (p.last == NONE) {
    p.first = child;
  } else {
    nodes[p.last].next = child;
  }
  p.last = child;
}

std::uint32_t RegexTree::atom(std::string_view text) {
  for (std::size_t i = 0; i < atoms.size(); ++i) {
    if (atoms[i] == text) {
      return static_cast<std::uint32_t>(i);
    }
  }
  atoms.emplace_back(text);
  return static_cast<std::uint32_t>(atoms.size() - 1);
}

void RegexTree::repeat_last(std::uint32_t parent, std::uint32_t min, std::uint32_t max) {
  const std::uint32_t last = nodes[parent].last;
  // The repeated node moves to a new place and the repetition takes its old one.
  Node moved = nodes[last];
  moved.next = NONE;
  const std::uint32_t body = add(moved);
  Node& repeat = nodes[last];
  repeat.kind = Kind::Repeat;
  repeat.first = body;
  repeat.last = body;
  repeat.min = min;
  repeat.max = max;
}

std::shared_ptr<const StepProgram> StepProgram::build(const RegexTree& tree) {
  auto program = std::make_shared<StepProgram>();
  for (const std::string& text : tree.atoms) {
    auto atom = atom_of(text);
    if (!atom) {
      return nullptr;
    }
    program->atoms_.push_back(std::move(*atom));
  }
  try {
    program->code_ = Compiler(tree, program->atoms_).run();
  } catch (const TooLarge&) {
    return nullptr;
  }
  std::size_t memory = sizeof(StepProgram) + program->code_.size() * sizeof(StepInstruction);
  for (std::uint32_t a = 0; a < program->atoms_.size(); ++a) {
    const StepAtom& atom = program->atoms_[a];
    memory += sizeof(StepAtom) + atom.literals.size() * sizeof(std::uint32_t);
    if (atom.re != nullptr) {
      program->class_atoms_.push_back(a);
      memory += static_cast<std::size_t>(atom.re->ProgramSize()) * 16 + 1024;
    }
    for (std::uint32_t literal : atom.literals) {
      program->literal_atoms_[literal].push_back(a);
      memory += 48;
    }
  }
  program->memory_ = memory;
  return program;
}

} // namespace qn_jsonpath::detail
