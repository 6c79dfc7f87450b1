#include "pattern_steps.hpp"

#include "qn_json/unicode.hpp"

#include <algorithm>
#include <array>
#include <initializer_list>
#include <optional>
#include <re2/re2.h>
#include <string>
#include <unordered_map>
#include <vector>

namespace qn_jsonpath::detail {

namespace {

using Op = StepInstruction::Op;

// Steps (a position of the pattern carried over one character) between two looks.
constexpr std::size_t STEPS_BETWEEN_LOOKS = 1 << 18;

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

// The positions of the pattern live at one place in the text, each once.
class PositionSet {
public:
  explicit PositionSet(std::size_t size) : index_(size) { members_.reserve(size); }
  bool contains(std::uint32_t pc) const {
    const std::uint32_t i = index_[pc];
    return i < members_.size() && members_[i] == pc;
  }
  void insert(std::uint32_t pc) {
    index_[pc] = static_cast<std::uint32_t>(members_.size());
    members_.push_back(pc);
  }
  void clear() { members_.clear(); }
  const std::vector<std::uint32_t>& members() const { return members_; }

private:
  std::vector<std::uint32_t> index_;
  std::vector<std::uint32_t> members_;
};

struct TextHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view text) const noexcept {
    return std::hash<std::string_view>{}(text);
  }
};

struct PositionsHash {
  std::size_t operator()(const std::vector<std::uint32_t>& pcs) const noexcept {
    std::uint64_t h = 0x9E3779B97F4A7C15ull ^ pcs.size();
    for (std::uint32_t pc : pcs) {
      h = (h ^ pc) * 0x100000001B3ull;
      h ^= h >> 29;
    }
    return static_cast<std::size_t>(h);
  }
};

// Characters outside ASCII whose class is remembered, in a table of fixed size: a text of
// many distinct characters costs a look at the atoms for each miss, never more memory.
constexpr unsigned CHARACTER_SLOT_BITS = 16;
constexpr std::size_t CHARACTER_SLOTS = std::size_t{1} << CHARACTER_SLOT_BITS;
// Classes of characters (sets of atoms that match alike) one run tells apart before it
// starts its cache afresh.
constexpr std::size_t MAX_CLASSES = 4096;
// A state's share of the cache besides its positions and its steps: the map's entry, the
// vectors' own parts.
constexpr std::size_t STATE_OVERHEAD = 128;
// Characters the cache must last for per state it holds when it fills, as RE2's DFA asks;
// a cache that fills faster is no faster than stepping without it.
constexpr std::size_t CHARACTERS_PER_STATE = 10;
constexpr std::int32_t UNKNOWN = -1;

} // namespace

class StepMatcher {
public:
  StepMatcher(const StepProgram& program, std::string_view text, const std::function<void()>& look,
              std::size_t cache_memory)
      : program_(program), code_(program.code_), text_(text), look_(look),
        cache_memory_(cache_memory), uncached_(cache_memory == 0),
        words_((program.atoms_.size() + 63) / 64), positions_(code_.size()) {
    stack_.reserve(code_.size());
    ascii_class_.fill(UNKNOWN);
    memory_ = classes_memory();
  }

  bool run(Anchoring anchoring, StepStats* stats) {
    look_();
    search_ = anchoring == Anchoring::Search;
    std::vector<std::uint32_t> current = closure({0}, true);
    const bool result = walk(std::move(current));
    if (stats != nullptr) {
      stats->states = states_built_;
      stats->resets = resets_;
      stats->uncached = uncached_;
      stats->peak_memory = peak_memory_;
    }
    return result;
  }

private:
  struct State {
    std::vector<std::uint32_t> positions;
    // A search that reaches it has matched; a whole match that reaches it cannot.
    bool stops = false;
  };

  std::uint32_t match_pc() const { return static_cast<std::uint32_t>(code_.size() - 1); }

  bool walk(std::vector<std::uint32_t> positions) {
    std::size_t at = 0;
    if (!uncached_) {
      std::int32_t state = intern(std::move(positions));
      if (auto done = cached_walk(state, at)) {
        return *done;
      }
      positions = states_[static_cast<std::size_t>(state)].positions;
      clear_cache();
    }
    return uncached_walk(std::move(positions), at);
  }

