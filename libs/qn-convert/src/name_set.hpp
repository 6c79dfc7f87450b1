#pragma once
// Helpers of the code generators: a hash of names seeded once per process (so crafted member
// names cannot force collisions), and the set of names already used with the "Name2",
// "Name3" ... uniquing rule.

#include "qn_convert/convert.hpp"
#include "qn_convert/shape.hpp"
#include "qn_json/hash.hpp"

#include <cstdint>
#include <cstring>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace qn_convert::detail {

inline std::uint64_t name_hash(std::string_view text) noexcept {
  return qn_json::seeded_hash(text);
}

struct NameHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view text) const noexcept { return name_hash(text); }
};

// Names handed out so far. A wanted name already taken becomes the wanted name followed by 2,
// 3, ... (the first free one); a counter per wanted name remembers where to go on, which gives
// the same names as trying from 2 every time, because the set only grows.
class NameSet {
public:
  NameSet() = default;
  // Starts with names the output itself uses (built-in, imported and annotation names), so
  // that no generated name shadows them.
  explicit NameSet(std::span<const std::string_view> taken) {
    for (std::string_view name : taken) {
      used_.emplace(name);
    }
  }

  std::string unique(std::string wanted) {
    if (used_.insert(wanted).second) {
      return wanted;
    }
    auto it = next_.try_emplace(wanted, 2).first;
    std::uint64_t n = it->second;
    std::string candidate;
    for (;; ++n) {
      candidate = wanted;
      candidate += std::to_string(n);
      if (used_.insert(candidate).second) {
        break;
      }
    }
    it->second = n + 1;
    return candidate;
  }

  bool contains(std::string_view name) const { return used_.find(name) != used_.end(); }

private:
  std::unordered_set<std::string, NameHash, std::equal_to<>> used_;
  std::unordered_map<std::string, std::uint64_t, NameHash, std::equal_to<>> next_;
};

// A type name still in pieces: the enclosing type's name, a member's PascalCase name and one
// "Item" per array level. Most places never need their name (only objects with fields do), so
// it is put together only then; a generator over deep, long-keyed input would otherwise build
// long names for every member.
struct NameHint {
  std::string_view base;
  std::string_view member;
  std::size_t items = 0;

  NameHint item() const { return {base, member, items + 1}; }
  // The hint text through to_pascal_case.
  std::string text() const {
    std::string s;
    s.reserve(base.size() + member.size() + 4 * items);
    s += base;
    s += member;
    for (std::size_t i = 0; i < items; ++i) {
      s += "Item";
    }
    // The pieces are PascalCase names already, so the whole is one word that stays as it is;
    // only a hint given from outside needs the conversion.
    if (!is_one_pascal_word(s)) {
      s = to_pascal_case(s);
    }
    return s;
  }

  static bool is_one_pascal_word(std::string_view s) {
    if (s.empty() || (s[0] >= 'a' && s[0] <= 'z') || (s[0] >= '0' && s[0] <= '9')) {
      return false;
    }
    for (char c : s) {
      if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
            c == '$' || c == '_')) {
        return false;
      }
    }
    return true;
  }
};

// The length to_pascal_case(member) will have, less its "$" characters when `drop_dollars`
// (Go turns them into word breaks).
inline std::uint64_t pascal_length(std::string_view member, bool drop_dollars) noexcept {
  std::uint64_t length = 0;
  bool digit_first = false;
  for (char c : member) {
    bool word = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                c == '$' || c == '_';
    if (word) {
      if (length == 0) {
        digit_first = c >= '0' && c <= '9';
      }
      ++length;
    }
  }
  if (length == 0) {
    return 5; // "Value"
  }
  std::uint64_t dollars = 0;
  if (drop_dollars) {
    for (char c : member) {
      dollars += c == '$' ? 1 : 0;
    }
  }
  return length + (digit_first ? 5 : 0) - dollars;
}

// The total length of the names the generators give the object places of the shape, without
// the digits that make names unique: a lower bound of the output's size, found without
// building a name. Names repeat the enclosing name, so a deep sample with long member names
// can ask for far more than the output may hold; the generators check this first.
inline std::uint64_t type_names_length(const Shape& root, std::uint64_t root_hint_length,
                                       bool drop_dollars) {
  std::uint64_t total = 0;
  std::vector<std::pair<const Shape*, std::uint64_t>> stack{{&root, root_hint_length}};
  while (!stack.empty()) {
    auto [shape, hint_length] = stack.back();
    stack.pop_back();
    if (shape->has_kind(ShapeKind::Object) && !shape->fields().empty()) {
      total += hint_length;
      for (const ShapeField& field : shape->fields()) {
        stack.emplace_back(&field.shape, hint_length + pascal_length(field.name, drop_dollars));
      }
    }
    if (shape->item) {
      stack.emplace_back(shape->item.get(), hint_length + 4);
    }
  }
  return total;
}

// Fails with OutputTooLarge when the type names alone pass the output limit.
inline std::expected<void, ConvertError>
check_type_names(const Shape& root, std::uint64_t root_hint_length, bool drop_dollars) {
  std::uint64_t length = type_names_length(root, root_hint_length, drop_dollars);
  if (length > CONVERT_MAX_OUTPUT_BYTES) {
    return std::unexpected(ConvertError::output_too_large(length, CONVERT_MAX_OUTPUT_BYTES));
  }
  return {};
}

// Bytes of generated text kept so far. Every counted byte ends up in the output, so once the
// count passes the output limit the conversion can stop: names that grow with the nesting
// could otherwise take far more memory than the output may ever hold.
class OutputBudget {
public:
  void add(std::size_t n) noexcept { used_ += n; }
  bool exceeded() const noexcept { return used_ > CONVERT_MAX_OUTPUT_BYTES; }
  ConvertError error() const {
    return ConvertError::output_too_large(used_, CONVERT_MAX_OUTPUT_BYTES);
  }

private:
  std::uint64_t used_ = 0;
};

} // namespace qn_convert::detail
