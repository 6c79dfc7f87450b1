/*
 * Compares two parsed JSON values and records each difference as an Added, Removed or Changed
 * entry under a dotted path. DiffWalk does not recurse: it keeps a stack of frames, one for each
 * pair of containers being walked. It also keeps a single path buffer that each child cuts back to
 * its parent's length and then extends, so each entry copies the path when it is emitted. Numbers
 * are equal by text, or else by finite double; a text too small for any double reads as zero.
 */
#include "qn_core/diff.hpp"

#include <charconv>
#include <cmath>
#include <limits>

namespace qn_core {

using qn_json::JsonKind;
using qn_json::JsonObject;
using qn_json::JsonValue;

namespace {

// Whether a number text whose double is out of range lies below the smallest subnormal (it
// then reads as zero) rather than above the largest double.
bool underflows(std::string_view text) {
  // magnitude is the decimal exponent of the first significant digit. If magnitude plus the
  // written exponent is below 0, the value is under 1, so being out of range means underflow. For
  // example, 0.005e-330 gives -3 - 330 = -333, while 123e400 gives 2 + 400.
  std::size_t i = 0;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
    ++i;
  }
  std::int64_t magnitude = 0; // decimal exponent of the first non-zero digit, before 'e'
  bool found = false;
  std::int64_t int_digits = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    if (!found && text[i] != '0') {
      found = true;
      // For 00120 the first non-zero digit is at position 2 of 5, so magnitude is -2, then -2 + 4
      // = 2 (120 is 1.2e2).
      magnitude = -int_digits;
    }
    ++int_digits;
  }
  if (found) {
    magnitude += int_digits - 1;
  }
  if (i < text.size() && text[i] == '.') {
    ++i;
    for (std::int64_t k = 1; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i, ++k) {
      if (!found && text[i] != '0') {
        found = true;
        magnitude = -k;
      }
    }
  }
  std::int64_t exponent = 0;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
      negative = text[i] == '-';
      ++i;
    }
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
      // The clamp keeps exponent * 10 from overflowing when the exponent has very many digits.
      exponent = std::min<std::int64_t>(exponent * 10 + (text[i] - '0'), 1'000'000'000);
    }
    if (negative) {
      exponent = -exponent;
    }
  }
  return magnitude + exponent < 0;
}

// The number text as a finite double, when it reads as one.
std::optional<double> finite_double(std::string_view text) {
  double value = 0;
  const char* first = text.data();
  const char* last = text.data() + text.size();
  // from_chars must consume the whole text. On out-of-range it leaves value untouched, so the sign
  // comes from the text, and -0.0 still equals 0.0.
  auto [end, ec] = std::from_chars(first, last, value);
  if (end != last) {
    return std::nullopt;
  }
  if (ec == std::errc::result_out_of_range) {
    if (!underflows(text)) {
      return std::nullopt;
    }
    return text.starts_with('-') ? -0.0 : 0.0;
  }
  if (ec != std::errc() || !std::isfinite(value)) {
    return std::nullopt;
  }
  return value;
}

bool numbers_equal(std::string_view a, std::string_view b) {
  // Identical texts are equal even with no finite double, e.g. 1e400 and 1e400; 1.0 and 1 are
  // equal by value, while 1e400 and 2e400 are not.
  if (a == b) {
    return true;
  }
  auto x = finite_double(a);
  auto y = finite_double(b);
  if (x && y) {
    return *x == *y;
  }
  return false;
}

bool scalars_equal(const JsonValue& a, const JsonValue& b) {
  // Callers match kinds first; the default case handles strings.
  switch (a.kind()) {
  case JsonKind::Null:
    return true;
  case JsonKind::Bool:
    return a.as_bool() == b.as_bool();
  case JsonKind::Number:
    return numbers_equal(a.number_text(), b.number_text());
  default:
    return a.as_string() == b.as_string();
  }
}

bool is_container(const JsonValue& v) {
  return v.is_array() || v.is_object();
}

// The right member of the same name as the left object's member i: first at the same
// position (documents compared are mostly alike), else through the object's lookup.
const JsonValue* counterpart(const JsonObject& left, std::size_t i, const JsonObject& right) {
  std::string_view key = left.at(i).key();
  if (i < right.size() && right.at(i).key() == key) {
    return &right.at(i).value;
  }
  return right.find(key);
}

class DiffWalk {
public:
  DiffWalk(std::string_view path, std::vector<DiffEntry>& out) : path_(path), out_(out) {}

  void run(const JsonValue& left, const JsonValue& right) {
    visit(left, right);
    while (!frames_.empty()) {
      step();
    }
  }

private:
  struct Frame {
    const JsonValue* left;
    const JsonValue* right;
    std::size_t path_len; // the container's own path is path_[0, path_len)
    std::size_t index;
    bool right_only_phase; // objects: walking the members only the right side has
    std::size_t matched;   // objects: left members found on the right
  };

  void emit(DiffKind kind, const JsonValue* left, const JsonValue* right) {
    DiffEntry entry;
    entry.path = path_;
    if (left != nullptr) {
      entry.left = *left;
    }
    if (right != nullptr) {
      entry.right = *right;
    }
    entry.kind = kind;
    out_.push_back(std::move(entry));
  }

