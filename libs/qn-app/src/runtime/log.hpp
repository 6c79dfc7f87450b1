#pragma once
// The application's log events go through the one structured-event writer of the program.

#include <qn_platform/log.hpp>

namespace qn_app::log {

using qn_platform::log::event;
using qn_platform::log::Field;

} // namespace qn_app::log
