#include "commands/commands.hpp"

namespace qn_app::commands {

std::optional<Command> detect_shortcut(gui::Gui& /*gui*/) {
  return std::nullopt;
}

} // namespace qn_app::commands
