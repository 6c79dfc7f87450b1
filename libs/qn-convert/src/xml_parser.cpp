/*
 * Splits XML text into events for the converter. Each call to Reader::next returns one event as
 * views into the input: text, a start, empty or end tag, a comment, CDATA, a processing
 * instruction, a declaration or a document type. The reader keeps a stack of open tag names to
 * match end tags, and the first error becomes a state that every later call returns again. A tag's
 * attribute text stays raw in its event until read_attributes parses it through AttributeReader,
 * which rejects repeated names with a linear list and, from 16 names on, a hash table. line_column
 * maps byte offsets to the line and column that errors report.
 */
#include "qn_convert/xml_parser.hpp"

#include "qn_convert/convert.hpp"
#include "qn_convert/xml_text.hpp"

#include <algorithm>
#include <bit>
#include <cstring>
#include <qn_json/hash.hpp>

namespace qn_convert::xml::parser {

namespace {

constexpr bool is_space(char c) noexcept {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

std::size_t skip_space(std::string_view s, std::size_t i) noexcept {
  while (i < s.size() && is_space(s[i])) {
    ++i;
  }
  return i;
}

// `i` must not exceed `s.size()`; the length test makes a prefix longer than the rest fail before
// any comparison.
bool starts_with_at(std::string_view s, std::size_t i, std::string_view prefix) noexcept {
  return s.size() - i >= prefix.size() && s.compare(i, prefix.size(), prefix) == 0;
}

std::string quoted(std::string_view name) {
  std::string out;
  out.reserve(name.size() + 2);
  out += '"';
  out += name;
  out += '"';
  return out;
}

} // namespace

// ---- attributes -------------------------------------------------------------------------

bool AttributeReader::seen(std::string_view name) {
  // Few attributes: a linear look. Many: a hash set, so a huge tag stays linear.
  constexpr std::size_t LINEAR = 16;
  // The 16th name copies the whole list into the hash table, and from the 17th name on only the
  // table is consulted.
  if (names_.size() < LINEAR) {
    if (std::find(names_.begin(), names_.end(), name) != names_.end()) {
      return true;
    }
    names_.push_back(name);
    if (names_.size() == LINEAR) {
      for (std::string_view n : names_) {
        many_.insert(n);
      }
    }
    return false;
  }
  return !many_.insert(name);
}

bool NameTable::insert(std::string_view name) {
  // Growing before inserting keeps the table at most three-quarters full, so the probe loop always
  // reaches an empty slot. The first insert grows the empty table to 64 slots, which then take up
  // to 48 names.
  if ((names_.size() + 1) * 4 > slots_.size() * 3) {
    grow();
  }
  // Seeded: names chosen to collide cannot be known in advance.
  const std::uint64_t mark = qn_json::seeded_hash(name, qn_json::hash_seed()) & HASH_HALF;
  // Linear probing from the home slot; the size is a power of two, so the mask wraps the index.
  for (std::size_t i = home(mark);; i = (i + 1) & (slots_.size() - 1)) {
    const std::uint64_t slot = slots_[i];
    if (slot == 0) {
      names_.push_back(name);
      // The slot packs the masked hash with `names_.size()`, the name's 1-based index, so a used
      // slot is never 0 and `(slot & ~HASH_HALF) - 1` finds the name again.
      slots_[i] = mark | names_.size();
      return true;
    }
    // The name itself is looked at only when the hash halves match.
    if ((slot & HASH_HALF) == mark && names_[(slot & ~HASH_HALF) - 1] == name) {
      return false;
    }
  }
}

std::size_t NameTable::home(std::uint64_t mark) const noexcept {
  // The top bits of the hash: a bigger table reads them again from the slot.
  return static_cast<std::size_t>(mark >> (64 - bits_));
}

void NameTable::grow() {
  // After the swap `old` holds the current slots and the doubled table starts empty. `bits_`
  // becomes log2 of the new size, e.g. 7 for 128 slots.
  std::vector<std::uint64_t> old(slots_.empty() ? 64 : slots_.size() * 2, 0);
  old.swap(slots_);
  bits_ = static_cast<unsigned>(std::countr_zero(slots_.size()));
  const std::size_t mask = slots_.size() - 1;
  // Entries move without comparing names because they are already distinct; only the stored hash
  // half decides the new home.
  for (std::uint64_t slot : old) {
    if (slot != 0) {
      std::size_t i = home(slot & HASH_HALF);
      while (slots_[i] != 0) {
        i = (i + 1) & mask;
      }
      slots_[i] = slot;
    }
  }
}

// Reads one `name="value"` pair from the tag's attribute text, allowing whitespace around the `=`.
// An empty optional means the text is used up, and the value comes back raw, up to the next
// matching quote, with no escape processing.
std::expected<std::optional<RawAttribute>, std::string> AttributeReader::next() {
  pos_ = skip_space(rest_, pos_);
  if (pos_ >= rest_.size()) {
    return std::optional<RawAttribute>{};
  }
  const std::size_t name_start = pos_;
  // The name runs up to whitespace or `=`, so `a=1` and `a = 1` read alike; no other character is
  // checked here.
  while (pos_ < rest_.size() && !is_space(rest_[pos_]) && rest_[pos_] != '=') {
    if (rest_[pos_] == '"' || rest_[pos_] == '\'') {
      return std::unexpected(std::string("a quote may not stand in an attribute name"));
    }
    ++pos_;
  }
  const std::string_view name = rest_.substr(name_start, pos_ - name_start);
  if (name.empty()) {
    return std::unexpected(std::string("an attribute value has no name"));
  }
  pos_ = skip_space(rest_, pos_);
  if (pos_ >= rest_.size() || rest_[pos_] != '=') {
    return std::unexpected("attribute " + quoted(name) + " has no \"=\" and value");
  }
  pos_ = skip_space(rest_, pos_ + 1);
  if (pos_ >= rest_.size() || (rest_[pos_] != '"' && rest_[pos_] != '\'')) {
    return std::unexpected("the value of attribute " + quoted(name) + " is not quoted");
  }
  const char quote = rest_[pos_];
  const std::size_t value_start = pos_ + 1;
  const std::size_t close = rest_.find(quote, value_start);
  if (close == std::string_view::npos) {
    return std::unexpected("the value of attribute " + quoted(name) + " has no closing quote");
  }
  pos_ = close + 1;
  // The duplicate check comes after the value has been read, so `pos_` is already past it.
  if (seen(name)) {
    return std::unexpected("attribute " + quoted(name) + " is repeated in one tag");
  }
  return std::optional<RawAttribute>{
      RawAttribute{name, rest_.substr(value_start, close - value_start)}};
}

// ---- reader -----------------------------------------------------------------------------

Reader::Reader(std::string_view input) : input_(input) {
  // When the input starts with this three-byte marker it is skipped, so the first event begins
  // after it.
  if (starts_with_at(input_, 0, "\xEF\xBB\xBF")) {
    pos_ = 3;
  }
}

// Each error goes through here: the reader stops at `position`, and later calls to next() return
// the same error.
std::expected<Event, ReaderError> Reader::fail(std::string description, std::size_t position) {
  pos_ = position;
  error_ = ReaderError{std::move(description), position};
  return std::unexpected(*error_);
}

// At the end of the input every call returns Eof; elements still open are not reported here.
std::expected<Event, ReaderError> Reader::next() {
  if (error_) {
    return std::unexpected(*error_);
  }
  if (pos_ >= input_.size()) {
    return Event{EventKind::Eof, {}, {}, 0};
  }
  if (input_[pos_] == '<') {
    return read_markup();
  }
  return read_text();
}

std::expected<Event, ReaderError> Reader::read_text() {
  const std::size_t start = pos_;
  // The text runs to the next `<` or to the end. `a &amp; b<` passes, while `a & b<` fails at the
  // `&`, since the `<` comes before any `;`; entity names are not checked.
  const void* lt = std::memchr(input_.data() + start, '<', input_.size() - start);
  const std::size_t end =
      lt ? static_cast<std::size_t>(static_cast<const char*>(lt) - input_.data()) : input_.size();
  // Every "&" must be closed by ";" before the next "&", "<" or the end of the input.
  // Look for "&" only inside this piece: a search running ahead to a distant "&" would make
  // a long document quadratic.
  const std::string_view piece = input_.substr(0, end);
  std::size_t amp = piece.find('&', start);
  while (amp != std::string_view::npos) {
    std::size_t i = amp + 1;
    while (i < end && input_[i] != ';' && input_[i] != '&') {
      ++i;
    }
    if (i >= end || input_[i] == '&') {
      return fail(
          "\"&\" in character data is not closed by \";\" (write &amp; for a literal \"&\")", amp);
    }
    amp = piece.find('&', i + 1);
  }
  pos_ = end;
  return Event{EventKind::Text, {}, input_.substr(start, end - start), 0};
}

std::expected<Event, ReaderError> Reader::read_until(std::string_view close, std::size_t skip,
                                                     EventKind kind, std::string_view what) {
  // `skip` steps over the opening delimiter. The event text lies between it and `close`, and an
  // unterminated construct fails at the end of the input.
  const std::size_t content = pos_ + skip;
  const std::size_t end = input_.find(close, content);
  if (end == std::string_view::npos) {
    return fail("the input ends inside " + std::string(what), input_.size());
  }
  pos_ = end + close.size();
  return Event{kind, {}, input_.substr(content, end - content), 0};
}

std::expected<Event, ReaderError> Reader::read_markup() {
  // `<!--`, `<![CDATA[` and `<!DOCTYPE` must be tested before the bare `<!` that rejects
  // everything else; each match is case-sensitive.
  if (starts_with_at(input_, pos_, "<!--")) {
    return read_until("-->", 4, EventKind::Comment, "a comment");
  }
  if (starts_with_at(input_, pos_, "<![CDATA[")) {
    return read_until("]]>", 9, EventKind::CData, "a CDATA section");
  }
  if (starts_with_at(input_, pos_, "<!DOCTYPE")) {
    return read_doctype();
  }
  if (starts_with_at(input_, pos_, "<!")) {
    return fail("unknown markup after \"<!\"", pos_);
  }
  if (starts_with_at(input_, pos_, "<?")) {
    return read_declaration();
  }
  if (starts_with_at(input_, pos_, "</")) {
    return read_end_tag();
  }
  return read_tag();
}

std::expected<Event, ReaderError> Reader::read_declaration() {
  auto event = read_until("?>", 2, EventKind::ProcessingInstruction, "a processing instruction");
  // Only the target `xml` on its own marks a declaration: `<?xml version="1.0"?>` qualifies, while
  // `<?xml-stylesheet ...?>` stays a processing instruction.
  if (event && starts_with_at(event->text, 0, "xml") &&
      (event->text.size() == 3 || is_space(event->text[3]))) {
    event->kind = EventKind::Declaration;
  }
  return event;
}

std::expected<Event, ReaderError> Reader::read_doctype() {
  // The internal subset may hold ">" inside brackets, quotes and comments.
  const std::size_t content = pos_ + 9;
  // The content starts after the 9 characters of `<!DOCTYPE`.
  std::size_t i = content;
  std::size_t brackets = 0;
  while (i < input_.size()) {
    const char c = input_[i];
    // Quoted strings are skipped wherever they stand, comments only inside brackets. A `]` without
    // an open `[` is ignored, and an unclosed quote or comment ends the scan with the failure
    // below.
    if (c == '"' || c == '\'') {
      const std::size_t close = input_.find(c, i + 1);
      if (close == std::string_view::npos) {
        break;
      }
      i = close + 1;
      continue;
    }
    if (brackets > 0 && starts_with_at(input_, i, "<!--")) {
      const std::size_t close = input_.find("-->", i + 4);
      if (close == std::string_view::npos) {
        break;
      }
      i = close + 3;
      continue;
    }
    if (c == '[') {
      ++brackets;
    } else if (c == ']' && brackets > 0) {
      --brackets;
    } else if (c == '>' && brackets == 0) {
      pos_ = i + 1;
      return Event{EventKind::DocType, {}, input_.substr(content, i - content), 0};
    }
    ++i;
  }
  return fail("the input ends inside a document type declaration", input_.size());
}

std::expected<Event, ReaderError> Reader::read_end_tag() {
  const std::size_t start = pos_ + 2;
  const std::size_t close = input_.find('>', start);
  if (close == std::string_view::npos) {
    return fail("the input ends inside an end tag", input_.size());
  }
  // Only trailing whitespace is trimmed, so `</a >` closes `<a>` but `</ a>` does not.
  std::string_view name = input_.substr(start, close - start);
  while (!name.empty() && is_space(name.back())) {
    name.remove_suffix(1);
  }
  const std::size_t after = close + 1;
  if (open_.empty()) {
    // The names on `open_` are views into the input, and errors here are placed just after the end
    // tag.
    return fail("end tag </" + std::string(name) + "> has no matching start tag", after);
  }
  if (open_.back() != name) {
    return fail("end tag </" + std::string(name) + "> does not match the open start tag <" +
                    std::string(open_.back()) + ">",
                after);
  }
  open_.pop_back();
  pos_ = after;
  return Event{EventKind::End, name, {}, 0};
}

std::expected<Event, ReaderError> Reader::read_tag() {
  const std::size_t start = pos_ + 1;
  // Find the closing ">", stepping over quoted attribute values (they may hold ">").
  std::size_t i = start;
  std::size_t close = std::string_view::npos;
  // A quote without a partner stops the search, so the tag counts as unterminated.
  while (i < input_.size()) {
    const char c = input_[i];
    if (c == '>') {
      close = i;
      break;
    }
    if (c == '"' || c == '\'') {
      const std::size_t q = input_.find(c, i + 1);
      if (q == std::string_view::npos) {
        break;
      }
      i = q + 1;
      continue;
    }
    ++i;
  }
  if (close == std::string_view::npos) {
    return fail("the input ends inside a tag", input_.size());
  }
  std::string_view inner = input_.substr(start, close - start);
  // `<a/>` and `<a x="1"/>` are empty elements; the slash is dropped before the name is read.
  const bool empty = !inner.empty() && inner.back() == '/';
  if (empty) {
    inner.remove_suffix(1);
  }
  std::size_t name_end = 0;
  // The name ends at whitespace or `/`, so `<a/b>` fails below, its slash not being the final
  // character.
  while (name_end < inner.size() && !is_space(inner[name_end]) && inner[name_end] != '/') {
    ++name_end;
  }
  const std::string_view name = inner.substr(0, name_end);
  const std::size_t after = close + 1;
  if (name.empty()) {
    return fail("a tag has no name", after);
  }
  if (name_end < inner.size() && inner[name_end] == '/') {
    return fail("unexpected \"/\" in tag <" + std::string(name) + ">", after);
  }
  pos_ = after;
  // The event carries the element's own depth, e.g. 1 for the root.
  const std::size_t depth = open_.size() + 1;
  if (depth > MAX_OPEN_ELEMENTS) {
    // Hand the event over, but go no further: the open-tag stack stays bounded.
    error_ = ReaderError{
        "more than " + std::to_string(MAX_OPEN_ELEMENTS) + " elements are open at once", after};
  } else if (!empty) {
    open_.push_back(name);
  }
  // The event text is the rest of the tag after the name, which read_attributes parses later.
  return Event{empty ? EventKind::Empty : EventKind::Start, name, inner.substr(name_end), depth};
}

// ---- positions --------------------------------------------------------------------------

std::pair<std::uint64_t, std::uint64_t> line_column(std::string_view text, std::size_t offset) {
  const std::string_view before = text.substr(0, std::min(offset, text.size()));
  std::uint64_t line = 1;
  std::size_t line_start = 0;
  for (std::size_t i = before.find('\n'); i != std::string_view::npos;
       i = before.find('\n', i + 1)) {
    ++line;
    line_start = i + 1;
  }
  // Characters, not bytes: count every byte that does not continue a UTF-8 sequence.
  std::uint64_t column = 1;
  for (std::size_t i = line_start; i < before.size(); ++i) {
    if ((static_cast<unsigned char>(before[i]) & 0xC0) != 0x80) {
      ++column;
    }
  }
  return {line, column};
}

// ---- the converter's side -----------------------------------------------------------------

std::expected<TagContent, ConvertError> read_attributes(const Event& tag, std::string_view input,
                                                        std::size_t position) {
  // Any error is reported at `position`, not at the attribute itself, and values are unescaped
  // with the five named entities only.
  TagContent content;
  content.name = std::string(tag.name);
  AttributeReader attributes(tag.text);
  for (;;) {
    auto attribute = attributes.next();
    if (!attribute) {
      const auto [line, column] = line_column(input, position);
      return std::unexpected(ConvertError::xml(line, column, std::move(attribute.error())));
    }
    if (!*attribute) {
      return content;
    }
    // Names and values are copied, so the result does not depend on the input staying alive.
    content.attributes.emplace_back(std::string((*attribute)->name), unescape((*attribute)->value));
  }
}

} // namespace qn_convert::xml::parser
