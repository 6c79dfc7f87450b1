#include "model/converter_options.hpp"

namespace qn_app {

namespace converter_options {

qn_convert::ConvertOptions defaults_for(std::string_view converter_id) {
  qn_convert::ConvertOptions out;
  const qn_convert::ConverterSpec* spec = qn_convert::converter_by_id(converter_id);
  if (spec == nullptr) {
    return out;
  }
  // In table order, so a later option with the same key wins.
  for (const qn_convert::OptionSpec& option : spec->options) {
    out.set(option.key, option.default_value.to_value());
  }
  return out;
}

qn_convert::ConvertOptions clone_map(const qn_convert::ConvertOptions& options) {
  return options;
}

} // namespace converter_options

} // namespace qn_app
