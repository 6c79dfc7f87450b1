/*
 * Reads and writes the settings file and the window state file as JSON. Reading runs
 * read_state_file (location check, size limit, UTF-8 check), then read_strict, then decode_record
 * with a lambda per record that maps each key's index to a decoder. A value of the wrong kind
 * rejects the whole file, while a number outside the member's range only leaves that member at its
 * default. The load functions log any failure and fall back to default records. Writing builds
 * indented JSON through PrettyObject and stores it in private folders through write_state_bytes.
 */
#include "qn_platform/config.hpp"

#include "file_util.hpp"
#include "qn_json/reader.hpp"
#include "qn_json/value.hpp"
#include "qn_platform/files.hpp"
#include "qn_platform/folders.hpp"
#include "qn_platform/log.hpp"
#include "qn_platform/path_text.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <fmt/format.h>
#include <limits>
#include <span>
#include <system_error>

namespace qn_platform::config {

namespace fs = std::filesystem;
using qn_json::JsonKind;
using qn_json::JsonValue;

namespace {

template <class T> using Result = std::expected<T, std::string>;

// ---------------------------------------------------------------------------------------------
// Reading

bool is_integer_text(std::string_view text) {
  // A number text counts as an integer when it has no fraction and no exponent: "12" and "-0" do,
  // but "12.0" and "1e2" do not, so a whole value written with an exponent is rejected where an
  // integer is expected.
  return text.find_first_of(".eE") == std::string_view::npos;
}

// Names a value's kind and text for error messages: the number 2.5 gives "floating point `2.5`",
// which invalid_type turns into "invalid type: floating point `2.5`, expected u8".
std::string describe(const JsonValue& v) {
  switch (v.kind()) {
  case JsonKind::Null:
    return "null";
  case JsonKind::Bool:
    return v.as_bool() ? "boolean `true`" : "boolean `false`";
  case JsonKind::Number:
    return fmt::format("{} `{}`", is_integer_text(v.number_text()) ? "integer" : "floating point",
                       v.number_text());
  case JsonKind::String:
    return fmt::format("string \"{}\"", v.as_string());
  case JsonKind::Array:
    return "sequence";
  case JsonKind::Object:
    return "map";
  }
  return "value";
}

std::string invalid_type(const JsonValue& v, std::string_view expected) {
  return fmt::format("invalid type: {}, expected {}", describe(v), expected);
}

// A number of the right kind that does not fit the member's type (out of its range, a float
// that turns infinite) reads as none: the member keeps its default and the rest of the file
// counts. A value of another kind rejects the file.
template <class T> using Fitting = Result<std::optional<T>>;

// Parses the digits without their sign, so "-0" reads as 0. Any other negative number, a value
// above max, or digits too large for uint64 give none rather than an error. For example, 300 with
// max U8 (255) gives none, so the member keeps its default.
Fitting<std::uint64_t> decode_unsigned(const JsonValue& v, std::uint64_t max,
                                       std::string_view name) {
  if (!v.is_number() || !is_integer_text(v.number_text())) {
    return std::unexpected(invalid_type(v, name));
  }
  std::string_view text = v.number_text();
  bool negative = !text.empty() && text.front() == '-';
  std::string_view digits = negative ? text.substr(1) : text;
  std::uint64_t value = 0;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (ec == std::errc() && end == digits.data() + digits.size() && value <= max &&
      (!negative || value == 0)) {
    return value;
  }
  return std::nullopt;
}

// Decimal magnitude of a number text whose value is out of double range: above zero means too
// large, otherwise too small (which reads as zero).
bool overflows(std::string_view text) {
  // Works from the count of integer digits plus the exponent. For "1.5e400" that is 1 + 400 = 401
  // > 0, so the value is too large. For "0.00012e-400" the three leading zeros of the fraction
  // give -400 - 3 = -403, so the value is too small.
  if (!text.empty() && text.front() == '-') {
    text.remove_prefix(1);
  }
  std::size_t exp_at = text.find_first_of("eE");
  std::string_view mantissa = text.substr(0, exp_at);
  long long exponent = 0;
  if (exp_at != std::string_view::npos) {
    std::string_view e = text.substr(exp_at + 1);
    bool neg = false;
    if (!e.empty() && (e.front() == '+' || e.front() == '-')) {
      neg = e.front() == '-';
      e.remove_prefix(1);
    }
    // The loop stops once the exponent passes a billion, so a very long exponent cannot overflow
    // long long; the sign is still applied afterwards.
    for (char c : e) {
      exponent = exponent * 10 + (c - '0');
      if (exponent > 1'000'000'000) {
        break;
      }
    }
    if (neg) {
      exponent = -exponent;
    }
  }
  std::size_t dot = mantissa.find('.');
  std::string_view int_part = mantissa.substr(0, dot);
  std::string_view frac_part = dot == std::string_view::npos ? "" : mantissa.substr(dot + 1);
  std::size_t first = int_part.find_first_not_of('0');
  long long magnitude = 0;
  if (first != std::string_view::npos) {
    magnitude = static_cast<long long>(int_part.size() - first) + exponent;
  } else {
    std::size_t lead = frac_part.find_first_not_of('0');
    // A mantissa of only zeros is zero, which never counts as too large.
    if (lead == std::string_view::npos) {
      return false;
    }
    magnitude = exponent - static_cast<long long>(lead);
  }
  return magnitude > 0;
}

Fitting<float> decode_float(const JsonValue& v) {
  if (!v.is_number()) {
    return std::unexpected(invalid_type(v, "f32"));
  }
  std::string_view text = v.number_text();
  double d = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), d);
  // from_chars reports out_of_range for both overflow and underflow. Overflow leaves the member at
  // its default, while underflow reads as a zero that keeps the sign of the text.
  if (ec == std::errc::result_out_of_range) {
    if (overflows(text)) {
      return std::nullopt;
    }
    d = text.front() == '-' ? -0.0 : 0.0;
  } else if (ec != std::errc() || end != text.data() + text.size()) {
    return std::unexpected(invalid_type(v, "f32"));
  }
  // Halfway between FLT_MAX and the next power of two: from here on the value would round to
  // infinity, which no member can use.
  constexpr double FLOAT_OVERFLOW = 0x1.ffffffp127;
  if (std::fabs(d) >= FLOAT_OVERFLOW) {
    return std::nullopt;
  }
  return static_cast<float>(d);
}

