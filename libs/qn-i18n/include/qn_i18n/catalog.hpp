#pragma once
// The interface texts of the program: three language packs (JSON objects of sections) looked up
// by dotted keys such as "desktop.files.saveTitle", with named "{placeholder}" arguments.
// Lookup never fails: a key missing in the current language falls back to Simplified Chinese,
// and a key missing there too comes back as the key itself. Window thread only.

#include "qn_json/value.hpp"

#include <array>
#include <compare>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qn_i18n::catalog {

// The log target of the catalog's events.
inline constexpr std::string_view LOG_TARGET = "qn_i18n::catalog";

// One of the three interface languages, ordered by number.
class Locale {
public:
  enum Value : std::uint8_t { ZhCn = 0, ZhTw = 1, EnUs = 2 };

  constexpr Locale() noexcept = default;
  constexpr Locale(Value value) noexcept : value_(value) {}

  constexpr Value value() const noexcept { return value_; }
  constexpr std::size_t index() const noexcept { return value_; }
  // "zh-CN", "zh-TW" or "en-US": the text of log fields and of the settings' `locale`.
  constexpr std::string_view tag() const noexcept {
    switch (value_) {
    case ZhTw:
      return "zh-TW";
    case EnUs:
      return "en-US";
    case ZhCn:
      break;
    }
    return "zh-CN";
  }

  // Maps a system language tag to a locale: Chinese tags naming Taiwan, Hong Kong, Macau or
  // the traditional script give ZhTw, other Chinese tags ZhCn, any English tag EnUs; anything
  // else (and tags shorter than two characters) gives none.
  static std::optional<Locale> parse(std::string_view tag);
  // The locale whose tag is exactly this text (case-sensitive), or none.
  static std::optional<Locale> from_tag(std::string_view tag) noexcept;

  friend constexpr bool operator==(Locale a, Locale b) noexcept = default;
  friend constexpr auto operator<=>(Locale a, Locale b) noexcept = default;

private:
  Value value_ = ZhCn;
};

// The three locales in pack order.
inline constexpr std::array<Locale, 3> LOCALES = {Locale::ZhCn, Locale::ZhTw, Locale::EnUs};

// A named translation argument; "{name}" in the text is replaced by `value`.
struct TrArg {
  std::string_view name;
  std::string_view value;
};

// One embedded pack: the UTF-8 JSON text of a language.
struct EmbeddedPack {
  Locale locale;
  std::string_view text;
};

// The packs compiled into the program, in the order zh-CN, zh-TW, en-US.
std::span<const EmbeddedPack> embedded_packs() noexcept;

class Catalog {
public:
  // Parses the embedded packs; see the constructor.
  static Catalog load();

  // Parses the given pack texts (zh-CN, zh-TW, en-US) with the strict reader. A pack that is
  // not valid JSON is logged and held as null, so every lookup in it misses. The current
  // locale starts as ZhCn.
  Catalog(std::string_view zh_cn, std::string_view zh_tw, std::string_view en_us);

  // The text of `key` in the current locale with every "{name}" of the arguments filled in, one
  // argument after the other; the key itself when it resolves nowhere.
  std::string tr(std::string_view key, std::span<const TrArg> args = {}) const;
  std::string tr(std::string_view key, std::initializer_list<TrArg> args) const {
    return tr(key, std::span<const TrArg>(args.begin(), args.size()));
  }

  // The texts of an array key (one text for any other value, none for a missing key).
  std::vector<std::string> tr_list(std::string_view key) const;

  // The value of `key` in the current pack, else in the Simplified Chinese pack (logging a
  // warning), else nothing (logging a warning).
  const qn_json::JsonValue* resolve(std::string_view key) const;

  // The parsed tree of a locale's pack (null when it failed to parse).
  const qn_json::JsonValue& pack(Locale locale) const noexcept { return packs_[locale.index()]; }

  // The current interface language; the application sets it directly.
  Locale locale = Locale::ZhCn;

private:
  std::array<qn_json::JsonValue, 3> packs_;
};

// The dotted walk through one pack's tree: object members by exact name, array items by an
// unsigned decimal index. Nothing when a step misses or goes below a leaf.
const qn_json::JsonValue* lookup(const qn_json::JsonValue& tree, std::string_view key) noexcept;

// The display text of a value: a string as it is, null/true/false, a number's text, and the
// compact JSON of an array or object.
std::string value_text(const qn_json::JsonValue& value);

// Fills the arguments in order: every "{name}" of the text that each one leaves behind is
// replaced by its value, left to right, non-overlapping.
std::string fill_placeholders(std::string text, std::span<const TrArg> args);

} // namespace qn_i18n::catalog

namespace qn_i18n {
using catalog::Catalog;
using catalog::Locale;
using catalog::TrArg;
} // namespace qn_i18n
