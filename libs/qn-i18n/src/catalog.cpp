/*
 * Holds three language packs as JSON trees and answers dotted-key lookups in them. The constructor
 * reads each pack text through parse_pack, and a pack that fails becomes null. tr and tr_list go
 * through resolve, which walks the current locale's tree with lookup, falls back to the zh-CN
 * tree, and logs a warning on each fallback. value_text then turns the found value into text, and
 * fill_placeholders substitutes the arguments. warn and error fetch the named logger on every call
 * and drop the message when no logger can be had.
 */
#include "qn_i18n/catalog.hpp"

#include "qn_json/reader.hpp"
#include "qn_json/writer.hpp"

#include <cstddef>
#include <exception>
#include <limits>
#include <memory>
#include <spdlog/spdlog.h>
#include <utility>

namespace qn_i18n::catalog {

namespace {

using qn_json::JsonKind;
using qn_json::JsonValue;

// The logger named after the target. It is made from the default logger on first use, so it
// writes wherever the program has sent the default one, and takes the level the registry holds
// for its name; an existing logger of that name (a test's, or the program's own) is used as it
// is.
std::shared_ptr<spdlog::logger> logger() {
  // The registry is checked on every call, so a logger registered later under this name takes
  // over.
  const std::string name(LOG_TARGET);
  if (auto existing = spdlog::get(name)) {
    return existing;
  }
  try {
    auto made = spdlog::default_logger()->clone(name);
    spdlog::initialize_logger(made);
    return made;
  } catch (const std::exception&) {
    // Registered by someone else meanwhile, or no default logger: use what is there.
    return spdlog::get(name);
  }
}

// When logger() yields nothing, the message is dropped.
template <class... Args> void warn(spdlog::format_string_t<Args...> format, Args&&... args) {
  if (auto log = logger()) {
    log->warn(format, std::forward<Args>(args)...);
  }
}

template <class... Args> void error(spdlog::format_string_t<Args...> format, Args&&... args) {
  if (auto log = logger()) {
    log->error(format, std::forward<Args>(args)...);
  }
}

// A null tree is neither an object nor an array, so lookup misses every key on its first step.
JsonValue parse_pack(Locale locale, std::string_view text) {
  auto tree = qn_json::read(text);
  if (!tree) {
    error("语言资源解析失败，已按空语言包处理 locale={} error={}", locale.tag(),
          tree.error().to_string());
    return JsonValue::null();
  }
  return std::move(*tree);
}

// An array step: digits with one optional leading "+"; leading zeros allowed; an index that
// does not fit a machine word is no index.
std::optional<std::size_t> parse_index(std::string_view segment) noexcept {
  // The "+" is stripped before the empty check, so "+" alone is no index.
  if (!segment.empty() && segment.front() == '+') {
    segment.remove_prefix(1);
  }
  if (segment.empty()) {
    return std::nullopt;
  }
  constexpr std::size_t max = std::numeric_limits<std::size_t>::max();
  std::size_t index = 0;
  for (char c : segment) {
    if (c < '0' || c > '9') {
      return std::nullopt;
    }
    const auto digit = static_cast<std::size_t>(c - '0');
    // index*10+digit fits exactly when index <= (max-digit)/10. With a 64-bit size_t,
    // "18446744073709551616" has index 1844674407370955161 before its last digit 6, and (max-6)/10
    // is 1844674407370955160, so it is rejected. A final digit of 5 would give exactly max.
    if (index > (max - digit) / 10) {
      return std::nullopt;
    }
    index = index * 10 + digit;
  }
  return index;
}

} // namespace

// Only ASCII letters are lowered, so "zh-Hant-TW" becomes "zh-hant-tw". The traditional markers
// are then searched anywhere in the tag, not only as whole subtags.
std::optional<Locale> Locale::parse(std::string_view tag) {
  std::string lower(tag);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') {
      c = static_cast<char>(c - 'A' + 'a');
    }
  }
  if (lower.size() < 2) {
    return std::nullopt;
  }
  const std::string_view text(lower);
  if (text.starts_with("zh")) {
    for (std::string_view traditional : {"tw", "hk", "mo", "hant"}) {
      if (text.find(traditional) != std::string_view::npos) {
        return Locale::ZhTw;
      }
    }
    return Locale::ZhCn;
  }
  if (text.starts_with("en")) {
    return Locale::EnUs;
  }
  return std::nullopt;
}

