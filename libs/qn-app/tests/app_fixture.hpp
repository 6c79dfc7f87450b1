#pragma once
// The whole application in the headless harness with the user's folders in a temporary folder,
// a fake clipboard and a fake `zenity` first on PATH that records its arguments and answers
// with $FAKE_ZENITY_OUT (exit status $FAKE_ZENITY_STATUS).

#include "app/app.hpp"
#include "runtime/harness.hpp"
#include "user_env.hpp"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <qn_platform/clipboard.hpp>
#include <string>
#include <utility>
#include <vector>

class AppFixture : public ::testing::Test {
protected:
  AppFixture() : AppFixture(qn_app::harness::Harness::Options{}) {}
  // With a harness of its own kind (the program's fonts, another window size).
  explicit AppFixture(qn_app::harness::Harness::Options options) : h(options) {
    namespace fs = std::filesystem;
    fs::create_directories(env.root() / "bin");
    fs::create_directories(files());
    write(env.root() / "bin/zenity", R"(#!/bin/sh
for a in "$@"; do printf '%s\n' "$a" >> "$FAKE_ZENITY_LOG"; done
printf '%s' "$FAKE_ZENITY_OUT"
exit "${FAKE_ZENITY_STATUS:-0}"
)");
    fs::permissions(env.root() / "bin/zenity", fs::perms(0755));
    const char* path = std::getenv("PATH");
    env.set("PATH", (env.root() / "bin").string() + ":" + (path ? path : "/usr/bin:/bin"));
    env.set("FAKE_ZENITY_LOG", (env.root() / "zenity-args.txt").string());
    env.set("FAKE_ZENITY_OUT", "");
    env.set("FAKE_ZENITY_STATUS", "1");
    qn_i18n::Catalog catalog = qn_i18n::Catalog::load();
    catalog.locale = qn_i18n::Locale::EnUs;
    qn_platform::config::Settings settings;
    settings.history.enabled = false;
    app = qn_app::App::build(std::move(catalog), settings, {}, clipboard, h.now(), 1);
  }

  // Where the tests keep their documents.
  std::filesystem::path files() const { return env.root() / "files"; }
  static void write(const std::filesystem::path& path, std::string_view text) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
  }
  static std::string read(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

  // The dialog answers with this path (or is cancelled with none).
  void dialog_answers(std::optional<std::filesystem::path> path) {
    env.set("FAKE_ZENITY_OUT", path ? path->string() + "\n" : "");
    env.set("FAKE_ZENITY_STATUS", path ? "0" : "1");
  }
  // The arguments of every dialog shown so far, one per line.
  std::vector<std::string> dialog_arguments() const {
    std::vector<std::string> lines;
    std::ifstream in(env.root() / "zenity-args.txt");
    for (std::string line; std::getline(in, line);) {
      lines.push_back(line);
    }
    return lines;
  }

  // Runs an action inside a frame.
  void run(const std::function<void(qn_app::App&, qn_app::gui::Gui&)>& action) {
    h.frame([&](qn_app::gui::Gui& g) { action(*app, g); });
  }
  void open(const std::filesystem::path& path) {
    run([&](qn_app::App& a, qn_app::gui::Gui& g) { a.open_path(path, g); });
  }
  // The whole frame of the application.
  void frame() {
    h.frame([&](qn_app::gui::Gui& g) { app->ui(g); });
  }
  // Clicks a widget over whole frames of the application.
  void click(const qn_app::harness::Item& item) {
    h.click(item, [&](qn_app::gui::Gui& g) { app->ui(g); });
  }
  bool click(std::string_view label) {
    return h.click(label, [&](qn_app::gui::Gui& g) { app->ui(g); });
  }

  std::vector<std::pair<qn_app::ui::ToastKind, std::string>> toasts() const {
    std::vector<std::pair<qn_app::ui::ToastKind, std::string>> out;
    for (const auto& t : app->toasts.items()) {
      out.emplace_back(t.kind, t.message);
    }
    return out;
  }
  std::string last_toast() const {
    return app->toasts.items().empty() ? std::string() : app->toasts.items().back().message;
  }
  qn_app::Tab& tab(std::size_t index) { return app->tabs.tabs.at(index); }
  std::size_t tab_count() const { return app->tabs.tabs.size(); }

  UserEnv env{std::string("C")};
  qn_app::harness::Harness h;
  qn_platform::FakeClipboard clipboard;
  std::unique_ptr<qn_app::App> app;
};
