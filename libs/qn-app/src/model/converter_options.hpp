#pragma once
// A tab's converter options: the defaults of a converter and the copy each job takes.

#include <qn_convert/convert.hpp>
#include <string_view>

namespace qn_app::converter_options {

// The option map of a converter (or alias) at its defaults; empty for an unknown id.
qn_convert::ConvertOptions defaults_for(std::string_view converter_id);
// An independent copy of an option map, made for each Convert job.
qn_convert::ConvertOptions clone_map(const qn_convert::ConvertOptions& options);

} // namespace qn_app::converter_options