// Null or a number; a number that does not fit is none, the member's default.
Result<std::optional<float>> decode_optional_float(const JsonValue& v) {
  // Null gives an empty optional; a number too large for a float also comes back as none through
  // decode_float.
  if (v.is_null()) {
    return std::optional<float>();
  }
  return decode_float(v);
}

Result<bool> decode_bool(const JsonValue& v) {
  if (!v.is_bool()) {
    return std::unexpected(invalid_type(v, "a boolean"));
  }
  return v.as_bool();
}

Result<std::string> decode_string(const JsonValue& v) {
  if (!v.is_string()) {
    return std::unexpected(invalid_type(v, "a string"));
  }
  return std::string(v.as_string());
}

// Paths as text (path_text.hpp): the items come back as the paths' bytes.
Result<std::vector<std::string>> decode_path_list(const JsonValue& v) {
  if (!v.is_array()) {
    return std::unexpected(invalid_type(v, "a sequence"));
  }
  std::vector<std::string> out;
  out.reserve(v.as_array().size());
  // A single item that is not a string rejects the whole list. Each string is turned back into the
  // path's bytes by decode_path_text.
  for (const JsonValue& item : v.as_array()) {
    auto s = decode_string(item);
    if (!s) {
      return std::unexpected(s.error());
    }
    out.push_back(decode_path_text(*s));
  }
  return out;
}

