#include "qn_convert/csv.hpp"

namespace qn_convert {

std::expected<std::string, ConvertError> json_to_csv(std::string_view, const ConvertOptions&) {
  return std::unexpected(ConvertError::unsupported("转换器 csv 尚未实现"));
}
std::expected<std::string, ConvertError> csv_to_json(std::string_view, const ConvertOptions&) {
  return std::unexpected(ConvertError::unsupported("转换器 csv 尚未实现"));
}
std::expected<std::string, ConvertError> json_to_table(std::string_view) {
  return std::unexpected(ConvertError::unsupported("转换器 table 尚未实现"));
}

} // namespace qn_convert