  // Steps through the text from `at` by the cached states; an answer, or none when the
  // cache gave up (`at` and the returned state's positions tell where the walk stands).
  std::optional<bool> cached_walk(std::int32_t& state, std::size_t& at) {
    const std::size_t size = text_.size();
    std::size_t since_look = 0;
    for (;;) {
      const State& s = states_[static_cast<std::size_t>(state)];
      if (s.stops) {
        return search_;
      }
      if (at == size) {
        return matches_at_end(s.positions);
      }
      // Most characters are ASCII and most steps are known: those go without a call.
      if (const auto fast = known_ascii_steps(state, at, since_look)) {
        state = *fast;
      } else {
        std::size_t length = 1;
        const std::int32_t cls = class_at(at, length);
        at += length;
        ++since_look;
        std::int32_t next = known_step(state, cls);
        if (next == UNKNOWN) {
          next = step_cached(state, cls, at);
          if (next == UNKNOWN) {
            return std::nullopt;
          }
        } else {
          next >>= 1;
        }
        state = next;
      }
      if (since_look + work_ >= STEPS_BETWEEN_LOOKS) {
        since_look = 0;
        work_ = 0;
        look_();
      }
    }
  }

  // The cached step as the table holds it (the next state times two, plus one when that
  // state stops the walk), or UNKNOWN.
  std::int32_t known_step(std::int32_t state, std::int32_t cls) const {
    return static_cast<std::size_t>(cls) < stride_
               ? table_[static_cast<std::size_t>(state) * stride_ + static_cast<std::size_t>(cls)]
               : UNKNOWN;
  }

  // Follows known steps on ASCII characters from `state` at `at` until one is unknown, a state
  // stops the walk or it is time to look at the caller; the state reached, or none when no
  // step was taken.
  std::optional<std::int32_t> known_ascii_steps(std::int32_t state, std::size_t& at,
                                                std::size_t& since_look) const {
    const char* const begin = text_.data();
    const char* p = begin + at;
    const std::size_t budget =
        STEPS_BETWEEN_LOOKS - std::min(STEPS_BETWEEN_LOOKS, since_look + work_);
    const char* const end = begin + std::min(text_.size(), at + budget);
    const char* const start = p;
    const std::int32_t* const table = table_.data();
    const std::size_t stride = stride_;
    std::int32_t current = state;
    while (p < end) {
      const auto byte = static_cast<unsigned char>(*p);
      const std::int32_t cls = byte < 0x80 ? ascii_class_[byte] : UNKNOWN;
      if (cls < 0 || static_cast<std::size_t>(cls) >= stride) {
        break;
      }
      const std::int32_t next =
          table[static_cast<std::size_t>(current) * stride + static_cast<std::size_t>(cls)];
      if (next < 0) {
        break;
      }
      ++p;
      current = next >> 1;
      if ((next & 1) != 0) {
        break;
      }
    }
    if (p == start) {
      return std::nullopt;
    }
    since_look += static_cast<std::size_t>(p - start);
    at = static_cast<std::size_t>(p - begin);
    return current;
  }

  // The step of `state` on class `cls`, built and kept; UNKNOWN when the cache gives up, with
  // `state` then holding the step's own state in a cache of its own.
  std::int32_t step_cached(std::int32_t& state, std::int32_t cls, std::size_t at) {
    std::vector<std::uint32_t> next = step(states_[static_cast<std::size_t>(state)].positions, cls);
    if (memory_ > cache_memory_) {
      // Full: start afresh, unless the last fill lasted too few characters to pay.
      if (reset_at_ && at - *reset_at_ < CHARACTERS_PER_STATE * states_.size()) {
        uncached_ = true;
        clear_cache();
        state = intern(std::move(next));
        return UNKNOWN;
      }
      reset_at_ = at;
      ++resets_;
      clear_cache();
      return intern(std::move(next));
    }
    const std::int32_t target = intern(std::move(next));
    if (static_cast<std::size_t>(cls) >= stride_) {
      widen_table(static_cast<std::size_t>(cls) + 1);
    }
    table_[static_cast<std::size_t>(state) * stride_ + static_cast<std::size_t>(cls)] =
        target * 2 + (states_[static_cast<std::size_t>(target)].stops ? 1 : 0);
    return target;
  }

  // Room in every state's row for classes up to `classes`.
  void widen_table(std::size_t classes) {
    std::size_t stride = std::max<std::size_t>(stride_, 8);
    while (stride < classes) {
      stride *= 2;
    }
    std::vector<std::int32_t> table(states_.size() * stride, UNKNOWN);
    for (std::size_t s = 0; s < states_.size(); ++s) {
      std::copy_n(table_.begin() + static_cast<std::ptrdiff_t>(s * stride_), stride_,
                  table.begin() + static_cast<std::ptrdiff_t>(s * stride));
    }
    memory_ += states_.size() * (stride - stride_) * sizeof(std::int32_t);
    table_ = std::move(table);
    stride_ = stride;
    note_memory();
  }