// Fills a record from an object (by key; unknown keys ignored) or an array (by position; more
// items than keys rejected). `apply(index, value)` decodes one member.
template <class Apply>
Result<void> decode_record(const JsonValue& v, std::string_view name,
                           std::span<const std::string_view> keys, Apply apply) {
  // Puts the key in front of a member's failure, such as "tabSize: invalid type: ...". A nested
  // record adds its own key, as in "editor: tabSize: ...".
  auto with_key = [&](std::size_t index, const JsonValue& value) -> Result<void> {
    Result<void> r = apply(index, value);
    if (!r) {
      return std::unexpected(fmt::format("{}: {}", keys[index], r.error()));
    }
    return {};
  };
  if (v.is_object()) {
    // Each member is compared with the keys in order, and the first match decodes it. read_strict
    // has already rejected duplicate keys, so each member is decoded at most once.
    for (const qn_json::JsonMember& member : v.as_object()) {
      for (std::size_t i = 0; i < keys.size(); ++i) {
        if (member.key() == keys[i]) {
          if (auto r = with_key(i, member.value); !r) {
            return r;
          }
          break;
        }
      }
    }
    return {};
  }
  // An array fills members by position, so a short array leaves the last members at their
  // defaults. For EditorSettings, [true, false] sets showLineNumbers and wordWrap and keeps
  // tabSize, while four items fail.
  if (v.is_array()) {
    const qn_json::JsonArray& items = v.as_array();
    if (items.size() > keys.size()) {
      return std::unexpected(fmt::format("invalid length {}, expected {} with {} elements",
                                         items.size(), name, keys.size()));
    }
    for (std::size_t i = 0; i < items.size(); ++i) {
      if (auto r = with_key(i, items[i]); !r) {
        return r;
      }
    }
    return {};
  }
  // Any other kind, such as a string or a number, rejects the record.
  return std::unexpected(invalid_type(v, name));
}

// Stores a decoded value or passes the failure on.
template <class T, class U> Result<void> assign(T& target, Result<U> value) {
  // A failure keeps its message so that decode_record can put the key in front of it.
  if (!value) {
    return std::unexpected(std::move(value.error()));
  }
  target = static_cast<T>(std::move(*value));
  return {};
}

// Stores a decoded number when it fits; otherwise the target keeps its default.
template <class T, class U> Result<void> assign_fitting(T& target, Fitting<U> value) {
  // An error is passed on. A none leaves the target as the default-built record had it. A value is
  // cast to the member's type after decode_unsigned has already checked it against the maximum it
  // was given.
  if (!value) {
    return std::unexpected(std::move(value.error()));
  }
  if (*value) {
    target = static_cast<T>(**value);
  }
  return {};
}

// Upper bounds for decode_unsigned. USIZE is size_t's maximum, so on a 64-bit build it allows the
// full uint64 range.
constexpr std::uint64_t U8 = 0xFF;
constexpr std::uint64_t U32 = 0xFFFF'FFFF;
constexpr std::uint64_t USIZE = std::numeric_limits<std::size_t>::max();

// Each array's order is both the positional order that decode_record uses and the index that the
// decoder lambdas switch on; reordering a key array changes which member it fills.
constexpr std::array<std::string_view, 3> EDITOR_KEYS{"showLineNumbers", "wordWrap", "tabSize"};
constexpr std::array<std::string_view, 2> HISTORY_KEYS{"enabled", "maxRecords"};
constexpr std::array<std::string_view, 10> SETTINGS_KEYS{
    "schemaVersion", "locale",      "theme",          "fontScale", "indentSize",
    "sortKeys",      "recentFiles", "maxRecentFiles", "editor",    "history"};
constexpr std::array<std::string_view, 5> WINDOW_KEYS{"width", "height", "maximized", "x", "y"};

Result<EditorSettings> decode_editor(const JsonValue& v) {
  EditorSettings e;
  auto r = decode_record(v, "struct EditorSettings", EDITOR_KEYS,
                         [&](std::size_t i, const JsonValue& m) -> Result<void> {
                           switch (i) {
                           case 0:
                             return assign(e.show_line_numbers, decode_bool(m));
                           case 1:
                             return assign(e.word_wrap, decode_bool(m));
                           // Only index 2, tabSize, reaches the default case.
                           default:
                             return assign_fitting(e.tab_size, decode_unsigned(m, U8, "u8"));
                           }
                         });
  if (!r) {
    return std::unexpected(r.error());
  }
  return e;
}

Result<HistorySettings> decode_history(const JsonValue& v) {
  HistorySettings h;
  auto r = decode_record(v, "struct HistorySettings", HISTORY_KEYS,
                         [&](std::size_t i, const JsonValue& m) -> Result<void> {
                           if (i == 0) {
                             return assign(h.enabled, decode_bool(m));
                           }
                           // Only index 1, maxRecords, gets past the check above.
                           return assign_fitting(h.max_records, decode_unsigned(m, USIZE, "usize"));
                         });
  if (!r) {
    return std::unexpected(r.error());
  }
  return h;
}

