/*
 * Turns JSON input into Java class source. It parses the text, infers a shape and picks the root
 * object, or the object items of a root array. The shared type walker then declares one class per
 * object shape, with JavaLanguage supplying Java type texts, field names and the class names to
 * avoid. The first declared type becomes the public top-level class, and every later one is
 * written inside it as a public static nested class. With Lombok on, each class carries @Data and
 * no accessors; with it off, each field gets a getter and a setter, and imports appear only when
 * used.
 */
#include "qn_convert/java.hpp"

#include "name_set.hpp"
#include "qn_convert/go.hpp"
#include "qn_convert/json.hpp"
#include "qn_convert/output.hpp"
#include "qn_convert/shape.hpp"
#include "qn_convert/text.hpp"
#include "type_walker.hpp"

#include <algorithm>
#include <array>
#include <span>
#include <vector>

namespace qn_convert {

namespace {

// Java's reserved words; a field name equal to one of them gets "Value" appended through
// needs_value_suffix.
constexpr std::array<std::string_view, 50> RESERVED_WORDS = {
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
constexpr std::array<std::string_view, 4> OTHER_NON_IDENTIFIERS = {"_", "true", "false", "null"};

// Names of java.lang (imported everywhere) that the output uses or a reader would take for
// them, the list type's import and, last, Lombok's annotation. A class of one of these names
// would shadow it: fields would be typed with the generated class, or javac would refuse it.
constexpr std::array<std::string_view, 12> TAKEN_TYPE_NAMES = {
    "List",    "String", "Double", "Boolean", "Object", "Long",
    "Integer", "Number", "Float",  "Short",   "Byte",   "Data",
};

// Matches exactly and by case, so "class" needs the suffix while "Class" passes unchanged.
bool needs_value_suffix(std::string_view name) {
  return std::find(RESERVED_WORDS.begin(), RESERVED_WORDS.end(), name) != RESERVED_WORDS.end() ||
         std::find(OTHER_NON_IDENTIFIERS.begin(), OTHER_NON_IDENTIFIERS.end(), name) !=
             OTHER_NON_IDENTIFIERS.end();
}

// Every JSON number maps to Double and arrays wrap their item type, so an array of strings becomes
// "List<String>"; open objects and mixed values fall back to Object.
constexpr detail::TypeLanguage::Texts JAVA_TEXTS = {
    .string = "String",
    .number = "Double",
    .boolean = "Boolean",
    .open_object = "Object",
    .array_open = "List<",
    .array_close = ">",
    .any = "Object",
};

class JavaLanguage final : public detail::TypeLanguage {
public:
  explicit JavaLanguage(bool lombok) : TypeLanguage(JAVA_TEXTS), lombok_(lombok) {}

  // Without Lombok the last entry, "Data", is dropped, so a class may then be named Data; with
  // Lombok it is kept because @Data must still name the annotation.
  std::span<const std::string_view> taken_type_names() const override {
    std::span<const std::string_view> names = TAKEN_TYPE_NAMES;
    return lombok_ ? names : names.first(names.size() - 1);
  }

  // Only the bare "_" needs changing, becoming "_Value"; every other hint is returned as given.
  std::string type_name(std::string hint) const override {
    if (hint == "_") {
      hint += "Value";
    }
    return hint;
  }

  // Ignores the PascalCase form handed in and derives the name from the raw member key through
  // java_field_name.
  std::string field_name(std::string_view member, std::string_view) const override {
    return java_field_name(member);
  }

  // Java fields get no tag or comment, so the field is left untouched and only a fixed count of
  // extra characters per field line is reported.
  std::size_t finish_field(const ShapeField&, detail::DeclaredField&) const override {
    return 14; // "  private " ... ";"
  }

private:
  bool lombok_;
};

// Writes lines joined by LF.
class LineWriter {
public:
  explicit LineWriter(OutputBuffer& out) : out_(out) {}
  // Writes an LF before every line but the first, so the output has no trailing newline and
  // w.line("") produces a blank line; the parts are appended in order.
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

// Indentation is two spaces per depth: the top class at 0, its fields at 2 and accessor bodies at
// 4. Nested types are passed only at the top, and each recursive call gets an empty span, so every
// nested class sits exactly one level deep however deeply its shape was nested.
void java_class_source(const detail::DeclaredType& cls, std::size_t depth, bool lombok,
                       std::span<const detail::DeclaredType> nested, LineWriter& w) {
  std::string indent(depth * 2, ' ');
  std::string inner = indent + "  ";
  std::string body = inner + "  ";
  if (lombok) {
    w.line(indent, "@Data");
  }
  // Nested classes are static so they can be created without an instance of the outer class.
  w.line(indent, depth == 0 ? "public class " : "public static class ", cls.name, " {");
  for (const detail::DeclaredField& f : cls.fields) {
    w.line(inner, "private ", f.type, " ", f.name, ";");
  }
  if (!lombok) {
    for (const detail::DeclaredField& f : cls.fields) {
      // Accessor names take the field name with its first letter capitalized, so field "userId"
      // gives getUserId and setUserId.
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
  for (const detail::DeclaredType& n : nested) {
    w.line("");
    java_class_source(n, depth + 1, lombok, {}, w);
  }
  w.line(indent, "}");
}

} // namespace

// Lowercases only a leading ASCII capital of the PascalCase form and then appends "Value" to
// reserved words and literals, so a key whose PascalCase form is "Class" ends up as "classValue".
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
  // Surrounding blanks are trimmed, and a name that is empty after trimming leaves out the package
  // line.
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
  // An object root is used directly, and an array root whose item shape includes Object uses that
  // item shape, so [{"a":1}] yields one class for the element; any other root is refused as
  // unsupported.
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
  const JavaLanguage language(lombok);
  detail::TypeWalker walker(language);
  // The root is declared first, so it is walker.types[0], which the writer below takes as the
  // top-level class.
  walker.declare(*class_shape, {class_name, {}, 0});
  if (walker.budget.exceeded()) {
    return std::unexpected(walker.budget.error());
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
  // The import is written only when the walker produced at least one List type.
  if (walker.saw_array) {
    w.line("import java.util.List;");
  }
  if (lombok || walker.saw_array) {
    w.line("");
  }
  // Moving the types into a vector allows a span over them: the first element is the root and the
  // rest become nested classes.
  std::vector<detail::DeclaredType> classes(std::make_move_iterator(walker.types.begin()),
                                            std::make_move_iterator(walker.types.end()));
  java_class_source(classes[0], 0, lombok, std::span(classes).subspan(1), w);
  return std::move(out).finish();
}

} // namespace qn_convert