  // Steps through the rest of the text by sets of positions alone. They stay unsorted: only
  // the cache needs them in one order.
  bool uncached_walk(std::vector<std::uint32_t> positions, std::size_t at) {
    uncached_ = true;
    std::vector<std::uint32_t> next;
    next.reserve(code_.size());
    bool matched = std::find(positions.begin(), positions.end(), match_pc()) != positions.end();
    for (;;) {
      if (search_ && matched) {
        return true;
      }
      if (at == text_.size()) {
        return matches_at_end(positions);
      }
      if (!search_ && positions.empty()) {
        return false;
      }
      std::size_t length = 1;
      const std::int32_t cls = class_at(at, length);
      at += length;
      step_into(positions, cls, next, false);
      matched = positions_.contains(match_pc());
      std::swap(positions, next);
      if (++work_ >= STEPS_BETWEEN_LOOKS) {
        work_ = 0;
        look_();
      }
    }
  }

  // ---- positions ----

  // Every instruction reachable from `from` without reading a character, at a place inside
  // the text (or at its start): the ones that read, match or wait for the end, sorted.
  std::vector<std::uint32_t> closure(std::initializer_list<std::uint32_t> from, bool at_start) {
    positions_.clear();
    for (std::uint32_t pc : from) {
      add(pc, at_start, false);
    }
    std::vector<std::uint32_t> kept;
    kept_positions(kept, true);
    return kept;
  }

  std::vector<std::uint32_t> step(const std::vector<std::uint32_t>& positions, std::int32_t cls) {
    std::vector<std::uint32_t> next;
    step_into(positions, cls, next, true);
    return next;
  }

  // The positions after one character of class `cls`, into `next`.
  void step_into(const std::vector<std::uint32_t>& positions, std::int32_t cls,
                 std::vector<std::uint32_t>& next, bool sorted) {
    positions_.clear();
    for (std::uint32_t pc : positions) {
      const StepInstruction& in = code_[pc];
      if (in.op == Op::Char && class_has(cls, in.y)) {
        add(in.x, false, false);
      }
    }
    if (search_) {
      add(0, false, false);
    }
    work_ += positions.size();
    kept_positions(next, sorted);
  }

  void kept_positions(std::vector<std::uint32_t>& kept, bool sorted) const {
    kept.clear();
    for (std::uint32_t pc : positions_.members()) {
      const Op op = code_[pc].op;
      if (op == Op::Char || op == Op::Match || op == Op::End) {
        kept.push_back(pc);
      }
    }
    if (sorted) {
      std::sort(kept.begin(), kept.end());
    }
  }

  // Whether the end of the text completes a match from these positions.
  bool matches_at_end(const std::vector<std::uint32_t>& positions) {
    positions_.clear();
    for (std::uint32_t pc : positions) {
      add(pc, text_.empty(), true);
    }
    return positions_.contains(match_pc());
  }

