/*
 * Generates TypeScript declarations from a JSON sample. The input is parsed and its shape
 * inferred, and the total length of the type names is checked against the output limit.
 * typescript_type then walks the shape, turning kinds into a union and objects with fields into
 * interfaces. Interfaces collect in a context with a shared name set and byte budget, each pushed
 * after those its members need. The root gets a type alias only when its type is not the name of a
 * declared interface.
 */
#include "qn_convert/typescript.hpp"

#include "name_set.hpp"
#include "qn_convert/json.hpp"
#include "qn_convert/output.hpp"
#include "qn_convert/shape.hpp"

#include <vector>

namespace qn_convert {

namespace {

// One interface: its unique name and its member lines, without braces.
struct Declaration {
  std::string name;
  std::vector<std::string> lines;
};

// The global types of the standard library: the output uses Record, and an interface of one
// of these names would shadow the global one (or, in a file without exports, merge with it).
constexpr std::string_view TAKEN_TYPE_NAMES[] = {
    "Record", "Array",  "Object", "String", "Number", "Boolean", "Symbol", "BigInt", "Function",
    "Date",   "RegExp", "Error",  "Map",    "Set",    "Promise", "JSON",   "Math",
};

// Kept for one conversion.
struct TypeScriptContext {
  // Filled so that the interfaces a type's members need come before it.
  std::vector<Declaration> declarations;
  detail::NameSet names{TAKEN_TYPE_NAMES};
  // When set, a field present in fewer values than its object gets "?".
  bool optional_fields = true;
  detail::OutputBudget budget;
};

// Only ASCII letters, digits, _ and $ count, so any other key, such as "first-name" or one with
// non-ASCII letters, is written as a quoted JSON string.
bool is_identifier(std::string_view s) {
  auto start = [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '$';
  };
  if (s.empty() || !start(s[0])) {
    return false;
  }
  for (char c : s) {
    if (!start(c) && !(c >= '0' && c <= '9')) {
      return false;
    }
  }
  return true;
}

std::string typescript_type(const Shape& shape, const detail::NameHint& hint,
                            TypeScriptContext& ctx);

// An interface for an object place with fields; returns its name. Its declaration follows
// those of the interfaces its members need. Shape depth is bounded by the reader's nesting
// limit, so the recursion is too.
std::string typescript_interface(const Shape& shape, const detail::NameHint& hint,
                                 TypeScriptContext& ctx) {
  // The hint pieces are joined into text only here, when an interface is actually declared.
  std::string name = ctx.names.unique(hint.text());
  ctx.budget.add(name.size());
  std::vector<std::string> lines;
  lines.reserve(shape.fields().size());
  for (const ShapeField& field : shape.fields()) {
    // Past the budget, the interface is abandoned undeclared; json_to_typescript then sees the
    // exceeded budget and returns an error.
    if (ctx.budget.exceeded()) {
      return name;
    }
    // Optional when the field was seen in fewer values than its object, e.g. in 2 of 3.
    bool optional = ctx.optional_fields && field.shape.count < shape.count;
    std::string member = to_pascal_case(field.name);
    std::string type = typescript_type(field.shape, {name, member, 0}, ctx);
    std::string line = "  ";
    if (is_identifier(field.name)) {
      line += field.name;
    } else {
      json::write_string(field.name, line);
    }
    line += optional ? "?: " : ": ";
    line += type;
    line += ';';
    // The extra byte counts the newline that joins the lines.
    ctx.budget.add(line.size() + 1);
    lines.push_back(std::move(line));
  }
  ctx.declarations.push_back({name, std::move(lines)});
  return name;
}

// The kinds' type texts in a fixed order, whatever order they were seen in.
std::string typescript_type(const Shape& shape, const detail::NameHint& hint,
                            TypeScriptContext& ctx) {
  if (ctx.budget.exceeded()) {
    return {};
  }
  std::string out;
  auto add = [&out](std::string_view text) {
    if (!out.empty()) {
      out += " | ";
    }
    out += text;
  };
  if (shape.has_kind(ShapeKind::String)) {
    add("string");
  }
  if (shape.has_kind(ShapeKind::Number)) {
    add("number");
  }
  if (shape.has_kind(ShapeKind::Bool)) {
    add("boolean");
  }
  if (shape.has_kind(ShapeKind::Array)) {
    // An array seen only empty has no item shape and becomes unknown[].
    std::string element = shape.item ? typescript_type(*shape.item, hint.item(), ctx) : "unknown";
    // A union element is parenthesized so that [] applies to the whole union, as in (string |
    // number)[].
    if (element.find(" | ") != std::string::npos) {
      element.insert(0, 1, '(');
      element += ')';
    }
    element += "[]";
    add(element);
  }
  if (shape.has_kind(ShapeKind::Object)) {
    if (shape.fields().empty()) {
      add("Record<string, unknown>");
    } else {
      add(typescript_interface(shape, hint, ctx));
    }
  }
  // null always comes last, whatever order the kinds were seen in, e.g. string | null.
  if (shape.has_kind(ShapeKind::Null)) {
    add("null");
  }
  return out;
}

} // namespace

std::expected<std::string, ConvertError> json_to_typescript(std::string_view input,
                                                            const ConvertOptions& options) {
  // The root name is PascalCased, so "my root" gives MyRoot.
  std::string root_name = to_pascal_case(options.text("rootName", "RootObject"));
  std::string_view prefix = options.flag("exportInterface", true) ? "export " : "";
  TypeScriptContext ctx;
  ctx.optional_fields = options.flag("optionalFields", true);

  Shape shape;
  {
    auto value = json::parse_input(input);
    if (!value) {
      return std::unexpected(std::move(value.error()));
    }
    shape = infer_shape(*value);
  }
  // This cheap length check runs before any text is built; dollars are counted because TypeScript
  // keeps them.
  if (auto names = detail::check_type_names(shape, root_name.size(), false); !names) {
    return std::unexpected(std::move(names.error()));
  }
  std::string root_type = typescript_type(shape, {root_name, {}, 0}, ctx);
  // A walk stopped by the budget leaves partial declarations, and they are never written.
  if (ctx.budget.exceeded()) {
    return std::unexpected(ctx.budget.error());
  }

  OutputBuffer out;
  bool root_declared = false;
  for (const Declaration& d : ctx.declarations) {
    if (out.size() > 0) {
      out.append("\n\n");
    }
    out.append(prefix);
    out.append("interface ");
    out.append(d.name);
    out.append(" {\n");
    for (std::size_t i = 0; i < d.lines.size(); ++i) {
      if (i > 0) {
        out.push_back('\n');
      }
      out.append(d.lines[i]);
    }
    out.append("\n}");
    // The root needs no alias when its type is exactly a declared interface's name.
    root_declared = root_declared || d.name == root_type;
  }
  if (!root_declared) {
    if (out.size() > 0) {
      out.append("\n\n");
    }
    out.append(prefix);
    out.append("type ");
    // The alias goes through the same name set, so it avoids interface names. For example, a root
    // array of objects declares RootObjectItem and then RootObject = RootObjectItem[].
    out.append(ctx.names.unique(root_name));
    out.append(" = ");
    out.append(root_type);
    out.push_back(';');
  }
  return std::move(out).finish();
}

} // namespace qn_convert
