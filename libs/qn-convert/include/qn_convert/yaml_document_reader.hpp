#pragma once
// The YAML document reader: libfyaml's YAML 1.2 event parser with a composer of our own that
// builds each document as the shared JSON value.

#include "qn_convert/convert.hpp"
#include "qn_json/value.hpp"

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace qn_convert::yaml::reader {

using qn_json::JsonValue;

// Nesting a document may reach (the root collection is level 1).
inline constexpr std::size_t YAML_MAX_DEPTH = 128;
// How much JSON text expanding aliases may add in one stream (keys copied from aliases
// included), counted as the pretty text indented one space a level where each copy lands
// (strings unescaped, numbers by their text as read). Never more than the output may hold;
// exponential expansion stops here.
inline constexpr std::uint64_t YAML_MAX_ALIAS_BYTES = CONVERT_MAX_OUTPUT_BYTES;

struct ReaderError {
  std::string description;
  // Line and column of the problem, both counted from 0, when known.
  std::optional<std::pair<std::uint64_t, std::uint64_t>> position;
  friend bool operator==(const ReaderError&, const ReaderError&) = default;
};

// Yields the documents of a YAML stream one after another as JSON values: mapping order kept
// (a repeated key keeps its first place and takes the last value), aliases expanded, plain
// scalars resolved by the YAML 1.2 core schema, non-finite floats as null, an empty document
// as null. Mapping keys must be scalars; tags other than the core schema's are ignored.
class DocumentReader {
public:
  explicit DocumentReader(std::string_view input,
                          std::uint64_t alias_byte_limit = YAML_MAX_ALIAS_BYTES);
  ~DocumentReader();
  DocumentReader(const DocumentReader&) = delete;
  DocumentReader& operator=(const DocumentReader&) = delete;

  // The next document, none at the end of the stream, or the first error (which repeats).
  std::expected<std::optional<JsonValue>, ReaderError> next();

  // From now on each finished element of a document's root sequence goes to `sink` (with its
  // depth) as soon as it is complete, instead of into the document, as long as no anchor has
  // been defined in the document (an alias might still need the element). The document then
  // holds only the elements kept. For writers that need not hold a whole large document.
  using ElementSink = std::function<void(JsonValue&& element, std::uint64_t depth)>;
  void stream_root_elements(ElementSink sink);

  // From now on the flag is asked every few thousand events; once it is set, reading stops
  // with an error.
  void set_cancel(CancelCheck cancel);

private:
  struct State;
  std::unique_ptr<State> state_;
};

// What a scalar adds to the JSON text as the alias bound counts it: at least its characters,
// quotes around a string.
std::uint64_t scalar_json_bytes(const JsonValue& scalar);

// Every document of the stream, in order.
std::expected<qn_json::JsonArray, ReaderError>
read_all(std::string_view input, std::uint64_t alias_byte_limit = YAML_MAX_ALIAS_BYTES);

} // namespace qn_convert::yaml::reader