// Duplicate keys are an error, so a file with two "theme" members is rejected rather than having
// one of them win silently.
Result<JsonValue> read_strict(std::string_view text) {
  auto value = qn_json::read(text, qn_json::ReadOptions{.reject_duplicate_keys = true});
  if (!value) {
    return std::unexpected(value.error().to_string());
  }
  return std::move(*value);
}

// ---------------------------------------------------------------------------------------------
// Writing

// One "key": value line at the given depth, with the comma that separates it from the next.
class PrettyObject {
public:
  // The brace opens at construction. key writes the separator before each key, so no trailing
  // comma appears, and close must follow the last value. Lines inside are indented by (depth + 1)
  // * 2 spaces.
  PrettyObject(std::string& out, int depth) : out_(out), depth_(depth) { out_ += '{'; }
  void key(std::string_view k) {
    out_ += first_ ? "\n" : ",\n";
    first_ = false;
    indent(depth_ + 1);
    file_util::append_json_string(out_, k);
    out_ += ": ";
  }
  void close() {
    out_ += '\n';
    indent(depth_);
    out_ += '}';
  }
  void indent(int depth) { out_.append(static_cast<std::size_t>(depth) * 2, ' '); }

private:
  std::string& out_;
  int depth_;
  bool first_ = true;
};

std::string bool_text(bool b) {
  return b ? "true" : "false";
}

// A float member is written as a number: one that is not finite writes the member's default,
// which reads back, instead of a null that would reject the whole file.
float finite_or(float value, float fallback) {
  return std::isfinite(value) ? value : fallback;
}

} // namespace

// A non-finite value gives null, which is why callers pass only finite values for required
// members. A whole number gets ".0" so that it reads back as a floating point number: 1.0f formats
// as "1" and becomes "1.0".
std::string format_float(float value) {
  if (!std::isfinite(value)) {
    return "null";
  }
  std::string text = fmt::format("{}", value);
  if (text.find_first_of(".e") == std::string::npos) {
    text += ".0";
  }
  return text;
}

// Unknown keys are ignored and missing keys keep the defaults of Settings. A schemaVersion of 0 is
// returned as parsed here and raised to 1 only in load_settings_from.
std::expected<Settings, std::string> parse_settings(std::string_view text) {
  auto value = read_strict(text);
  if (!value) {
    return std::unexpected(value.error());
  }
  Settings s;
  auto r = decode_record(
      *value, "struct Settings", SETTINGS_KEYS,
      [&](std::size_t i, const JsonValue& m) -> Result<void> {
        switch (i) {
        case 0:
          return assign_fitting(s.schema_version, decode_unsigned(m, U32, "u32"));
        case 1:
          return assign(s.locale, decode_string(m));
        case 2:
          return assign(s.theme, decode_string(m));
        case 3:
          return assign_fitting(s.font_scale, decode_float(m));
        case 4:
          return assign_fitting(s.indent_size, decode_unsigned(m, U8, "u8"));
        case 5:
          return assign(s.sort_keys, decode_bool(m));
        case 6:
          return assign(s.recent_files, decode_path_list(m));
        case 7:
          return assign_fitting(s.max_recent_files, decode_unsigned(m, USIZE, "usize"));
        case 8:
          return assign(s.editor, decode_editor(m));
        default:
          return assign(s.history, decode_history(m));
        }
      });
  if (!r) {
    return std::unexpected(r.error());
  }
  return s;
}

std::expected<WindowState, std::string> parse_window_state(std::string_view text) {
  auto value = read_strict(text);
  if (!value) {
    return std::unexpected(value.error());
  }
  WindowState w;
  auto r = decode_record(*value, "struct WindowState", WINDOW_KEYS,
                         [&](std::size_t i, const JsonValue& m) -> Result<void> {
                           switch (i) {
                           case 0:
                             return assign_fitting(w.width, decode_float(m));
                           case 1:
                             return assign_fitting(w.height, decode_float(m));
                           case 2:
                             return assign(w.maximized, decode_bool(m));
                           case 3:
                             // Positions use assign rather than assign_fitting, so null and a
                             // number too large for a float both store none.
                             return assign(w.x, decode_optional_float(m));
                           default:
                             return assign(w.y, decode_optional_float(m));
                           }
                         });
  if (!r) {
    return std::unexpected(r.error());
  }
  return w;
}

