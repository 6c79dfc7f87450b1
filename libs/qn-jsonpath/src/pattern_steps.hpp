#pragma once
// A matcher of our own for the patterns RE2 cannot be asked to stop: RE2 runs one search to
// its end, and a pattern whose matches have no bound in length cannot be searched window by
// window, so one search of a long text (seconds for 1 MB with a pattern such as a[ab]{990,}c)
// would run on after its query is cancelled. This one steps through the text a character at
// a time, tracking the pattern's positions as RE2's own fallback does, and looks at the
// caller between steps. Which characters an atom matches is asked of RE2, so both agree.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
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

// A pattern compiled for the stepping matcher; shared, never changed after it is built.
class StepProgram {
public:
  // None when the repetitions would write out a program too large to keep (RE2 refuses such
  // patterns anyway).
  static std::shared_ptr<const StepProgram> build(const RegexTree& tree);

  std::size_t size() const noexcept { return code_.size(); }

private:
  std::vector<StepInstruction> code_;
  std::vector<std::shared_ptr<const re2::RE2>> atoms_;
  friend class StepMatcher;
};

enum class Anchoring : std::uint8_t {
  Search, // some part of the text matches
  Whole,  // the whole text matches
};

// Runs `look` before it starts and then every few hundred thousand steps; `look` may throw to
// stop the run.
bool step_match(const StepProgram& program, std::string_view text, Anchoring anchoring,
                const std::function<void()>& look);

} // namespace qn_jsonpath::detail
