#include "qn_convert/yaml_reader.hpp"

#include "qn_convert/json.hpp"
#include "qn_convert/output.hpp"
#include "qn_convert/text.hpp"
#include "qn_convert/yaml.hpp"
#include "qn_convert/yaml_document_reader.hpp"
#include "qn_convert/yaml_line_scan.hpp"
#include "qn_convert/yaml_plain_block.hpp"

#include <algorithm>

namespace qn_convert::yaml::reader {

using qn_json::JsonArray;

namespace {

// The output with the comment lines written.
OutputBuffer start_output(std::string_view input, const std::vector<std::string>& comments,
                          const CancelCheck& cancel) {
  OutputBuffer out(CONVERT_MAX_OUTPUT_BYTES, cancel);
  out.reserve(input.size() * 2); // untouched capacity costs nothing
  for (const auto& line : comments) {
    out.append(line);
    out.push_back('\n');
  }
  return out;
}

// Writes each root sequence element as soon as it is read, counting the elements and the
// depth they reach.
PlainBlockSink streaming_sink(OutputBuffer& out, std::size_t width, std::size_t& streamed,
                              std::uint64_t& streamed_depth) {
  return [&out, width, &streamed, &streamed_depth](JsonValue&& element, std::uint64_t depth) {
    out.push_back(streamed == 0 ? '[' : ',');
    json::newline_indent(1, true, width, out);
    json::write_value(element, 1, true, width, out);
    ++streamed;
    streamed_depth = std::max(streamed_depth, depth + 1);
  };
}

// The JSON text after the elements streamed: the document, or the root elements kept.
std::expected<std::string, ConvertError> finish_json(OutputBuffer out, const JsonValue& value,
                                                     std::size_t width, std::size_t streamed,
                                                     std::uint64_t streamed_depth) {
  const std::uint64_t depth = std::max(json::value_depth(value), streamed_depth);
  if (depth > CONVERT_MAX_DEPTH) {
    return std::unexpected(ConvertError::too_deep(depth, CONVERT_MAX_DEPTH));
  }
  if (streamed == 0) {
    json::write_value(value, 0, true, width, out);
  } else {
    for (const JsonValue& element : value.as_array()) { // those kept after an anchor
      out.push_back(',');
      json::newline_indent(1, true, width, out);
      json::write_value(element, 1, true, width, out);
    }
    json::newline_indent(0, true, width, out);
    out.push_back(']');
  }
  return std::move(out).finish();
}

// Reads every document and writes the JSON text after the comment lines. With `stream`, the
// elements of a root sequence are written as they are read; should a second document turn up,
// the result is Unsupported (the caller then writes again without streaming).
std::expected<std::string, ConvertError> write_json(std::string_view input, std::size_t width,
                                                    bool stream,
                                                    const std::vector<std::string>& comments,
                                                    const CancelCheck& cancel) {
  OutputBuffer out = start_output(input, comments, cancel);
  DocumentReader reader(input);
  reader.set_cancel(cancel);
  std::size_t streamed = 0;
  std::uint64_t streamed_depth = 0;
  if (stream) {
    reader.stream_root_elements(streaming_sink(out, width, streamed, streamed_depth));
  }
  JsonArray documents;
  for (;;) {
    auto document = reader.next();
    if (!document) {
      if (cancel.requested()) {
        return std::unexpected(ConvertError::cancelled());
      }
      const auto& e = document.error();
      const auto [line, column] =
          e.position ? std::make_pair(e.position->first + 1, e.position->second + 1)
                     : std::make_pair<std::uint64_t, std::uint64_t>(0, 0);
      return std::unexpected(ConvertError::yaml(line, column, e.description));
    }
    if (!*document) {
      break;
    }
    documents.push_back(std::move(**document));
  }
  if (documents.empty()) {
    return std::unexpected(ConvertError::no_document(DataFormat::Yaml));
  }
  if (streamed > 0 && documents.size() > 1) {
    return std::unexpected(ConvertError::unsupported("more than one document"));
  }
  JsonValue value =
      documents.size() == 1 ? std::move(documents.front()) : JsonValue::array(std::move(documents));
  return finish_json(std::move(out), value, width, streamed, streamed_depth);
}

// The same text from the quick reader of the plainest YAML; none when it declines.
std::optional<std::expected<std::string, ConvertError>>
write_plain_block(std::string_view input, std::size_t width,
                  const std::vector<std::string>& comments, const CancelCheck& cancel) {
  OutputBuffer out = start_output(input, comments, cancel);
  std::size_t streamed = 0;
  std::uint64_t streamed_depth = 0;
  std::optional<JsonValue> value = read_plain_block(
      input, YAML_MAX_ALIAS_BYTES, cancel, streaming_sink(out, width, streamed, streamed_depth));
  if (!value) {
    return std::nullopt;
  }
  return finish_json(std::move(out), *value, width, streamed, streamed_depth);
}

} // namespace

std::expected<std::string, ConvertError>
yaml_to_json(std::string_view input, const ConvertOptions& options, const CancelCheck& cancel) {
  if (text::is_blank(input)) {
    return std::unexpected(ConvertError::empty_input(DataFormat::Yaml));
  }
  const std::size_t width = indent_width(options);
  const bool keep_comments = options.flag("preserveComments", false);
  LineScan scan = scan_lines(input);
  if (!scan.content) {
    return std::unexpected(ConvertError::no_document(DataFormat::Yaml));
  }
  // A stream of one document whose root is a sequence is written element by element while it
  // is read, so that the document and its JSON text are never both held whole.
  const std::vector<std::string> comments =
      keep_comments ? scan.comments : std::vector<std::string>();
  // The plainest documents are read without the full reader, which reads whatever is declined
  // (a text with comments always is).
  if (scan.one_document && scan.comments.empty()) {
    if (auto quick = write_plain_block(input, width, comments, cancel)) {
      return std::move(*quick);
    }
  }
  auto written = write_json(input, width, scan.one_document, comments, cancel);
  if (!written && written.error().kind == ConvertErrorKind::Unsupported) {
    // More than one document after all: written again the plain way.
    written = write_json(input, width, false, comments, cancel);
  }
  return written;
}

} // namespace qn_convert::yaml::reader
