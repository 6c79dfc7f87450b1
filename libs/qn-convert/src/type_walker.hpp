#pragma once
// The walk from a shape to declared types, shared by the Go and Java generators: each language
// gives a table of its type texts and a few naming rules, the walker does the rest. Every type
// is registered before its members are examined, so it comes before the types nested in it.

#include "name_set.hpp"
#include "qn_convert/shape.hpp"

#include <cstddef>
#include <deque>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qn_convert::detail {

struct DeclaredField {
  std::string name;
  std::string type;
  std::string tag;     // Go only; may be empty
  std::string comment; // Go only; may be empty
};

struct DeclaredType {
  std::string name;
  std::vector<DeclaredField> fields;
};

// What a language calls things.
class TypeLanguage {
public:
  struct Texts {
    std::string_view string;
    std::string_view number;
    std::string_view boolean;
    std::string_view open_object; // an object seen without members
    std::string_view array_open;  // around the element type
    std::string_view array_close;
    std::string_view any; // no single candidate, or an array without elements
  };

  explicit TypeLanguage(const Texts& texts) : texts(texts) {}
  virtual ~TypeLanguage() = default;

  const Texts& texts;
  // Type names the output uses or the language has built in; generated types avoid them.
  virtual std::span<const std::string_view> taken_type_names() const { return {}; }
  // The wanted name of a type for a hint's PascalCase text.
  virtual std::string type_name(std::string hint) const = 0;
  // The wanted name of a field for a member name and its PascalCase form.
  virtual std::string field_name(std::string_view member, std::string_view pascal) const = 0;
  // Completes a field whose name and type are set; gives the bytes its line adds to them.
  virtual std::size_t finish_field(const ShapeField& member, DeclaredField& field) const = 0;
};

class TypeWalker {
public:
  explicit TypeWalker(const TypeLanguage& language)
      : language_(language), names_(language.taken_type_names()) {}

  // A free type name for the wanted one, registered and counted.
  std::string unique_type_name(std::string wanted);
  // The type text of a shape; objects with members become declared types.
  std::string type_of(const Shape& shape, const NameHint& hint);
  // Declares the type of an object shape with members; gives its name.
  std::string declare(const Shape& shape, const NameHint& hint);

  // A deque, so that a type's name stays in place while the types nested in it are appended.
  std::deque<DeclaredType> types;
  bool saw_array = false;
  OutputBudget budget;

private:
  const TypeLanguage& language_;
  NameSet names_;
};

} // namespace qn_convert::detail
