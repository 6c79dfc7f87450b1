// The GUI framework's layout file: read and written by the program like its own state files,
// never opened by the framework, and a link another user planted at its path is left alone.

#include "runtime/harness.hpp"
#include "runtime/layout_file.hpp"
#include "runtime/runner.hpp"
#include "user_env.hpp"

#include <filesystem>
#include <fstream>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <imgui.h>
#include <string>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using qn_app::gui::Gui;
using qn_app::harness::Harness;
using qn_app::runner::LayoutFile;
using testing::HasSubstr;
using testing::Not;

std::string read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// One frame of a fresh context: the layout is loaded before the first window, a window is placed,
// and the layout the context then holds is given back after being saved.
std::string frame_with_layout(const LayoutFile& layout) {
  Harness h;
  std::string held;
  h.frame([&](Gui&) {
    layout.load();
    ImGui::SetNextWindowPos({123, 45}, ImGuiCond_FirstUseEver);
    ImGui::Begin("Probe");
    ImGui::End();
    held = ImGui::SaveIniSettingsToMemory();
    layout.save();
  });
  return held;
}

TEST(LayoutFile, TheLayoutIsKeptInAPrivateFileAndReadBack) {
  UserEnv env;
  const fs::path file = qn_app::runner::framework_state_file("Quillnest");
  ASSERT_EQ(file, env.root() / "roaming/Quillnest/data/imgui.ini");
  const LayoutFile layout(file);
  EXPECT_THAT(frame_with_layout(layout), HasSubstr("[Window][Probe]\nPos=123,45"));
  EXPECT_THAT(read(file), HasSubstr("[Window][Probe]\nPos=123,45"));
  EXPECT_EQ(fs::status(file).permissions(), fs::perms(0600));

  // A position of the file's wins over the window's first-use one.
  std::ofstream(file, std::ios::trunc) << "[Window][Probe]\nPos=300,200\nSize=50,60\n";
  EXPECT_THAT(frame_with_layout(layout), HasSubstr("[Window][Probe]\nPos=300,200"));
  EXPECT_THAT(read(file), HasSubstr("Pos=300,200"));
}

// Another user replaced the layout file by a link to a file of the user's while the folder was
// open to them: the file it names is neither read into the layout nor overwritten, and the link
// stays. Root gives the link away.
TEST(LayoutFile, ALinkAnotherUserPlantedAtThePathIsNeitherReadNorWrittenThrough) {
  if (::geteuid() != 0) {
    GTEST_SKIP() << "needs root to make a link of another user";
  }
  UserEnv env;
  const fs::path file = qn_app::runner::framework_state_file("Quillnest");
  const fs::path important = env.root() / "home/important.txt";
  fs::create_directories(important.parent_path());
  const std::string kept = "[Window][Probe]\nPos=666,666\n";
  std::ofstream(important) << kept;
  fs::create_symlink(important, file);
  ASSERT_EQ(::lchown(file.c_str(), 4202, 4202), 0);

  const std::string held = frame_with_layout(LayoutFile(file));
  EXPECT_THAT(held, Not(HasSubstr("666")));
  EXPECT_THAT(held, HasSubstr("Pos=123,45"));
  EXPECT_EQ(read(important), kept);
  EXPECT_TRUE(fs::is_symlink(file));
}

} // namespace