// Writes every key in SETTINGS_KEYS order at two spaces per depth, without a final newline, which
// write_state_file adds. Recent files go through encode_path_text, so paths that are not UTF-8
// still round-trip as text.
std::string settings_to_json(const Settings& s) {
  std::string out;
  PrettyObject top(out, 0);
  top.key("schemaVersion");
  out += std::to_string(s.schema_version);
  top.key("locale");
  file_util::append_json_string(out, s.locale);
  top.key("theme");
  file_util::append_json_string(out, s.theme);
  top.key("fontScale");
  out += format_float(finite_or(s.font_scale, Settings{}.font_scale));
  top.key("indentSize");
  out += std::to_string(s.indent_size);
  top.key("sortKeys");
  out += bool_text(s.sort_keys);
  top.key("recentFiles");
  // An empty list stays on one line as "[]". Otherwise each path goes on its own line at depth 2,
  // and the bracket closes at depth 1.
  if (s.recent_files.empty()) {
    out += "[]";
  } else {
    out += '[';
    for (std::size_t i = 0; i < s.recent_files.size(); ++i) {
      out += i == 0 ? "\n" : ",\n";
      top.indent(2);
      file_util::append_json_string(out, encode_path_text(s.recent_files[i]));
    }
    out += '\n';
    top.indent(1);
    out += ']';
  }
  top.key("maxRecentFiles");
  out += std::to_string(s.max_recent_files);
  top.key("editor");
  // The nested object opens right after its key, so the brace sits on the key's line; it must be
  // closed before the next top.key.
  PrettyObject editor(out, 1);
  editor.key("showLineNumbers");
  out += bool_text(s.editor.show_line_numbers);
  editor.key("wordWrap");
  out += bool_text(s.editor.word_wrap);
  editor.key("tabSize");
  out += std::to_string(s.editor.tab_size);
  editor.close();
  top.key("history");
  PrettyObject history(out, 1);
  history.key("enabled");
  out += bool_text(s.history.enabled);
  history.key("maxRecords");
  out += std::to_string(s.history.max_records);
  history.close();
  top.close();
  return out;
}

std::string window_state_to_json(const WindowState& w) {
  std::string out;
  PrettyObject top(out, 0);
  const WindowState defaults;
  top.key("width");
  out += format_float(finite_or(w.width, defaults.width));
  top.key("height");
  out += format_float(finite_or(w.height, defaults.height));
  top.key("maximized");
  out += bool_text(w.maximized);
  // Null is none here, the default of a position; never a float that lost its value.
  top.key("x");
  // Only a present, finite position is written as a number; anything else is written as null,
  // which reads back as none.
  out += w.x && std::isfinite(*w.x) ? format_float(*w.x) : "null";
  top.key("y");
  out += w.y && std::isfinite(*w.y) ? format_float(*w.y) : "null";
  top.close();
  return out;
}

fs::path settings_path() {
  return config_dir() / "settings.json";
}

fs::path window_state_path() {
  return data_dir() / "state" / "window.json";
}

// The location check runs first, so nothing is opened in a folder that fails it. The read is
// limited to MAX_TEXT_FILE_BYTES.
std::expected<std::string, PlatformError> read_state_bytes(const fs::path& path) {
  // Nothing is taken from a shared folder that is not the user's own.
  if (auto trusted = check_state_location(path); !trusted) {
    return std::unexpected(trusted.error());
  }
  return file_util::read_through(path, MAX_TEXT_FILE_BYTES, WriteAccess::current(),
                                 file_util::LinkTrust::OwnOnly);
}

std::expected<void, PlatformError> write_state_bytes(const fs::path& path, std::string_view bytes) {
  if (auto trusted = check_state_location(path); !trusted) {
    return std::unexpected(trusted.error());
  }
  // A bare file name has no parent folder to create; otherwise the folders are made private before
  // the file is written.
  if (path.has_parent_path()) {
    if (auto made = file_util::make_private_dirs(path.parent_path()); !made) {
      return made;
    }
  }
  return file_util::write_through(path, bytes, file_util::NoTempFile::Fail,
                                  file_util::FileMode::Private, WriteAccess::current(),
                                  file_util::LinkTrust::OwnOnly);
}

