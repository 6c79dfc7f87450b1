// Every fast path against the value path and the plain reader on the same text: the same
// output or the same error.
#include "qn_core/qn_core.hpp"
#include "qn_json/reader.hpp"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

void check(bool ok) {
  if (!ok) {
    std::abort();
  }
}

// What the value path gives for format (indent) or minify (no indent).
std::expected<std::string, qn_core::CoreError> value_path(std::string_view text,
                                                          const qn_core::IndentStyle* indent) {
  auto value = qn_core::parse::parse_json(text, false, false);
  if (!value) {
    return std::unexpected(qn_core::CoreError::parse(value.error()));
  }
  if (indent != nullptr) {
    return qn_core::to_pretty_text(*value, *indent);
  }
  std::string out;
  if (auto written = qn_json::write_compact(*value, out); !written) {
    return std::unexpected(qn_core::CoreError::serialize(written.error()));
  }
  return out;
}

void same(const std::expected<std::string, qn_core::CoreError>& a,
          const std::expected<std::string, qn_core::CoreError>& b) {
  check(a.has_value() == b.has_value());
  check(a ? *a == *b : a.error() == b.error());
}

// Every member of every object (up to a bound) is found through the object's lookup at its own
// place, in the tree as read and in a changed copy of each object.
void check_lookups(const qn_json::JsonValue& root) {
  std::vector<const qn_json::JsonValue*> work{&root};
  for (int visited = 0; !work.empty() && visited < 2000; ++visited) {
    const qn_json::JsonValue* v = work.back();
    work.pop_back();
    if (v->is_array()) {
      for (const auto& item : v->as_array()) {
        work.push_back(&item);
      }
      continue;
    }
    if (!v->is_object()) {
      continue;
    }
    const auto& o = v->as_object();
    for (std::size_t i = 0; i < o.size(); ++i) {
      check(o.index_of(o.at(i).key()) == i);
      work.push_back(&o.at(i).value);
    }
    qn_json::JsonObject changed = o;
    changed.insert(std::string("\x01" "added"), qn_json::JsonValue());
    for (std::size_t i = 0; i < o.size(); ++i) {
      check(changed.index_of(o.at(i).key()) == i);
    }
  }
}

// A part taken out of a read tree outlives the tree and equals what it was.
void check_part_outlives_tree(qn_json::JsonValue tree) {
  qn_json::JsonValue* part = &tree;
  while (part->is_array() && !part->as_array().empty()) {
    part = &part->as_array().back();
  }
  if (part->is_object() && !part->as_object().empty()) {
    part = &part->as_object().at(0).value;
  }
  qn_json::JsonValue copy = *part;
  qn_json::JsonValue taken = std::move(*part);
  tree = qn_json::JsonValue();
  check(taken == copy);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  using qn_core::IndentStyle;

  // The direct writer, alone and behind format and minify.
  auto compact = value_path(text, nullptr);
  if (auto direct = qn_core::write_direct(text, {})) {
    check(compact.has_value() && *direct == *compact);
  }
  same(qn_core::minify_json(text, false), compact);
  for (IndentStyle indent : {IndentStyle::TwoSpaces, IndentStyle::FourSpaces, IndentStyle::Tab}) {
    auto pretty = value_path(text, &indent);
    if (auto direct = qn_core::write_direct(text, qn_core::indent_unit(indent))) {
      check(pretty.has_value() && *direct == *pretty);
    }
    same(qn_core::format_json(text, false, indent), pretty);
  }

  // The parse pipeline against the plain reader: the same verdict and, but for member
  // order, the same value.
  auto parsed = qn_core::parse::parse_json(text, false, false);
  auto plain = qn_json::read(text);
  if (parsed) {
    check(plain.has_value());
    qn_core::parse::normalize_member_order(*plain);
    check(*plain == *parsed);
    check_lookups(*parsed);
    check_part_outlives_tree(std::move(*parsed));
  } else if (parsed.error().kind != qn_core::ParseErrorKind::NestingTooDeep &&
             parsed.error().kind != qn_core::ParseErrorKind::TooLarge) {
    check(!plain.has_value());
    check(qn_core::parse::classify_error(text, plain.error()) == parsed.error());
  }
  return 0;
}
