#include "qn_convert/go.hpp"

#include "name_set.hpp"
#include "qn_convert/json.hpp"
#include "qn_convert/output.hpp"
#include "qn_convert/shape.hpp"
#include "qn_json/unicode.hpp"
#include "type_walker.hpp"

#include <algorithm>
#include <cstdio>
#include <iterator>

namespace qn_convert {

namespace {

constexpr detail::TypeLanguage::Texts GO_TEXTS = {
    .string = "string",
    .number = "float64",
    .boolean = "bool",
    .open_object = "map[string]any",
    .array_open = "[]",
    .array_close = "",
    .any = "any",
};

struct CodeRange {
  char32_t first;
  char32_t last;
};

// Letters and decimal digits beyond ASCII of the common scripts, as Go's unicode tables have
// had them since Unicode 6 (Latin, Greek, Cyrillic, Armenian, Hebrew, Arabic, Devanagari, Thai,
// Georgian, kana, Bopomofo, CJK ideographs, Hangul, full- and half-width forms).
constexpr CodeRange GO_LETTERS_AND_DIGITS[] = {
    {0xC0, 0xD6},     {0xD8, 0xF6},     {0xF8, 0x2C1},    {0x386, 0x386},   {0x388, 0x38A},
    {0x38C, 0x38C},   {0x38E, 0x3A1},   {0x3A3, 0x3F5},   {0x3F7, 0x481},   {0x48A, 0x527},
    {0x531, 0x556},   {0x561, 0x587},   {0x5D0, 0x5EA},   {0x620, 0x64A},   {0x660, 0x669},
    {0x671, 0x6D3},   {0x6F0, 0x6F9},   {0x905, 0x939},   {0x966, 0x96F},   {0xE01, 0xE30},
    {0x10D0, 0x10FA}, {0x1E00, 0x1EFF}, {0x3005, 0x3006}, {0x3041, 0x3096}, {0x30A1, 0x30FA},
    {0x30FC, 0x30FF}, {0x3105, 0x312D}, {0x3400, 0x4DB5}, {0x4E00, 0x9FCB}, {0xAC00, 0xD7A3},
    {0xFF10, 0xFF19}, {0xFF21, 0xFF3A}, {0xFF41, 0xFF5A}, {0xFF66, 0xFF9F},
};

bool is_go_letter_or_digit(char32_t c) {
  if (c < 0x80) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
  }
  const auto* it = std::upper_bound(std::begin(GO_LETTERS_AND_DIGITS), std::end(GO_LETTERS_AND_DIGITS),
                                    c, [](char32_t v, const CodeRange& r) { return v < r.first; });
  return it != std::begin(GO_LETTERS_AND_DIGITS) && c <= std::prev(it)->last;
}

// Whether encoding/json reads the key through a json tag. It takes the tag's name up to the
// first comma, and ignores a name that is empty or holds anything but letters, digits, spaces
// and the punctuation below (matching the field's own name instead).
bool json_tag_can_name(std::string_view key) {
  if (key.empty()) {
    return false;
  }
  for (std::size_t i = 0; i < key.size();) {
    if (qn_json::valid_utf8_sequence(key, i) == 0) {
      return false;
    }
    const char32_t c = qn_json::decode_utf8(key, i);
    const bool punctuation =
        c < 0x80 && std::string_view("!#$%&()*+-./:;<=>?@[]^_{|}~ ").find(static_cast<char>(c)) !=
                        std::string_view::npos;
    if (!punctuation && !is_go_letter_or_digit(c)) {
      return false;
    }
  }
  return true;
}

// The key as a Go string literal, for a comment.
std::string go_quoted(std::string_view key) {
  std::string out = "\"";
  for (std::size_t i = 0; i < key.size();) {
    const auto byte = static_cast<unsigned char>(key[i]);
    char buf[16];
    if (qn_json::valid_utf8_sequence(key, i) == 0) {
      std::snprintf(buf, sizeof buf, "\\x%02x", byte);
      out += buf;
      ++i;
      continue;
    }
    const std::size_t start = i;
    const char32_t c = qn_json::decode_utf8(key, i);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c < 0x20 || c == 0x7F) {
      std::snprintf(buf, sizeof buf, "\\x%02x", static_cast<unsigned>(c));
      out += buf;
    } else if (c == 0x85 || c == 0x2028 || c == 0x2029 || c == 0xFEFF) {
      std::snprintf(buf, sizeof buf, "\\u%04x", static_cast<unsigned>(c));
      out += buf;
    } else {
      out += key.substr(start, i - start);
    }
  }
  out += '"';
  return out;
}