namespace {

// Reads a state file as UTF-8 text. Missing: none, silently. Unreadable: none after the warning.
std::optional<std::string> read_state_file(const fs::path& path, std::string_view read_warning) {
  std::string path_text = path.string();
  auto bytes = read_state_bytes(path);
  if (!bytes) {
    // A missing file stays silent, since there is none before the first save; every other read
    // error is logged.
    if (!file_util::is_not_found(bytes.error())) {
      std::string error = bytes.error().message();
      // For a file over the size limit, the display text is logged instead of the plain message.
      if (bytes.error().kind() == PlatformErrorKind::FileTooLarge) {
        error = bytes.error().display();
      }
      log::event(spdlog::level::warn, log::CONFIG, read_warning,
                 {{"path", path_text}, {"error", error}});
    }
    return std::nullopt;
  }
  // Text that is not valid UTF-8 is logged with utf8_error_text's description and treated like an
  // unreadable file.
  std::string problem = utf8_error_text(*bytes);
  if (!problem.empty()) {
    log::event(spdlog::level::warn, log::CONFIG, read_warning,
               {{"path", path_text}, {"error", problem}});
    return std::nullopt;
  }
  return std::move(*bytes);
}

std::expected<void, PlatformError> write_state_file(const fs::path& path, std::string text) {
  // Every state file is saved with a newline after the JSON.
  text += '\n';
  return write_state_bytes(path, text);
}

// A size must be finite and no farther than MAX_WINDOW_COORDINATE from zero; anything else is
// replaced by the fallback.
float sane_size(float value, float fallback) {
  return std::isfinite(value) && std::fabs(value) <= MAX_WINDOW_COORDINATE ? value : fallback;
}

// An out-of-range position becomes none rather than a default number, and a none stays none.
std::optional<float> sane_position(std::optional<float> value) {
  if (value && (!std::isfinite(*value) || std::fabs(*value) > MAX_WINDOW_COORDINATE)) {
    return std::nullopt;
  }
  return value;
}

} // namespace

Settings load_settings() {
  return load_settings_from(settings_path());
}

// Every failure gives a default Settings after a warning, so callers always get settings they can
// use. A schemaVersion that ends up as 0, whether written or left that way, is taken as version 1.
Settings load_settings_from(const fs::path& path) {
  auto text = read_state_file(path, "设置读取失败，使用默认设置");
  if (!text) {
    return Settings{};
  }
  auto settings = parse_settings(*text);
  std::string path_text = path.string();
  if (!settings) {
    log::event(spdlog::level::warn, log::CONFIG, "设置解析失败，使用默认设置",
               {{"path", path_text}, {"error", settings.error()}});
    return Settings{};
  }
  log::event(spdlog::level::debug, log::CONFIG, "设置读取完成", {{"path", path_text}});
  if (settings->schema_version == 0) {
    settings->schema_version = 1;
  }
  return std::move(*settings);
}

std::expected<void, PlatformError> save_settings(const Settings& settings) {
  return save_settings_to(settings_path(), settings);
}

std::expected<void, PlatformError> save_settings_to(const fs::path& path,
                                                    const Settings& settings) {
  return write_state_file(path, settings_to_json(settings));
}

// As in load_settings_from, every failure returns the defaults. A state that parses is then passed
// through sane_size and sane_position before it is returned.
WindowState load_window_state(const fs::path& path) {
  auto text = read_state_file(path, "窗口状态读取失败，使用默认值");
  if (!text) {
    return WindowState{};
  }
  auto state = parse_window_state(*text);
  if (!state) {
    std::string path_text = path.string();
    log::event(spdlog::level::warn, log::CONFIG, "窗口状态解析失败，使用默认值",
               {{"path", path_text}, {"error", state.error()}});
    return WindowState{};
  }
  // Garbage sizes and positions fall back before anyone turns them into integers.
  const WindowState defaults;
  state->width = sane_size(state->width, defaults.width);
  state->height = sane_size(state->height, defaults.height);
  state->x = sane_position(state->x);
  state->y = sane_position(state->y);
  return std::move(*state);
}

std::expected<void, PlatformError> save_window_state(const fs::path& path,
                                                     const WindowState& state) {
  return write_state_file(path, window_state_to_json(state));
}

} // namespace qn_platform::config
