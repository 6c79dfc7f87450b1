#pragma once
// The XML pull reader: one event at a time over a text held in memory. End tags are matched
// against the open start tags, a bare "&" in character data is refused, attributes are read on
// demand with their checks and handed over raw. Iterative; at most 512 elements are open.

#include "qn_convert/convert.hpp"

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qn_convert::xml::parser {

inline constexpr std::size_t MAX_OPEN_ELEMENTS = 512;

enum class EventKind : std::uint8_t {
  Start,                 // <name ...>
  End,                   // </name>
  Empty,                 // <name .../>
  Text,                  // character data, untrimmed, entity references as written
  CData,                 // <![CDATA[...]]>
  Comment,               // <!--...-->
  Declaration,           // <?xml ...?>
  ProcessingInstruction, // <?target ...?>
  DocType,               // <!DOCTYPE ...>
  Eof,
};

struct Event {
  EventKind kind = EventKind::Eof;
  // Start / Empty / End: the tag name as written.
  std::string_view name;
  // Start / Empty: what follows the name inside the tag (attributes, without a closing "/").
  // Text: the raw character data. CData / Comment: the content. Declaration /
  // ProcessingInstruction: what stands between "<?" and "?>". DocType: what follows
  // "<!DOCTYPE" up to the closing ">".
  std::string_view text;
  // Start / Empty: the element's level, the root being 1. May exceed MAX_OPEN_ELEMENTS by one:
  // the reader then refuses to go on (the caller decides how to report it).
  std::size_t depth = 0;
};

struct ReaderError {
  std::string description;
  // Byte offset in the input where the reader stopped.
  std::size_t position = 0;
  friend bool operator==(const ReaderError&, const ReaderError&) = default;
};

struct RawAttribute {
  std::string_view name;
  std::string_view value; // between the quotes, entity references not replaced
};

// The names of one tag's attributes: open addressing with a seeded hash (at most three slots
// in four used), so a tag of many attributes is checked in linear time whatever names it
// holds. A slot holds the high half of the name's hash and its place in `names_` plus one (0:
// free); the table is placed by the top bits of the hash, so growing never reads the names
// again.
class NameTable {
public:
  // False when the name was there already.
  bool insert(std::string_view name);

private:
  static constexpr std::uint64_t HASH_HALF = ~std::uint64_t{0xFFFFFFFF};
  std::size_t home(std::uint64_t mark) const noexcept;
  void grow();

  std::vector<std::uint64_t> slots_;
  std::vector<std::string_view> names_;
  unsigned bits_ = 0; // slots_.size() is 2 to this power
};

// Walks the attributes of one tag (Event::text of a Start or Empty event).
class AttributeReader {
public:
  explicit AttributeReader(std::string_view rest) : rest_(rest) {}
  // The next attribute, none at the end, or the description of what is wrong. Repeated
  // names are refused.
  std::expected<std::optional<RawAttribute>, std::string> next();

private:
  bool seen(std::string_view name);

  std::string_view rest_;
  std::size_t pos_ = 0;
  std::vector<std::string_view> names_;
  NameTable many_; // used once a tag holds many attributes
};

class Reader {
public:
  // A leading UTF-8 byte-order mark is skipped.
  explicit Reader(std::string_view input);

  std::expected<Event, ReaderError> next();

  // How far the input has been consumed (a byte offset); after an error, where it stopped.
  std::size_t position() const noexcept { return pos_; }
  // Number of open start tags.
  std::size_t open_elements() const noexcept { return open_.size(); }

private:
  std::expected<Event, ReaderError> fail(std::string description, std::size_t position);
  std::expected<Event, ReaderError> read_markup();
  std::expected<Event, ReaderError> read_text();
  std::expected<Event, ReaderError> read_tag();
  std::expected<Event, ReaderError> read_end_tag();
  std::expected<Event, ReaderError> read_declaration();
  std::expected<Event, ReaderError> read_doctype();
  std::expected<Event, ReaderError> read_until(std::string_view close, std::size_t skip,
                                               EventKind kind, std::string_view what);

  std::string_view input_;
  std::size_t pos_ = 0;
  std::vector<std::string_view> open_;
  std::optional<ReaderError> error_;
};

// Line (1 + LF characters before the offset) and column (1 + characters after the last LF;
// a CR counts as a character) of a byte offset; an offset past the end counts as the end.
std::pair<std::uint64_t, std::uint64_t> line_column(std::string_view text, std::size_t offset);

struct TagContent {
  std::string name;
  // Name as written, value unescaped, in document order.
  std::vector<std::pair<std::string, std::string>> attributes;
};

// The name and the unescaped attributes of a Start or Empty event. A rejected attribute gives
// an Xml error at the line and column of `position` in `input`.
std::expected<TagContent, ConvertError> read_attributes(const Event& tag, std::string_view input,
                                                        std::size_t position);

} // namespace qn_convert::xml::parser