  void add(std::uint32_t pc, bool at_start, bool at_end) {
    stack_.push_back(pc);
    while (!stack_.empty()) {
      const std::uint32_t p = stack_.back();
      stack_.pop_back();
      if (positions_.contains(p)) {
        continue;
      }
      positions_.insert(p);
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
        if (at_start) {
          stack_.push_back(in.x);
        }
        break;
      case Op::End:
        if (at_end) {
          stack_.push_back(in.x);
        }
        break;
      case Op::Char:
      case Op::Match:
        break;
      }
    }
  }

  // ---- the cache of states ----

  std::int32_t intern(std::vector<std::uint32_t> positions) {
    if (auto it = index_.find(positions); it != index_.end()) {
      return it->second;
    }
    State state;
    state.stops = search_ ? std::binary_search(positions.begin(), positions.end(), match_pc())
                          : positions.empty();
    memory_ += STATE_OVERHEAD + 2 * positions.size() * sizeof(std::uint32_t);
    state.positions = positions;
    const auto id = static_cast<std::int32_t>(states_.size());
    states_.push_back(std::move(state));
    table_.resize(table_.size() + stride_, UNKNOWN);
    memory_ += stride_ * sizeof(std::int32_t);
    index_.emplace(std::move(positions), id);
    ++states_built_;
    note_memory();
    return id;
  }

  void clear_cache() {
    states_.clear();
    index_.clear();
    table_.clear();
    memory_ = classes_memory();
  }

  void note_memory() { peak_memory_ = std::max(peak_memory_, memory_); }

  // ---- classes of characters ----

  std::size_t classes_memory() const {
    return class_bits_.size() * sizeof(std::uint64_t) + class_index_.size() * STATE_OVERHEAD +
           character_slots_.size() * sizeof(CharacterSlot);
  }

  bool class_has(std::int32_t cls, std::uint32_t atom) const {
    return ((class_bits_[static_cast<std::size_t>(cls) * words_ + atom / 64] >> (atom % 64)) & 1) !=
           0;
  }

  // The class of the character at `at`, and its length in bytes.
  std::int32_t class_at(std::size_t at, std::size_t& length) {
    const auto lead = static_cast<unsigned char>(text_[at]);
    if (lead < 0x80) {
      length = 1;
      std::int32_t& known = ascii_class_[lead];
      if (known == UNKNOWN) {
        known = class_of(text_.substr(at, 1));
      }
      return known;
    }
    length = character_length(text_, at);
    const std::string_view character = text_.substr(at, length);
    const std::uint32_t key = pack_character(character);
    if (character_slots_.empty()) {
      character_slots_.assign(CHARACTER_SLOTS, {0, UNKNOWN});
      memory_ += CHARACTER_SLOTS * sizeof(CharacterSlot);
    }
    CharacterSlot& slot = character_slots_[(key * 0x9E3779B1u) >> (32 - CHARACTER_SLOT_BITS)];
    if (slot.cls == UNKNOWN || slot.key != key) {
      slot = {key, class_of(character)};
    }
    return slot.cls;
  }

  // The atoms that match the character, as a class of its own or a known one.
  std::int32_t class_of(std::string_view character) {
    bits_.assign(words_, 0);
    // A literal's packed bytes name only complete characters: a cut sequence whose first bytes
    // equal a literal's must not pass for it.
    if (auto it = program_.literal_atoms_.find(pack_character(character));
        it != program_.literal_atoms_.end() &&
        character.size() ==
            qn_json::utf8_sequence_length(static_cast<unsigned char>(character[0]))) {
      for (std::uint32_t atom : it->second) {
        bits_[atom / 64] |= std::uint64_t{1} << (atom % 64);
      }
    }
    // Each question to RE2 counts as work, so a text of many distinct characters still
    // looks at the caller in time.
    work_ += program_.class_atoms_.size();
    for (std::uint32_t atom : program_.class_atoms_) {
      if (re2::RE2::FullMatch(re2::StringPiece(character.data(), character.size()),
                              *program_.atoms_[atom].re)) {
        bits_[atom / 64] |= std::uint64_t{1} << (atom % 64);
      }
    }
    const std::string_view key(reinterpret_cast<const char*>(bits_.data()),
                               bits_.size() * sizeof(std::uint64_t));
    if (auto it = class_index_.find(key); it != class_index_.end()) {
      return it->second;
    }
    if (class_index_.size() >= MAX_CLASSES) {
      // Every cached step names classes by number: all of it starts afresh. The step being
      // taken holds its positions, not a state of the cache.
      forget_classes();
    }
    const auto id = static_cast<std::int32_t>(class_index_.size());
    class_bits_.insert(class_bits_.end(), bits_.begin(), bits_.end());
    class_index_.emplace(std::string(key), id);
    memory_ += words_ * sizeof(std::uint64_t) + STATE_OVERHEAD;
    return id;
  }

  void forget_classes() {
    class_bits_.clear();
    class_index_.clear();
    ascii_class_.fill(UNKNOWN);
    std::fill(character_slots_.begin(), character_slots_.end(), CharacterSlot{0, UNKNOWN});
    memory_ = classes_memory();
    std::fill(table_.begin(), table_.end(), UNKNOWN);
    memory_ += table_.size() * sizeof(std::int32_t);
    for (const State& s : states_) {
      memory_ += STATE_OVERHEAD + 2 * s.positions.size() * sizeof(std::uint32_t);
    }
  }

  struct CharacterSlot {
    std::uint32_t key;
    std::int32_t cls;
  };

  const StepProgram& program_;
  const std::vector<StepInstruction>& code_;
  std::string_view text_;
  const std::function<void()>& look_;
  std::size_t cache_memory_;
  bool uncached_;
  bool search_ = true;
  std::size_t words_;
  PositionSet positions_;
  std::vector<std::uint32_t> stack_;
  std::array<std::int32_t, 128> ascii_class_{};
  std::vector<CharacterSlot> character_slots_;
  std::vector<std::uint64_t> class_bits_;
  std::unordered_map<std::string, std::int32_t, TextHash, std::equal_to<>> class_index_;
  std::vector<std::uint64_t> bits_;
  std::vector<State> states_;
  // The cached steps, a row of `stride_` classes per state.
  std::vector<std::int32_t> table_;
  std::size_t stride_ = 0;
  std::unordered_map<std::vector<std::uint32_t>, std::int32_t, PositionsHash> index_;
  std::size_t memory_ = 0;
  std::size_t peak_memory_ = 0;
  std::optional<std::size_t> reset_at_;
  std::size_t resets_ = 0;
  std::size_t states_built_ = 0;
  std::size_t work_ = 0;
};

bool step_match(const StepProgram& program, std::string_view text, Anchoring anchoring,
                const std::function<void()>& look, std::size_t cache_memory, StepStats* stats) {
  return StepMatcher(program, text, look, cache_memory).run(anchoring, stats);
}

} // namespace qn_jsonpath::detail
