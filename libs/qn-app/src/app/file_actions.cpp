// Opening files: the command line, the hand-over of a second start and dropped items. Files
// are not opened into tabs yet; each of these leaves the tabs as they are.
#include "app/app.hpp"

namespace qn_app {

void App::open_path(const std::filesystem::path& /*path*/, gui::Gui& /*gui*/) {}

void App::open_forwarded_paths(gui::Gui& /*gui*/) {}

void App::open_dropped_files(gui::Gui& /*gui*/) {}

} // namespace qn_app
