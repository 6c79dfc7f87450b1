/*
 * Turns a shape into declared types for a TypeLanguage. type_of maps each kind to the language's
 * text and keeps a result only when exactly one candidate remains. declare registers a named type
 * for an object with fields, then walks its members through type_of. Every type name and field
 * adds its bytes to the budget. Once the budget is exceeded, both methods stop early and give
 * empty or partial results.
 */
#include "type_walker.hpp"

#include "qn_convert/go.hpp"

#include <utility>

namespace qn_convert::detail {

std::string TypeWalker::unique_type_name(std::string wanted) {
  std::string name = names_.unique(std::move(wanted));
  budget.add(name.size());
  return name;
}

// Shape depth is bounded by the reader's nesting limit, so the recursion is too.
std::string TypeWalker::declare(const Shape& shape, const NameHint& hint) {
  // The type is registered before its members are walked, so it precedes the types they declare;
  // its index finds it again after nested pushes.
  const std::size_t index = types.size();
  types.push_back({unique_type_name(language_.type_name(hint.text())), {}});
  const std::string& name = types[index].name;
  // Field names are made unique within this type only, apart from type names.
  NameSet field_names;
  std::vector<DeclaredField> fields;
  fields.reserve(shape.fields().size());
  for (const ShapeField& member : shape.fields()) {
    // Once the budget is exceeded, the rest of the members are skipped and the type keeps the
    // fields seen so far.
    if (budget.exceeded()) {
      break;
    }
    const std::string pascal = to_pascal_case(member.name);
    DeclaredField field;
    field.name = field_names.unique(language_.field_name(member.name, pascal));
    // The nested hint is this type's name plus the member's PascalCase form. For example, type
    // Root with member "user_info" gives the hint text RootUser_info.
    field.type = type_of(member.shape, {name, pascal, 0});
    const std::size_t extra = language_.finish_field(member, field);
    budget.add(field.name.size() + field.type.size() + extra);
    fields.push_back(std::move(field));
  }
  types[index].fields = std::move(fields);
  return name;
}

std::string TypeWalker::type_of(const Shape& shape, const NameHint& hint) {
  if (budget.exceeded()) {
    return {};
  }
  const TypeLanguage::Texts& texts = language_.texts;
  std::vector<std::string> candidates;
  for (ShapeKind kind : shape.kinds()) {
    switch (kind) {
    case ShapeKind::String:
      push_unique(candidates, std::string(texts.string));
      break;
    case ShapeKind::Number:
      push_unique(candidates, std::string(texts.number));
      break;
    case ShapeKind::Bool:
      push_unique(candidates, std::string(texts.boolean));
      break;
    // Null adds no candidate, so a place seen as a string and as null still gets the string type.
    case ShapeKind::Null:
      break;
    case ShapeKind::Object:
      push_unique(candidates,
                  shape.fields().empty() ? std::string(texts.open_object) : declare(shape, hint));
      break;
    case ShapeKind::Array: {
      saw_array = true;
      std::string type(texts.array_open);
      type += shape.item ? type_of(*shape.item, hint.item()) : std::string(texts.any);
      type += texts.array_close;
      push_unique(candidates, std::move(type));
      break;
    }
    }
  }
  // Several candidates, such as number and string, give the any text, and so does a place seen
  // only as null.
  return candidates.size() == 1 ? std::move(candidates[0]) : std::string(texts.any);
}

} // namespace qn_convert::detail
