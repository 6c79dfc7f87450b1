#include "runtime/layout_file.hpp"

#include "runtime/log.hpp"

#include <chrono>
#include <imgui.h>
#include <imgui_internal.h>
#include <qn_platform/config.hpp>
#include <string>
#include <system_error>
#include <utility>

namespace qn_app::runner {

namespace {

constexpr std::string_view TARGET = "qn_app";

// The frame that makes the framework ask comes this long after its delay has run out: the
// framework counts the time between frames with another clock than the scheduler's.
constexpr auto ASK_MARGIN = std::chrono::milliseconds(20);

} // namespace

LayoutFile::LayoutFile(std::filesystem::path path) : path_(std::move(path)) {}

void LayoutFile::load() const {
  if (path_.empty()) {
    return;
  }
  auto text = qn_platform::config::read_state_bytes(path_);
  if (!text) {
    if (text.error().io_code() != std::errc::no_such_file_or_directory) {
      log::event(spdlog::level::warn, TARGET, "界面布局文件读取失败，使用默认布局",
                 {{"path", path_.string()}, {"error", text.error().message()}});
    }
    return;
  }
  if (!text->empty()) {
    ImGui::LoadIniSettingsFromMemory(text->data(), text->size());
  }
}

void LayoutFile::save_if_asked() const {
  if (ImGui::GetIO().WantSaveIniSettings) {
    save();
  }
}

void LayoutFile::after_frame(FrameScheduler& scheduler, TimePoint now) const {
  save_if_asked();
  // Counted down by the frames' time; the framework asks in the first frame after it ran out.
  const float left = GImGui->SettingsDirtyTimer;
  if (left > 0.0f) {
    scheduler.request_repaint_at(
        now + std::chrono::duration_cast<Duration>(std::chrono::duration<float>(left)) +
        ASK_MARGIN);
  }
}

void LayoutFile::save() const {
  ImGui::GetIO().WantSaveIniSettings = false;
  if (path_.empty()) {
    return;
  }
  std::size_t size = 0;
  const char* text = ImGui::SaveIniSettingsToMemory(&size);
  if (auto written = qn_platform::config::write_state_bytes(path_, std::string_view(text, size));
      !written) {
    log::event(spdlog::level::warn, TARGET, "界面布局文件写入失败",
               {{"path", path_.string()}, {"error", written.error().message()}});
  }
}

} // namespace qn_app::runner
