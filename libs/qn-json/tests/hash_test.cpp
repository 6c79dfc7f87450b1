#include "qn_json/hash.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

// Names differing in one byte, at every position and length around the 4-, 8- and 16-byte
// reads of the short path and the 16-byte rounds of the long one, must not share a hash: a
// byte the hash skipped would make every pair differing there collide, whatever the seed.
TEST(SeededHash, EveryByteOfEveryLengthCounts) {
  const std::uint64_t seed = 0x0123456789ABCDEFULL;
  for (std::size_t length = 0; length <= 48; ++length) {
    std::set<std::uint64_t> seen;
    std::string base(length, 'a');
    seen.insert(qn_json::seeded_hash(base, seed));
    for (std::size_t at = 0; at < length; ++at) {
      for (char c : {'b', 'z', '\x7f'}) {
        std::string changed = base;
        changed[at] = c;
        EXPECT_TRUE(seen.insert(qn_json::seeded_hash(changed, seed)).second)
            << "length " << length << ", byte " << at;
      }
    }
  }
}

TEST(SeededHash, LengthAndSeedCount) {
  // Zero bytes of different lengths read as the same words: the length must still tell them
  // apart.
  std::set<std::uint64_t> seen;
  for (std::size_t length = 0; length <= 40; ++length) {
    EXPECT_TRUE(seen.insert(qn_json::seeded_hash(std::string(length, '\0'), 7)).second) << length;
  }
  for (const char* text : {"", "id", "profile_image_url", "a much longer member name here"}) {
    EXPECT_EQ(qn_json::seeded_hash(text, 1), qn_json::seeded_hash(std::string(text), 1));
    EXPECT_NE(qn_json::seeded_hash(text, 1), qn_json::seeded_hash(text, 2)) << text;
  }
}

} // namespace
