#include "qn_platform/dialogs.hpp"
#include "test_support.hpp"

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <thread>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using namespace qn_platform;
using qn_test::ScopedEnv;
using qn_test::TempDir;

// A fake `zenity` first on PATH: records its arguments (one per line), prints $FAKE_ZENITY_OUT
// and ends with $FAKE_ZENITY_STATUS; with $FAKE_ZENITY_STAYS it writes its process id to
// $FAKE_ZENITY_PID and stays open (with "deaf", deaf to SIGTERM).
class Dialogs : public ::testing::Test {
protected:
  Dialogs() {
    fs::create_directories(tmp / "bin");
    qn_test::write_file(tmp / "bin/zenity", R"(#!/bin/sh
for a in "$@"; do printf '%s\n' "$a" >> "$FAKE_ZENITY_LOG"; done
if [ -n "$FAKE_ZENITY_STAYS" ]; then
  [ "$FAKE_ZENITY_STAYS" = deaf ] && trap '' TERM
  echo $$ > "$FAKE_ZENITY_PID"
  while :; do sleep 0.05; done
fi
printf '%s' "$FAKE_ZENITY_OUT"
exit "${FAKE_ZENITY_STATUS:-0}"
)");
    fs::permissions(tmp / "bin/zenity", fs::perms(0755));
    const char* path = std::getenv("PATH");
    env.set("PATH", (tmp / "bin").string() + ":" + (path ? path : "/usr/bin:/bin"));
    env.set("FAKE_ZENITY_LOG", (tmp / "args.txt").string());
  }
  std::vector<std::string> arguments() {
    std::vector<std::string> lines;
    std::string text = qn_test::read_file(tmp / "args.txt");
    std::size_t start = 0;
    while (start < text.size()) {
      std::size_t end = text.find('\n', start);
      lines.push_back(text.substr(start, end - start));
      start = end + 1;
    }
    return lines;
  }
  TempDir tmp;
  ScopedEnv env;
};

TEST_F(Dialogs, OpenGivesTheChosenPathAndPassesTitleAndFilters) {
  env.set("FAKE_ZENITY_OUT", "/home/u/my docs/a.json\n");
  EXPECT_EQ(pick_open_file("打开文件"), fs::path("/home/u/my docs/a.json"));
  EXPECT_THAT(arguments(), testing::ElementsAre("--file-selection", "--title=打开文件",
                                                "--file-filter=JSON | *.json *.json5 *.jsonc *.txt",
                                                "--file-filter=All files | *"));
}

TEST_F(Dialogs, SaveAlsoPassesTheDefaultName) {
  env.set("FAKE_ZENITY_OUT", "/tmp/out.json\n");
  EXPECT_EQ(pick_save_file("Save", "result.json"), fs::path("/tmp/out.json"));
  EXPECT_THAT(arguments(), testing::ElementsAre("--file-selection", "--save", "--confirm-overwrite",
                                                "--title=Save", "--filename=result.json",
                                                "--file-filter=JSON | *.json *.json5 *.jsonc *.txt",
                                                "--file-filter=All files | *"));
}

// A Save dialog opens in the folder given (zenity takes it with the name in --filename), and a
// document's own type comes first among the filters, "All files" after it.
TEST_F(Dialogs, SaveOpensInTheFolderGivenWithTheDocumentsOwnTypeFirst) {
  env.set("FAKE_ZENITY_OUT", "/tmp/out.yaml\n");
  const SaveDialog dialog{"data.yaml", "/home/u/my docs", DialogFilter{"YAML", {"yaml"}}};
  EXPECT_EQ(pick_save_file("Save", dialog), fs::path("/tmp/out.yaml"));
  EXPECT_THAT(arguments(),
              testing::ElementsAre("--file-selection", "--save", "--confirm-overwrite",
                                   "--title=Save", "--filename=/home/u/my docs/data.yaml",
                                   "--file-filter=YAML | *.yaml", "--file-filter=All files | *"));
}

TEST_F(Dialogs, UserTextReachesZenityVerbatimAndNoShell) {
  env.set("FAKE_ZENITY_OUT", "");
  env.set("FAKE_ZENITY_STATUS", "1");
  const std::string hostile = "$(touch " + (tmp / "pwned").string() + "); `id` ' \" ;|&";
  EXPECT_EQ(pick_save_file(hostile, hostile), std::nullopt);
  EXPECT_FALSE(fs::exists(tmp / "pwned"));
  auto args = arguments();
  ASSERT_GE(args.size(), 5u);
  EXPECT_EQ(args[3], "--title=" + hostile);
  EXPECT_EQ(args[4], "--filename=" + hostile);
}

TEST_F(Dialogs, CancelledOrUnavailableDialogsGiveNone) {
  env.set("FAKE_ZENITY_OUT", "/tmp/chosen.json\n");
  env.set("FAKE_ZENITY_STATUS", "1");
  EXPECT_EQ(pick_open_file("t"), std::nullopt);
  EXPECT_EQ(pick_save_file("t", "a.json"), std::nullopt);
  env.set("FAKE_ZENITY_STATUS", "0");
  env.set("FAKE_ZENITY_OUT", "");
  EXPECT_EQ(pick_open_file("t"), std::nullopt);
  // No zenity at all.
  fs::create_directories(tmp / "empty");
  env.set("PATH", (tmp / "empty").string());
  EXPECT_EQ(pick_open_file("t"), std::nullopt);
  EXPECT_EQ(pick_save_file("t", "a.json"), std::nullopt);
}

// The program is asked to end while a dialog is open: the dialog's program is ended (killed
// when it does not go) and the dialog counts as cancelled. A stop descriptor that stays quiet
// changes nothing.
TEST_F(Dialogs, AStopWhileADialogIsOpenEndsItsProgramAndCancelsIt) {
  env.set("FAKE_ZENITY_PID", (tmp / "zenity.pid").string());
  int stop[2];
  ASSERT_EQ(::pipe2(stop, O_CLOEXEC), 0);
  env.set("FAKE_ZENITY_OUT", "/tmp/chosen.json\n");
  EXPECT_EQ(pick_save_file("t", "a.json", stop[0]), fs::path("/tmp/chosen.json"));

  for (const char* stays : {"yes", "deaf"}) {
    SCOPED_TRACE(stays);
    env.set("FAKE_ZENITY_STAYS", stays);
    fs::remove(tmp / "zenity.pid");
    std::thread stopper([&] {
      while (qn_test::read_file(tmp / "zenity.pid").empty()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
      const char byte = 1;
      ASSERT_EQ(::write(stop[1], &byte, 1), 1);
    });
    EXPECT_EQ(pick_open_file("t", stop[0]), std::nullopt);
    stopper.join();
    const pid_t child = std::stoi(qn_test::read_file(tmp / "zenity.pid"));
    EXPECT_NE(::kill(child, 0), 0) << "the dialog's program " << child << " is still there";
    char byte = 0;
    ASSERT_EQ(::read(stop[0], &byte, 1), 1);
  }
  ::close(stop[0]);
  ::close(stop[1]);
}

} // namespace
