#pragma once
// A pattern compiled for the stepping matcher (pattern_steps.hpp): the translator's tree of
// the I-Regexp, written out as a small program of instructions over atoms. A literal
// character is matched by its bytes; a class, a category or "." is kept as an RE2 of its own,
// so both matchers agree on which characters it takes.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace re2 {
class RE2;
}

namespace qn_jsonpath::detail {

// The structure of an I-Regexp as the translator reads it, in one flat array (no recursion
// frees it, however deep the groups nest). Node 0 is the root: an alternation.
struct RegexTree {
  enum class Kind : std::uint8_t { Atom, Begin, End, Concat, Alt, Repeat };
  static constexpr std::uint32_t NONE = UINT32_MAX;
  static constexpr std::uint32_t UNBOUNDED = UINT32_MAX;
  struct Node {
    Kind kind = Kind::Concat;
    std::uint32_t first = NONE; // first child
    std::uint32_t last = NONE;  // last child
    std::uint32_t next = NONE;  // next sibling
    std::uint32_t atom = 0;     // Atom: index into `atoms`
    std::uint32_t min = 1;      // Repeat: the counts
    std::uint32_t max = 1;
  };
  std::vector<Node> nodes;
  // The RE2 text of each distinct atom: one character, ".", a class or a category.
  std::vector<std::string> atoms;

  std::uint32_t add(Node node);
  void append(std::uint32_t parent, std::uint32_t child);
  // The atom of that RE2 text, added when new.
  std::uint32_t atom(std::string_view text);
  // Turns the last child of `parent` into a repetition of itself.
  void repeat_last(std::uint32_t parent, std::uint32_t min, std::uint32_t max);
};

struct StepInstruction {
  enum class Op : std::uint8_t { Char, Split, Jump, Begin, End, Match };
  Op op = Op::Match;
  std::uint32_t x = 0; // Char: the next instruction; Split, Jump: the target
  std::uint32_t y = 0; // Split: the other target; Char: the atom
};

// What one instruction of the stepping matcher reads: a set of literal characters (one, or
// several that an alternation of single characters offers), matched by their bytes; or a
// class, a category or ".", which RE2 is asked about.
struct StepAtom {
  // The UTF-8 bytes of each literal character, packed by `pack_character`, sorted.
  std::vector<std::uint32_t> literals;
  std::shared_ptr<const re2::RE2> re;
};

// The bytes of one character (at most four), packed from the high byte down. Only a lead
// byte can be followed by continuation bytes, so no two characters pack alike.
std::uint32_t pack_character(std::string_view character);

// A pattern compiled for the stepping matcher; shared, never changed after it is built.
class StepProgram {
public:
  // None when the repetitions would write out a program too large to keep (RE2 refuses such
  // patterns anyway).
  static std::shared_ptr<const StepProgram> build(const RegexTree& tree);

  std::size_t size() const noexcept { return code_.size(); }
  std::size_t atom_count() const noexcept { return atoms_.size(); }
  // Bytes the program keeps (its instructions, atoms and their index).
  std::size_t memory() const noexcept { return memory_; }

private:
  std::vector<StepInstruction> code_;
  std::vector<StepAtom> atoms_;
  // The atoms that name each literal character, and those RE2 answers for.
  std::unordered_map<std::uint32_t, std::vector<std::uint32_t>> literal_atoms_;
  std::vector<std::uint32_t> class_atoms_;
  std::size_t memory_ = 0;
  friend class StepMatcher;
};

} // namespace qn_jsonpath::detail
