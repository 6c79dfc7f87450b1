#include "qn_convert/java.hpp"

#include "name_set.hpp"
#include "qn_convert/go.hpp"
#include "qn_convert/json.hpp"
#include "qn_convert/output.hpp"
#include "qn_convert/shape.hpp"
#include "qn_convert/text.hpp"

#include <algorithm>
#include <array>
#include <deque>
#include <span>
#include <vector>

namespace qn_convert {

namespace {

constexpr std::array<std::string_view, 50> kReservedWords = {
    "abstract", "assert", "boolean",    "break",     "byte",       "case",      "catch",
    "char",     "class",  "const",      "continue",  "default",    "do",        "double",
    "else",     "enum",   "extends",    "final",     "finally",    "float",     "for",
    "goto",     "if",     "implements", "import",    "instanceof", "int",       "interface",
    "long",     "native", "new",        "package",   "private",    "protected", "public",
    "return",   "short",  "static",     "strictfp",  "super",      "switch",    "synchronized",
    "this",     "throw",  "throws",     "transient", "try",        "void",      "volatile",
    "while",
};

// Not reserved words, but no identifier either: the keyword "_" and the three literals.
constexpr std::array<std::string_view, 4> kOtherNonIdentifiers = {"_", "true", "false", "null"};

bool needs_value_suffix(std::string_view name) {
  return std::find(kReservedWords.begin(), kReservedWords.end(), name) != kReservedWords.end() ||
         std::find(kOtherNonIdentifiers.begin(), kOtherNonIdentifiers.end(), name) !=
             kOtherNonIdentifiers.end();
}

struct JavaField {
  std::string name;
  std::string type;
};

struct JavaClass {
  std::string name;
  std::vector<JavaField> fields;
};

// Kept for one conversion. A deque, so that a class's name stays in place while the classes
// nested in it are appended.
struct JavaContext {
  std::deque<JavaClass> classes;
  detail::NameSet names;
  bool uses_list = false;
  detail::OutputBudget budget;
};

std::string java_type(const Shape& shape, const detail::NameHint& hint, JavaContext& ctx);

// Registers the class before its members, so it comes before the classes nested in it. Shape
// depth is bounded by the reader's nesting limit, so the recursion is too.
std::string java_class_model(const Shape& shape, const detail::NameHint& hint, JavaContext& ctx) {
  std::string wanted = hint.text();
  if (wanted == "_") {
    wanted += "Value";
  }
  std::size_t index = ctx.classes.size();
  ctx.classes.push_back({ctx.names.unique(std::move(wanted)), {}});
  const std::string& name = ctx.classes[index].name;
  ctx.budget.add(name.size());
  detail::NameSet field_names;
  std::vector<JavaField> fields;
  fields.reserve(shape.fields().size());
  for (const ShapeField& field : shape.fields()) {
    if (ctx.budget.exceeded()) {
      break;
    }
    JavaField f;
    f.name = field_names.unique(java_field_name(field.name));
    f.type = java_type(field.shape, {name, to_pascal_case(field.name), 0}, ctx);
    ctx.budget.add(f.name.size() + f.type.size() + 14);
    fields.push_back(std::move(f));
  }
  ctx.classes[index].fields = std::move(fields);
  return name;
}

std::string java_type(const Shape& shape, const detail::NameHint& hint, JavaContext& ctx) {
  if (ctx.budget.exceeded()) {
    return {};
  }
  std::vector<std::string> candidates;
  for (ShapeKind kind : shape.kinds()) {
    switch (kind) {
    case ShapeKind::String:
      push_unique(candidates, "String");
      break;
    case ShapeKind::Number:
      push_unique(candidates, "Double");
      break;
    case ShapeKind::Bool:
      push_unique(candidates, "Boolean");
      break;
    case ShapeKind::Null:
      break;
    case ShapeKind::Object:
      push_unique(candidates,
                  shape.fields().empty() ? "Object" : java_class_model(shape, hint, ctx));
      break;
    case ShapeKind::Array:
      ctx.uses_list = true;
      {
        std::string type = "List<";
        type += shape.item ? java_type(*shape.item, hint.item(), ctx) : std::string("Object");
        type += '>';
        push_unique(candidates, std::move(type));
        break;
      }
    }
  }
  return candidates.size() == 1 ? std::move(candidates[0]) : std::string("Object");
}

// Writes lines joined by LF.
class LineWriter {
public:
  explicit LineWriter(OutputBuffer& out) : out_(out) {}
  template <class... Parts> void line(const Parts&... parts) {
    if (!first_) {
      out_.push_back('\n');
    }
    first_ = false;
    (out_.append(parts), ...);
  }

private:
  OutputBuffer& out_;
  bool first_ = true;
};

void java_class_source(const JavaClass& cls, std::size_t depth, bool lombok,
                       std::span<const JavaClass> nested, LineWriter& w) {
  std::string indent(depth * 2, ' ');
  std::string inner = indent + "  ";
  std::string body = inner + "  ";
  if (lombok) {
    w.line(indent, "@Data");
  }
  w.line(indent, depth == 0 ? "public class " : "public static class ", cls.name, " {");
  for (const JavaField& f : cls.fields) {
    w.line(inner, "private ", f.type, " ", f.name, ";");
  }
  if (!lombok) {
    for (const JavaField& f : cls.fields) {
      std::string cap = capitalize_first(f.name);
      w.line("");
      w.line(inner, "public ", f.type, " get", cap, "() {");
      w.line(body, "return this.", f.name, ";");
      w.line(inner, "}");
      w.line("");
      w.line(inner, "public void set", cap, "(", f.type, " ", f.name, ") {");
      w.line(body, "this.", f.name, " = ", f.name, ";");
      w.line(inner, "}");
    }
  }
  for (const JavaClass& n : nested) {
    w.line("");
    java_class_source(n, depth + 1, lombok, {}, w);
  }
  w.line(indent, "}");
}

} // namespace

std::string java_field_name(std::string_view member) {
  std::string name = to_pascal_case(member);
  if (name[0] >= 'A' && name[0] <= 'Z') {
    name[0] = static_cast<char>(name[0] - 'A' + 'a');
  }
  if (needs_value_suffix(name)) {
    name += "Value";
  }
  return name;
}

std::expected<std::string, ConvertError> json_to_java(std::string_view input,
                                                      const ConvertOptions& options) {
  std::string package_name(text::trim(options.text("packageName", JAVA_DEFAULT_PACKAGE)));
  std::string class_name = to_pascal_case(options.text("className", "Root"));
  bool lombok = options.flag("useLombok", true);

  Shape shape;
  {
    auto value = json::parse_input(input);
    if (!value) {
      return std::unexpected(std::move(value.error()));
    }
    shape = infer_shape(*value);
  }
  const Shape* class_shape = nullptr;
  if (shape.has_kind(ShapeKind::Object)) {
    class_shape = &shape;
  } else if (shape.has_kind(ShapeKind::Array) && shape.item &&
             shape.item->has_kind(ShapeKind::Object)) {
    class_shape = shape.item.get();
  } else {
    return std::unexpected(
        ConvertError::unsupported("Java POJO 生成仅支持 JSON 对象或对象数组作为根节点"));
  }
  if (auto names = detail::check_type_names(*class_shape, class_name.size(), false); !names) {
    return std::unexpected(std::move(names.error()));
  }
  JavaContext ctx;
  java_class_model(*class_shape, {class_name, {}, 0}, ctx);
  if (ctx.budget.exceeded()) {
    return std::unexpected(ctx.budget.error());
  }

  OutputBuffer out;
  LineWriter w(out);
  if (!package_name.empty()) {
    w.line("package ", package_name, ";");
    w.line("");
  }
  if (lombok) {
    w.line("import lombok.Data;");
  }
  if (ctx.uses_list) {
    w.line("import java.util.List;");
  }
  if (lombok || ctx.uses_list) {
    w.line("");
  }
  std::vector<JavaClass> classes(std::make_move_iterator(ctx.classes.begin()),
                                 std::make_move_iterator(ctx.classes.end()));
  java_class_source(classes[0], 0, lombok, std::span(classes).subspan(1), w);
  return std::move(out).finish();
}

} // namespace qn_convert
