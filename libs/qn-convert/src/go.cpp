#include "qn_convert/go.hpp"

#include "name_set.hpp"
#include "qn_convert/json.hpp"
#include "qn_convert/output.hpp"
#include "qn_convert/shape.hpp"

#include <algorithm>
#include <deque>

namespace qn_convert {

namespace {

struct GoField {
  std::string name;
  std::string type;
  std::string tag;
};

struct GoStruct {
  std::string name;
  std::vector<GoField> fields;
};

// Kept for one conversion. A deque, so that a struct's name stays in place while the structs
// nested in it are appended.
struct GoContext {
  std::deque<GoStruct> structs;
  detail::NameSet types;
  bool use_pointer = false;
  bool json_tag = true;
  detail::OutputBudget budget;
};

std::string go_unique_type_name(std::string wanted, GoContext& ctx) {
  std::string name = ctx.types.unique(std::move(wanted));
  ctx.budget.add(name.size());
  return name;
}

std::string go_type(const Shape& shape, const detail::NameHint& hint, GoContext& ctx);

// Registers the struct before its members, so it comes before the structs nested in it. Shape
// depth is bounded by the reader's nesting limit, so the recursion is too.
std::string go_struct(const Shape& shape, const detail::NameHint& hint, GoContext& ctx) {
  std::size_t index = ctx.structs.size();
  ctx.structs.push_back({go_unique_type_name(go_identifier(hint.text()), ctx), {}});
  const std::string& name = ctx.structs[index].name;
  detail::NameSet field_names;
  std::vector<GoField> fields;
  fields.reserve(shape.fields().size());
  for (const ShapeField& field : shape.fields()) {
    if (ctx.budget.exceeded()) {
      break;
    }
    std::string member = to_pascal_case(field.name);
    GoField f;
    f.name = field_names.unique(go_identifier(member));
    f.type = go_type(field.shape, {name, member, 0}, ctx);
    if (ctx.use_pointer && field.shape.kinds().size() == 1 &&
        field.shape.has_kind(ShapeKind::Object) && !field.shape.fields().empty()) {
      f.type.insert(0, 1, '*');
    }
    if (ctx.json_tag && field.name.find_first_of("`\"") == std::string::npos) {
      f.tag = "`json:\"";
      f.tag += field.name;
      f.tag += "\"`";
    }
    ctx.budget.add(f.name.size() + f.type.size() + f.tag.size() + 5);
    fields.push_back(std::move(f));
  }
  ctx.structs[index].fields = std::move(fields);
  return name;
}

std::string go_type(const Shape& shape, const detail::NameHint& hint, GoContext& ctx) {
  if (ctx.budget.exceeded()) {
    return {};
  }
  std::vector<std::string> candidates;
  for (ShapeKind kind : shape.kinds()) {
    switch (kind) {
    case ShapeKind::String:
      push_unique(candidates, "string");
      break;
    case ShapeKind::Number:
      push_unique(candidates, "float64");
      break;
    case ShapeKind::Bool:
      push_unique(candidates, "bool");
      break;
    case ShapeKind::Null:
      break;
    case ShapeKind::Object:
      push_unique(candidates,
                  shape.fields().empty() ? "map[string]any" : go_struct(shape, hint, ctx));
      break;
    case ShapeKind::Array: {
      std::string type = "[]";
      type += shape.item ? go_type(*shape.item, hint.item(), ctx) : std::string("any");
      push_unique(candidates, std::move(type));
      break;
    }
    }
  }
  return candidates.size() == 1 ? std::move(candidates[0]) : std::string("any");
}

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
  GoContext ctx;
  ctx.use_pointer = options.flag("usePointer", false);
  ctx.json_tag = options.flag("jsonTag", true);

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
    go_struct(shape, {root_name, {}, 0}, ctx);
  } else {
    std::string name = go_unique_type_name(root_name, ctx);
    std::string type = go_type(shape, {root_name, {}, 0}, ctx);
    root_line = "type " + name + " " + type;
  }
  if (ctx.budget.exceeded()) {
    return std::unexpected(ctx.budget.error());
  }

  OutputBuffer out;
  for (const GoStruct& s : ctx.structs) {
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
    for (const GoField& f : s.fields) {
      out.append("\n  ");
      out.append(f.name);
      out.push_back(' ');
      out.append(f.type);
      if (!f.tag.empty()) {
        out.push_back(' ');
        out.append(f.tag);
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