class GoLanguage final : public detail::TypeLanguage {
public:
  GoLanguage(bool use_pointer, bool json_tag)
      : TypeLanguage(GO_TEXTS), use_pointer_(use_pointer), json_tag_(json_tag) {}

  std::string type_name(std::string hint) const override { return go_identifier(hint); }

  std::string field_name(std::string_view, std::string_view pascal) const override {
    return go_identifier(pascal);
  }

  // Objects also seen as null, arrays and maps get no pointer. The tag names the member so
  // that encoding/json reads exactly that key; a key no tag can name leaves the field out of
  // decoding, with a comment saying which key it stands for.
  std::size_t finish_field(const ShapeField& member, detail::DeclaredField& field) const override {
    if (use_pointer_ && member.shape.kinds().size() == 1 &&
        member.shape.has_kind(ShapeKind::Object) && !member.shape.fields().empty()) {
      field.type.insert(0, 1, '*');
    }
    if (json_tag_) {
      if (member.name == "-") {
        field.tag = "`json:\"-,\"`"; // a lone "-" would skip the field
      } else if (json_tag_can_name(member.name)) {
        field.tag = "`json:\"" + member.name + "\"`";
      } else {
        field.tag = "`json:\"-\"`";
        field.comment = "// JSON key " + go_quoted(member.name);
      }
    }
    return field.tag.size() + (field.comment.empty() ? 0 : field.comment.size() + 1) + 5;
  }

private:
  bool use_pointer_;
  bool json_tag_;
};

} // namespace

void push_unique(std::vector<std::string>& list, std::string text) {
  if (std::find(list.begin(), list.end(), text) == list.end()) {
    list.push_back(std::move(text));
  }
}

std::string go_identifier(std::string_view pascal) {
  if (!pascal.empty() && pascal[0] >= 'A' && pascal[0] <= 'Z' &&
      pascal.find('$') == std::string_view::npos) {
    return std::string(pascal);
  }
  std::string words(pascal);
  std::replace(words.begin(), words.end(), '$', ' ');
  std::string name = to_pascal_case(words);
  if (name[0] < 'A' || name[0] > 'Z') {
    name.insert(0, "Value");
  }
  return name;
}

std::expected<std::string, ConvertError> json_to_go(std::string_view input,
                                                    const ConvertOptions& options) {
  std::string root_name = go_identifier(to_pascal_case(options.text("rootName", "Root")));
  const GoLanguage language(options.flag("usePointer", false), options.flag("jsonTag", true));
  detail::TypeWalker walker(language);

  Shape shape;
  {
    auto value = json::parse_input(input);
    if (!value) {
      return std::unexpected(std::move(value.error()));
    }
    shape = infer_shape(*value);
  }
  if (auto names = detail::check_type_names(shape, root_name.size(), true); !names) {
    return std::unexpected(std::move(names.error()));
  }
  std::string root_line;
  if (shape.has_kind(ShapeKind::Object)) {
    walker.declare(shape, {root_name, {}, 0});
  } else {
    std::string name = walker.unique_type_name(root_name);
    std::string type = walker.type_of(shape, {root_name, {}, 0});
    root_line = "type " + name + " " + type;
  }
  if (walker.budget.exceeded()) {
    return std::unexpected(walker.budget.error());
  }

  OutputBuffer out;
  for (const detail::DeclaredType& s : walker.types) {
    if (out.size() > 0) {
      out.append("\n\n");
    }
    out.append("type ");
    out.append(s.name);
    if (s.fields.empty()) {
      out.append(" struct{}");
      continue;
    }
    out.append(" struct {");
    for (const detail::DeclaredField& f : s.fields) {
      out.append("\n  ");
      out.append(f.name);
      out.push_back(' ');
      out.append(f.type);
      if (!f.tag.empty()) {
        out.push_back(' ');
        out.append(f.tag);
      }
      if (!f.comment.empty()) {
        out.push_back(' ');
        out.append(f.comment);
      }
    }
    out.append("\n}");
  }
  if (!root_line.empty()) {
    if (out.size() > 0) {
      out.append("\n\n");
    }
    out.append(root_line);
  }
  return std::move(out).finish();
}

} // namespace qn_convert