  // Compares a pair whose path is in path_: an entry now, or a frame for two containers.
  void visit(const JsonValue& left, const JsonValue& right) {
    // A kind mismatch, such as 1 against "1", gives one Changed entry that holds both whole
    // values, with no walk below it.
    if (left.kind() != right.kind()) {
      emit(DiffKind::Changed, &left, &right);
    } else if (is_container(left)) {
      // A pair of containers gets a frame instead of a recursive call, so deep nesting grows
      // frames_ rather than the call stack.
      frames_.push_back({&left, &right, path_.size(), 0, false, 0});
    } else if (!scalars_equal(left, right)) {
      emit(DiffKind::Changed, &left, &right);
    }
  }

  // Sets path_ to the path of a child of the top frame.
  void child_path(std::size_t parent_len, std::string_view segment) {
    // Cutting back to the parent's length drops the previous sibling's segment. There is no dot
    // under the empty root path, so key k gives "k" and its element 1 gives "k.1".
    path_.resize(parent_len);
    if (parent_len != 0) {
      path_.push_back('.');
    }
    path_.append(segment);
  }
  void child_path(std::size_t parent_len, std::size_t index) {
    // Twenty-four chars hold any index of up to 64 bits, which has at most 20 digits.
    char digits[24];
    auto [end, ec] = std::to_chars(digits, digits + sizeof digits, index);
    (void)ec;
    child_path(parent_len, std::string_view(digits, static_cast<std::size_t>(end - digits)));
  }

  // Advances the top frame by one child.
  void step() {
    Frame& f = frames_.back();
    if (f.left->is_array()) {
      const auto& l = f.left->as_array();
      const auto& r = f.right->as_array();
      std::size_t i = f.index++;
      // Indices run to the longer array: with left [1,2] and right [1], index 1 is Removed, and
      // with the sides swapped it is Added.
      if (i >= std::max(l.size(), r.size())) {
        frames_.pop_back();
        return;
      }
      child_path(f.path_len, i);
      if (i < l.size() && i < r.size()) {
        visit(l[i], r[i]); // may push: `f` is not used again
      } else if (i < r.size()) {
        emit(DiffKind::Added, nullptr, &r[i]);
      } else {
        emit(DiffKind::Removed, &l[i], nullptr);
      }
      return;
    }
    const JsonObject& l = f.left->as_object();
    const JsonObject& r = f.right->as_object();
    if (!f.right_only_phase) {
      if (f.index < l.size()) {
        std::size_t i = f.index++;
        child_path(f.path_len, l.at(i).key());
        if (const JsonValue* other = counterpart(l, i, r)) {
          // matched is raised before visit, because visit may push a frame and invalidate f.
          ++f.matched;
          visit(l.at(i).value, *other);
        } else {
          emit(DiffKind::Removed, &l.at(i).value, nullptr);
        }
        return;
      }
      if (f.matched == r.size()) {
        frames_.pop_back(); // every right member has a left one
        return;
      }
      f.right_only_phase = true;
      f.index = 0;
    }
    // Each call emits at most one Added and skips right members that the left also has. For left
    // {"a":1} and right {"b":2,"a":1}, the call gives Added b, then skips a and pops the frame.
    while (f.index < r.size()) {
      const auto& member = r.at(f.index++);
      if (!l.contains(member.key())) {
        child_path(f.path_len, member.key());
        emit(DiffKind::Added, nullptr, &member.value);
        return;
      }
    }
    frames_.pop_back();
  }

  std::string path_;
  std::vector<DiffEntry>& out_;
  std::vector<Frame> frames_;
};

} // namespace

bool values_equal(const JsonValue& left, const JsonValue& right) {
  // Pairs come off a stack in any order, since only the overall match matters, and the first
  // mismatch returns at once.
  std::vector<std::pair<const JsonValue*, const JsonValue*>> work{{&left, &right}};
  while (!work.empty()) {
    auto [a, b] = work.back();
    work.pop_back();
    if (a->kind() != b->kind()) {
      return false;
    }
    if (a->is_array()) {
      const auto& x = a->as_array();
      const auto& y = b->as_array();
      if (x.size() != y.size()) {
        return false;
      }
      for (std::size_t i = 0; i < x.size(); ++i) {
        work.emplace_back(&x[i], &y[i]);
      }
    } else if (a->is_object()) {
      const auto& x = a->as_object();
      const auto& y = b->as_object();
      if (x.size() != y.size()) {
        return false;
      }
      for (std::size_t i = 0; i < x.size(); ++i) {
        const JsonValue* other = counterpart(x, i, y);
        if (other == nullptr) {
          return false;
        }
        work.emplace_back(&x.at(i).value, other);
      }
    } else if (!scalars_equal(*a, *b)) {
      return false;
    }
  }
  return true;
}

void diff_values(const JsonValue& left, const JsonValue& right, std::string_view path,
                 std::vector<DiffEntry>& out) {
  DiffWalk(path, out).run(left, right);
}

std::expected<std::vector<DiffEntry>, CoreError> diff_json(std::string_view left,
                                                           std::string_view right) {
  // Both sides are read with trailing commas and comments off.
  auto left_value = parse::parse_json(left, false, false);
  if (!left_value) {
    return std::unexpected(CoreError::parse(std::move(left_value.error())));
  }
  auto right_value = parse::parse_json(right, false, false);
  if (!right_value) {
    return std::unexpected(CoreError::parse(std::move(right_value.error())));
  }
  std::vector<DiffEntry> entries;
  diff_values(*left_value, *right_value, "", entries);
  return entries;
}

} // namespace qn_core
