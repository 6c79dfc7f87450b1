#include "pattern_steps.hpp"

#include <array>
#include <optional>
#include <re2/re2.h>
#include <unordered_map>

namespace qn_jsonpath::detail {

namespace {

using Op = StepInstruction::Op;
using Kind = RegexTree::Kind;

// Instructions a program may have once its repetitions are written out; the translator's
// expansion bound keeps real patterns far below it.
constexpr std::size_t MAX_STEP_PROGRAM = 100'000;
constexpr std::size_t MAX_VISITS = 1'000'000;
// Steps (a position of the pattern carried over one character) between two looks.
constexpr std::size_t STEPS_BETWEEN_LOOKS = 1 << 18;

struct TooLarge {};

class Compiler {
public:
  explicit Compiler(const RegexTree& tree) : tree_(tree) {}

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

  void alternation(const RegexTree::Node& n) {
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
  std::vector<StepInstruction> code_;
  std::size_t visits_ = 0;
};

// The positions of the pattern live at one place in the text, each once.
class PositionSet {
public:
  explicit PositionSet(std::size_t size) : index_(size), members_() { members_.reserve(size); }
  bool contains(std::uint32_t pc) const {
    const std::uint32_t i = index_[pc];
    return i < members_.size() && members_[i] == pc;
  }
  void insert(std::uint32_t pc) {
    index_[pc] = static_cast<std::uint32_t>(members_.size());
    members_.push_back(pc);
  }
  void clear() { members_.clear(); }
  bool empty() const { return members_.empty(); }
  const std::vector<std::uint32_t>& members() const { return members_; }

private:
  std::vector<std::uint32_t> index_;
  std::vector<std::uint32_t> members_;
};

// The bytes RE2 would take as one character at `i`: a lead byte and the continuation bytes
// that follow it, as many as the lead asks for. Whether they form a character RE2 accepts is
// RE2's to say (it is more lenient than strict UTF-8); a byte that cannot lead stands alone
// and no atom matches it.
std::size_t character_length(std::string_view text, std::size_t i) {
  const auto lead = static_cast<unsigned char>(text[i]);
  const std::size_t wanted = lead < 0xC0   ? 1
                             : lead < 0xE0 ? 2
                             : lead < 0xF0 ? 3
                             : lead < 0xF8 ? 4
                                           : 1;
  std::size_t length = 1;
  while (length < wanted && i + length < text.size() &&
         (static_cast<unsigned char>(text[i + length]) & 0xC0) == 0x80) {
    ++length;
  }
  return length;
}

} // namespace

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
  try {
    program->code_ = Compiler(tree).run();
  } catch (const TooLarge&) {
    return nullptr;
  }
  RE2::Options options;
  options.set_log_errors(false);
  options.set_never_capture(true);
  options.set_encoding(RE2::Options::EncodingUTF8);
  for (const std::string& atom : tree.atoms) {
    auto re = std::make_shared<const re2::RE2>("(?:" + atom + ")", options);
    if (!re->ok()) {
      return nullptr;
    }
    program->atoms_.push_back(std::move(re));
  }
  return program;
}

class StepMatcher {
public:
  StepMatcher(const StepProgram& program, std::string_view text, const std::function<void()>& look)
      : code_(program.code_), atoms_(program.atoms_), text_(text), look_(look),
        ascii_(program.atoms_.size()), current_(code_.size()), next_(code_.size()) {
    stack_.reserve(code_.size());
  }

  bool run(Anchoring anchoring) {
    look_();
    const bool search = anchoring == Anchoring::Search;
    for (std::size_t i = 0;;) {
      if (search || i == 0) {
        add(current_, 0, i);
      }
      if (search && current_.contains(match_pc())) {
        return true;
      }
      if (i == text_.size()) {
        return current_.contains(match_pc());
      }
      if (current_.empty() && !search) {
        return false;
      }
      const std::size_t length = character_length(text_, i);
      const std::string_view character = text_.substr(i, length);
      i += length;
      next_.clear();
      for (std::uint32_t pc : current_.members()) {
        const StepInstruction& in = code_[pc];
        if (in.op == Op::Char && matches(in.y, character)) {
          add(next_, in.x, i);
        }
      }
      std::swap(current_, next_);
      steps_ += current_.members().size() + 1;
      if (steps_ >= STEPS_BETWEEN_LOOKS) {
        steps_ = 0;
        look_();
      }
    }
  }

private:
  std::uint32_t match_pc() const { return static_cast<std::uint32_t>(code_.size() - 1); }

  // Adds `pc` and every instruction reachable from it without reading a character, at byte
  // `at` of the text.
  void add(PositionSet& set, std::uint32_t pc, std::size_t at) {
    stack_.push_back(pc);
    while (!stack_.empty()) {
      const std::uint32_t p = stack_.back();
      stack_.pop_back();
      if (set.contains(p)) {
        continue;
      }
      set.insert(p);
      const StepInstruction& in = code_[p];
      switch (in.op) {
      case Op::Jump:
        stack_.push_back(in.x);
        break;
      case Op::Split:
        stack_.push_back(in.y);
        stack_.push_back(in.x);
        break;
      case Op::Begin:
        if (at == 0) {
          stack_.push_back(in.x);
        }
        break;
      case Op::End:
        if (at == text_.size()) {
          stack_.push_back(in.x);
        }
        break;
      case Op::Char:
      case Op::Match:
        break;
      }
    }
  }

  bool matches(std::uint32_t atom, std::string_view character) {
    if (character.size() == 1 && static_cast<unsigned char>(character[0]) < 0x80) {
      auto& known = ascii_[atom];
      const auto c = static_cast<unsigned char>(character[0]);
      if (known.asked[c] == 0) {
        known.asked[c] = 1;
        known.yes[c] = ask(atom, character) ? 1 : 0;
      }
      return known.yes[c] != 0;
    }
    std::uint64_t key = atom;
    for (char b : character) {
      key = (key << 8) | static_cast<unsigned char>(b);
    }
    key |= std::uint64_t{character.size()} << 60;
    auto [it, fresh] = other_.try_emplace(key, false);
    if (fresh) {
      it->second = ask(atom, character);
    }
    return it->second;
  }

  bool ask(std::uint32_t atom, std::string_view character) const {
    return re2::RE2::FullMatch(re2::StringPiece(character.data(), character.size()), *atoms_[atom]);
  }

  struct AsciiAnswers {
    std::array<std::uint8_t, 128> asked{};
    std::array<std::uint8_t, 128> yes{};
  };

  const std::vector<StepInstruction>& code_;
  const std::vector<std::shared_ptr<const re2::RE2>>& atoms_;
  std::string_view text_;
  const std::function<void()>& look_;
  std::vector<AsciiAnswers> ascii_;
  std::unordered_map<std::uint64_t, bool> other_;
  PositionSet current_;
  PositionSet next_;
  std::vector<std::uint32_t> stack_;
  std::size_t steps_ = 0;
};

bool step_match(const StepProgram& program, std::string_view text, Anchoring anchoring,
                const std::function<void()>& look) {
  return StepMatcher(program, text, look).run(anchoring);
}

} // namespace qn_jsonpath::detail