std::optional<Locale> Locale::from_tag(std::string_view tag) noexcept {
  for (Locale locale : LOCALES) {
    if (locale.tag() == tag) {
      return locale;
    }
  }
  return std::nullopt;
}

// The packs are taken by position 0, 1, 2, which the header gives as zh-CN, zh-TW, en-US.
Catalog Catalog::load() {
  const auto packs = embedded_packs();
  return Catalog(packs[0].text, packs[1].text, packs[2].text);
}

// The texts are indexed by locale.index(), which runs 0, 1, 2 in LOCALES order, so each tree lands
// in the slot that pack() reads.
Catalog::Catalog(std::string_view zh_cn, std::string_view zh_tw, std::string_view en_us) {
  const std::string_view texts[] = {zh_cn, zh_tw, en_us};
  for (Locale locale : LOCALES) {
    packs_[locale.index()] = parse_pack(locale, texts[locale.index()]);
  }
}

const JsonValue* Catalog::resolve(std::string_view key) const {
  if (const JsonValue* found = lookup(pack(locale), key)) {
    return found;
  }
  // For ZhCn the second lookup would repeat the first one, so it is skipped.
  if (locale != Locale::ZhCn) {
    if (const JsonValue* found = lookup(pack(Locale::ZhCn), key)) {
      warn("缺少语言键，已回退到简体中文 key={} locale={}", key, locale.tag());
      return found;
    }
  }
  warn("缺少语言键，已回退到键名 key={} locale={}", key, locale.tag());
  return nullptr;
}

// A missing key comes back unfilled, because placeholders are only substituted in found text.
std::string Catalog::tr(std::string_view key, std::span<const TrArg> args) const {
  const JsonValue* value = resolve(key);
  if (value == nullptr) {
    return std::string(key);
  }
  return fill_placeholders(value_text(*value), args);
}

// A scalar or object gives a one-element list. Array items that are not strings appear as compact
// JSON.
std::vector<std::string> Catalog::tr_list(std::string_view key) const {
  std::vector<std::string> texts;
  const JsonValue* value = resolve(key);
  if (value == nullptr) {
    return texts;
  }
  if (value->is_array()) {
    texts.reserve(value->as_array().size());
    for (const JsonValue& item : value->as_array()) {
      texts.push_back(value_text(item));
    }
  } else {
    texts.push_back(value_text(*value));
  }
  return texts;
}

// The key splits at each ".", so "a.2.b" takes member a, then item 2, then member b. An empty
// segment looks for a member with an empty name, and in an array it misses because parse_index
// rejects it.
const JsonValue* lookup(const JsonValue& tree, std::string_view key) noexcept {
  const JsonValue* node = &tree;
  std::size_t start = 0;
  while (true) {
    const std::size_t dot = key.find('.', start);
    const std::string_view segment =
        key.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
    if (node->is_object()) {
      node = node->as_object().find(segment);
    } else if (node->is_array()) {
      const auto index = parse_index(segment);
      const auto& items = node->as_array();
      node = index && *index < items.size() ? &items[*index] : nullptr;
    } else {
      node = nullptr;
    }
    if (node == nullptr) {
      return nullptr;
    }
    // The last segment returns whatever node it reaches, objects and arrays included.
    if (dot == std::string_view::npos) {
      return node;
    }
    start = dot + 1;
  }
}

std::string value_text(const JsonValue& value) {
  if (value.is_string()) {
    return std::string(value.as_string());
  }
  std::string out;
  (void)qn_json::write_compact(value, out);
  return out;
}

// Each argument works on the output of the one before it, so with text "{a}{b}", a="{b}" and
// b="x", the first pass gives "{b}{b}" and the second gives "xx".
std::string fill_placeholders(std::string text, std::span<const TrArg> args) {
  for (const TrArg& arg : args) {
    std::string pattern;
    pattern.reserve(arg.name.size() + 2);
    pattern.push_back('{');
    pattern += arg.name;
    pattern.push_back('}');
    std::size_t found = text.find(pattern);
    if (found == std::string::npos) {
      continue;
    }
    std::string filled;
    filled.reserve(text.size() + arg.value.size());
    std::size_t from = 0;
    while (found != std::string::npos) {
      filled.append(text, from, found - from);
      filled += arg.value;
      // The search resumes past the pattern in the old text, so an inserted value is never
      // rescanned by the same argument.
      from = found + pattern.size();
      found = text.find(pattern, from);
    }
    filled.append(text, from);
    text = std::move(filled);
  }
  return text;
}

} // namespace qn_i18n::catalog
