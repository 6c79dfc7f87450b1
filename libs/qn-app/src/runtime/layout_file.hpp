#pragma once
// The GUI framework's layout file (window positions and sizes, "imgui.ini"). The framework never
// opens it itself: it keeps the layout in memory, and the program reads and writes the bytes
// like its own state files, so a link or hard link another user planted at the path is neither
// followed nor written through.

#include "runtime/frame_scheduler.hpp"

#include <filesystem>

namespace qn_app::runner {

// Works on the current GUI context, whose io.IniFilename must be null.
class LayoutFile {
public:
  // No path: the layout is kept for the run only.
  explicit LayoutFile(std::filesystem::path path);

  // Hands the file's layout to the current GUI context, which must not have drawn a frame yet.
  // A missing or refused file leaves the framework's defaults.
  void load() const;
  // Writes the layout when the framework asks for it (some time after a window moved).
  void save_if_asked() const;
  // The window runner's step after each frame drawn at `now`: save_if_asked, and while the
  // framework holds a change it will ask to write later, a frame asked of the scheduler for
  // then. An idle window draws no frame of its own, and a layout kept only in memory is lost
  // when the program is killed.
  void after_frame(FrameScheduler& scheduler, TimePoint now) const;
  // Writes the current context's layout.
  void save() const;

private:
  std::filesystem::path path_;
};

} // namespace qn_app::runner
