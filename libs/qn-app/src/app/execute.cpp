// The shell's commands. None has an effect yet.
#include "app/app.hpp"

namespace qn_app {

void App::execute(commands::Command /*command*/, gui::Gui& /*gui*/) {}

} // namespace qn_app
