#include "ui/json_preview.hpp"

#include <qn_json/unicode.hpp>
#include <qn_json/writer.hpp>
#include <vector>

namespace qn_app::ui {

namespace {

using qn_json::JsonKind;
using qn_json::JsonValue;

// Writes compact JSON until `room` bytes exist. A character takes at most four bytes, so once
// 4 × (max_chars + 1) bytes are written the text is known to be longer than max_chars.
class PrefixWriter {
public:
  explicit PrefixWriter(std::size_t max_chars) : room_(4 * (max_chars + 1)) {}

  bool full() const { return out_.size() >= room_; }
  std::string take() { return std::move(out_); }

  void put(char c) { out_.push_back(c); }
  void put(std::string_view s) { out_.append(s.substr(0, room_ - std::min(room_, out_.size()))); }

  // A string or key, quoted; only as much of a long text as can still count is escaped.
  void put_quoted(std::string_view s) {
    const std::size_t left = room_ - std::min(room_, out_.size());
    if (s.size() + 2 <= left) {
      qn_json::append_quoted(out_, s);
      return;
    }
    // Every byte gives at least one byte of output; stop on a character boundary.
    std::size_t n = std::min(s.size(), left);
    while (n > 0 && n < s.size() &&
           qn_json::is_continuation_byte(static_cast<unsigned char>(s[n]))) {
      --n;
    }
    std::string quoted;
    qn_json::append_quoted(quoted, s.substr(0, n));
    quoted.pop_back(); // the text goes on: no closing quote
    out_ += quoted;
  }

  void put_scalar(const JsonValue& v) {
    switch (v.kind()) {
    case JsonKind::Null:
      put("null");
      break;
    case JsonKind::Bool:
      put(v.as_bool() ? "true" : "false");
      break;
    case JsonKind::Number:
      put(v.number_text());
      break;
    case JsonKind::String:
      put_quoted(v.as_string());
      break;
    case JsonKind::Array:
    case JsonKind::Object:
      break;
    }
  }

private:
  std::size_t room_;
  std::string out_;
};

// The compact text of the value, written until the writer is full.
std::string write_prefix(const JsonValue& root, std::size_t max_chars) {
  PrefixWriter w(max_chars);
  struct Frame {
    const JsonValue* container;
    std::size_t index;
  };
  std::vector<Frame> frames;
  auto open = [&](const JsonValue& v) {
    if (v.is_array()) {
      w.put('[');
      frames.push_back({&v, 0});
    } else if (v.is_object()) {
      w.put('{');
      frames.push_back({&v, 0});
    } else {
      w.put_scalar(v);
    }
  };
  open(root);
  while (!frames.empty() && !w.full()) {
    Frame& top = frames.back();
    const JsonValue& c = *top.container;
    const std::size_t size = c.is_array() ? c.as_array().size() : c.as_object().size();
    if (top.index == size) {
      w.put(c.is_array() ? ']' : '}');
      frames.pop_back();
      continue;
    }
    const std::size_t i = top.index++;
    if (i > 0) {
      w.put(',');
    }
    if (c.is_array()) {
      open(c.as_array()[i]); // may push: `top` is not used again
    } else {
      const qn_json::JsonMember& m = c.as_object().at(i);
      w.put_quoted(m.key());
      if (w.full()) {
        break;
      }
      w.put(':');
      open(m.value);
    }
  }
  return w.take();
}

} // namespace

CutText cut_chars(std::string_view text, std::size_t max_chars) noexcept {
  std::size_t i = 0;
  for (std::size_t chars = 0; i < text.size(); ++chars) {
    if (chars == max_chars) {
      return {text.substr(0, i), true};
    }
    qn_json::decode_utf8(text, i);
  }
  return {text, false};
}

std::string json_preview(const JsonValue& value, std::size_t max_chars) {
  std::string text = write_prefix(value, max_chars);
  const CutText part = cut_chars(text, max_chars);
  if (!part.cut) {
    return text;
  }
  text.resize(part.head.size());
  text += ELLIPSIS;
  return text;
}

} // namespace qn_app::ui
