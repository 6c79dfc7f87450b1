#pragma once
// A quick reader for the plainest YAML, beside the full reader: one document of block
// sequences and block mappings, one entry a line, holding plain scalars of a few safe
// characters and scalar anchors and their aliases. It gives the value the full reader would
// give, or declines (and the full reader then reads the text), so any text outside that form,
// and any text the full reader would refuse, goes the full way.

#include "qn_convert/convert.hpp"
#include "qn_json/value.hpp"

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

namespace qn_convert::yaml::reader {

// As DocumentReader::stream_root_elements: finished root sequence elements go to the sink (with
// their depth) until an anchor is defined, and the document holds only those kept. Declining
// may come after some elements were streamed.
using PlainBlockSink = std::function<void(qn_json::JsonValue&& element, std::uint64_t depth)>;

// The document, or none when the text is not of that form (a set cancel flag declines too).
std::optional<qn_json::JsonValue> read_plain_block(std::string_view input,
                                                   std::uint64_t alias_byte_limit,
                                                   const CancelCheck& cancel,
                                                   const PlainBlockSink& sink = {});

} // namespace qn_convert::yaml::reader
