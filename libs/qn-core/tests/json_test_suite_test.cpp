#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "qn_core/parse.hpp"

namespace fs = std::filesystem;

namespace {

std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

} // namespace

// Every y_ file reads, every n_ file fails, no i_ file crashes, with the relaxation passes
// off and on.
TEST(JsonTestSuite, AcceptsAndRejectsAsTheSuiteSays) {
  fs::path dir = fs::path(QN_TESTDATA_DIR) / "JSONTestSuite" / "test_parsing";
  ASSERT_TRUE(fs::is_directory(dir)) << dir;
  int files = 0;
  for (const auto& entry : fs::directory_iterator(dir)) {
    std::string name = entry.path().filename().string();
    std::string text = read_file(entry.path());
    auto strict = qn_core::parse::parse_json(text, false, false);
    if (name.starts_with("y_")) {
      EXPECT_TRUE(strict.has_value()) << name << ": " << strict.error().display();
    } else if (name.starts_with("n_")) {
      EXPECT_FALSE(strict.has_value()) << name;
    }
    // The relaxed passes must never crash either.
    (void)qn_core::parse::parse_json(text, true, true);
    ++files;
  }
  EXPECT_GT(files, 300);
}
