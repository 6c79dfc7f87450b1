#include "qn_convert/go.hpp"

#include "name_set.hpp"
#include "qn_convert/json.hpp"
#include "qn_convert/output.hpp"
#include "qn_convert/shape.hpp"
#include "type_walker.hpp"

#include <algorithm>

namespace qn_convert {

namespace {

constexpr detail::TypeLanguage::Texts kGoTexts = {
    .string = "string",
    .number = "float64",
    .boolean = "bool",
    .open_object = "map[string]any",
    .array_open = "[]",
    .array_close = "",
    .any = "any",
};

class GoLanguage final : public detail::TypeLanguage {
public:
  GoLanguage(bool use_pointer, bool json_tag)
      : TypeLanguage(kGoTexts), use_pointer_(use_pointer), json_tag_(json_tag) {}

  std::string type_name(std::string hint) const override { return go_identifier(hint); }

  std::string field_name(std::string_view, std::string_view pascal) const override {
    return go_identifier(pascal);
  }

  // Objects also seen as null, arrays and maps get no pointer.
  std::size_t finish_field(const ShapeField& member, detail::DeclaredField& field) const override {
    if (use_pointer_ && member.shape.kinds().size() == 1 &&
        member.shape.has_kind(ShapeKind::Object) && !member.shape.fields().empty()) {
      field.type.insert(0, 1, '*');
    }
    if (json_tag_ && member.name.find_first_of("`\"") == std::string::npos) {
      field.tag = "`json:\"" + member.name + "\"`";
    }
    return field.tag.size() + (field.comment.empty() ? 0 : field.comment.size() + 1) + 5;
  }

private:
  bool use_pointer_;
  bool json_tag_;
};

} // namespace

void push_unique(std::vector<std::string>& list, std::string text) {
  if (std::find(list.begin(), list.end(), text) == list.end()) {
    list.push_back(std::move(text));
  }
}

std::string go_identifier(std::string_view pascal) {
  if (!pascal.empty() && pascal[0] >= 'A' && pascal[0] <= 'Z' &&
      pascal.find('$') == std::string_view::npos) {
    return std::string(pascal);
  }
  std::string words(pascal);
  std::replace(words.begin(), words.end(), '$', ' ');
  std::string name = to_pascal_case(words);
  if (name[0] < 'A' || name[0] > 'Z') {
    name.insert(0, "Value");
  }
  return name;
}

std::expected<std::string, ConvertError> json_to_go(std::string_view input,
                                                    const ConvertOptions& options) {
  std::string root_name = go_identifier(to_pascal_case(options.text("rootName", "Root")));
  const GoLanguage language(options.flag("usePointer", false), options.flag("jsonTag", true));
  detail::TypeWalker walker(language);

  Shape shape;
  {
    auto value = json::parse_input(input);
    if (!value) {
      return std::unexpected(std::move(value.error()));
    }
    shape = infer_shape(*value);
  }
  if (auto names = detail::check_type_names(shape, root_name.size(), true); !names) {
    return std::unexpected(std::move(names.error()));
  }
  std::string root_line;
  if (shape.has_kind(ShapeKind::Object)) {
    walker.declare(shape, {root_name, {}, 0});
  } else {
    std::string name = walker.unique_type_name(root_name);
    std::string type = walker.type_of(shape, {root_name, {}, 0});
    root_line = "type " + name + " " + type;
  }
  if (walker.budget.exceeded()) {
    return std::unexpected(walker.budget.error());
  }

  OutputBuffer out;
  for (const detail::DeclaredType& s : walker.types) {
    if (out.size() > 0) {
      out.append("\n\n");
    }
    out.append("type ");
    out.append(s.name);
    if (s.fields.empty()) {
      out.append(" struct{}");
      continue;
    }
    out.append(" struct {");
    for (const detail::DeclaredField& f : s.fields) {
      out.append("\n  ");
      out.append(f.name);
      out.push_back(' ');
      out.append(f.type);
      if (!f.tag.empty()) {
        out.push_back(' ');
        out.append(f.tag);
      }
      if (!f.comment.empty()) {
        out.push_back(' ');
        out.append(f.comment);
      }
    }
    out.append("\n}");
  }
  if (!root_line.empty()) {
    if (out.size() > 0) {
      out.append("\n\n");
    }
    out.append(root_line);
  }
  return std::move(out).finish();
}

} // namespace qn_convert
