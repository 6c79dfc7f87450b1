// Parses the first line of the input as a query and the rest as a JSON document (or uses a
// fixed document when the rest does not read), evaluates, and checks that the normalized
// path of every match selects exactly that node again. Also feeds the query text to the
// I-Regexp translator.

#include "qn_json/reader.hpp"
#include "qn_jsonpath/qn_jsonpath.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace {

const qn_json::JsonValue& fallback_document() {
  static const qn_json::JsonValue doc = *qn_json::read(R"({
    "store": {"book": [{"author": "Nigel Rees", "price": 8.95, "tags": ["a", "b"]},
                       {"author": "J. R. R. Tolkien", "isbn": "0-395", "price": 22.99}],
              "bicycle": {"color": "red", "price": 399, "": null, "it's": [[], {}]}},
    "n": [1, 1.0, -0, 1e3, "1", true, false, null, "é😀\n"]
  })");
  return doc;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  std::size_t newline = input.find('\n');
  std::string_view query_text = input.substr(0, newline);
  std::string_view document_text =
      newline == std::string_view::npos ? std::string_view() : input.substr(newline + 1);

  (void)qn_jsonpath::iregexp_to_re2(query_text);

  auto query = qn_jsonpath::parse(query_text);
  if (!query) {
    if (query.error().message.empty() || !query.error().position) {
      std::abort();
    }
    return 0;
  }
  auto read = qn_json::read(document_text);
  const qn_json::JsonValue& doc = read ? *read : fallback_document();
  auto matches = qn_jsonpath::evaluate(*query, doc, {.max_nodes = 20'000});
  if (!matches) {
    return 0;
  }
  for (std::size_t i = 0; i < matches->size() && i < 64; ++i) {
    auto again = qn_jsonpath::parse(matches->path(i));
    if (!again || !again->is_singular()) {
      std::abort();
    }
    auto found = qn_jsonpath::evaluate(*again, doc);
    if (!found || found->size() != 1 || &found->value(0) != &matches->value(i) ||
        found->path(0) != matches->path(i)) {
      std::abort();
    }
  }
  return 0;
}
