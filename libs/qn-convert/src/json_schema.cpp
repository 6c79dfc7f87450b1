/*
 * Turns a JSON sample into a JSON Schema document. The input is parsed and its shape inferred,
 * then schema_node maps each shape to a node with a type, properties, required names and items,
 * recursing into fields and array items. json_to_json_schema inserts the chosen $schema URI before
 * the root node's members and writes the result with two-space indentation through an
 * OutputBuffer, whose finish reports an oversized output as an error.
 */
#include "qn_convert/json_schema.hpp"

#include "qn_convert/json.hpp"
#include "qn_convert/output.hpp"

namespace qn_convert {

using qn_json::JsonArray;
using qn_json::JsonObject;
using qn_json::JsonValue;

namespace {

// The Array case leaves the switch and reaches the return after it, so each of the six listed
// kinds yields a name.
std::string_view kind_name(ShapeKind kind) {
  switch (kind) {
  case ShapeKind::String:
    return "string";
  case ShapeKind::Number:
    return "number";
  case ShapeKind::Bool:
    return "boolean";
  case ShapeKind::Null:
    return "null";
  case ShapeKind::Object:
    return "object";
  case ShapeKind::Array:
    break;
  }
  return "array";
}

} // namespace

// Shape depth is bounded by the reader's nesting limit, so the recursion is too.
JsonValue schema_node(const Shape& shape, bool require_all) {
  JsonObject node;
  // A single kind gives a plain string; several give an array of names in the shape's kind order,
  // e.g. String then Null gives ["string", "null"].
  if (shape.kinds().size() == 1) {
    node.insert("type", JsonValue::string(kind_name(shape.kinds()[0])));
  } else {
    JsonArray names;
    for (ShapeKind kind : shape.kinds()) {
      names.push_back(JsonValue::string(kind_name(kind)));
    }
    node.insert("type", JsonValue::array(std::move(names)));
  }
  if (shape.has_kind(ShapeKind::Object)) {
    JsonObject properties;
    properties.reserve(shape.fields().size());
    JsonArray required;
    for (const ShapeField& field : shape.fields()) {
      properties.insert(field.name, schema_node(field.shape, require_all));
      // A field is required when it was seen in as many values as its object. For example, an
      // object seen 3 times whose field appears in 2 of them is required only when require_all is
      // set.
      if (require_all || field.shape.count >= shape.count) {
        required.push_back(JsonValue::string(field.name));
      }
    }
    node.insert("properties", JsonValue::object(std::move(properties)));
    // An empty required list is left out rather than written as [].
    if (!required.empty()) {
      node.insert("required", JsonValue::array(std::move(required)));
    }
  }
  if (shape.has_kind(ShapeKind::Array)) {
    // An array seen only empty has no item shape, so its items schema is the empty object, which
    // accepts any element.
    node.insert("items", shape.item ? schema_node(*shape.item, require_all) : JsonValue::object());
  }
  return JsonValue::object(std::move(node));
}

std::expected<std::string, ConvertError> json_to_json_schema(std::string_view input,
                                                             const ConvertOptions& options) {
  std::string draft = options.choice("draft", {"draft-07", "2020-12"}, "draft-07");
  bool require_all = options.flag("requireAll", true);

  Shape shape;
  {
    // The parsed value lives only inside this block, so it is freed before the schema is built
    // from the shape.
    auto value = json::parse_input(input);
    if (!value) {
      return std::unexpected(std::move(value.error()));
    }
    shape = infer_shape(*value);
  }
  JsonValue node = schema_node(shape, require_all);
  JsonObject schema;
  schema.insert("$schema",
                JsonValue::string(draft == "2020-12" ? SCHEMA_2020_12_URI : SCHEMA_DRAFT_07_URI));
  // The root node's members are inserted after $schema, so that keyword precedes them in the new
  // object.
  for (qn_json::JsonMember& member : node.as_object()) {
    schema.insert(member.key_text(), std::move(member.value));
  }
  // Indentation grows with the nesting, so the text can outgrow the input by far: the buffer
  // stops storing past the output limit and only counts.
  OutputBuffer out;
  json::write_value(JsonValue::object(std::move(schema)), 0, true, 2, out);
  return std::move(out).finish();
}

} // namespace qn_convert
