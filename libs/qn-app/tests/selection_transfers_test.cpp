#include "log_capture.hpp"
#include "runtime/selection_transfers.hpp"

#include <chrono>
#include <cstdint>
#include <gtest/gtest.h>
#include <memory>
#include <qn_platform/log.hpp>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
using qn_app::runner::ClipboardRoute;
using qn_app::runner::IncrTransfers;
using qn_app::runner::MAX_INCR_TRANSFERS;
using qn_app::runner::SelectionAnswer;
using qn_app::runner::SelectionAtoms;
using qn_app::runner::SelectionClock;
using qn_app::runner::SelectionRequest;
using qn_app::runner::TransferPiece;
using qn_app::runner::TransferStart;

constexpr std::uint32_t REQUESTOR = 0x2a00001;
constexpr std::uint32_t PROPERTY = 301;
constexpr std::uint32_t UTF8 = 250;

std::shared_ptr<const std::string> text_of(std::size_t size) {
  std::string text(size, '\0');
  for (std::size_t i = 0; i < size; ++i) {
    text[i] = static_cast<char>('a' + i % 26);
  }
  return std::make_shared<const std::string>(std::move(text));
}

// Takes pieces until the transfer finishes; gives their sizes and the bytes put together.
struct Received {
  std::vector<std::size_t> sizes;
  std::string bytes;
};
Received take_all(IncrTransfers& transfers, std::uint32_t requestor, std::uint32_t property) {
  Received received;
  for (int guard = 0; guard < 1000; ++guard) {
    const auto piece =
        transfers.property_deleted(requestor, property, SelectionClock::time_point{});
    if (!piece) {
      ADD_FAILURE() << "the transfer ended without its closing empty piece";
      break;
    }
    EXPECT_EQ(piece->type, UTF8);
    received.sizes.push_back(piece->bytes.size());
    received.bytes += piece->bytes;
    if (piece->finished) {
      EXPECT_TRUE(piece->bytes.empty());
      break;
    }
  }
  return received;
}

TEST(ClipboardRoute, TextsThatFitOneRequestStayWithTheWindow) {
  // A server with big requests (X.Org's usual 4,194,303 units) and one without them.
  const std::size_t big = qn_app::runner::max_property_bytes(4194303);
  const std::size_t plain = qn_app::runner::max_property_bytes(65535);
  EXPECT_EQ(big, 16777212u - 28u);
  EXPECT_EQ(plain, 262140u - 28u);
  EXPECT_EQ(qn_app::runner::max_property_bytes(0), 0u);
  struct Case {
    std::size_t text;
    std::size_t limit;
    ClipboardRoute route;
  };
  const Case cases[] = {
      {0, big, ClipboardRoute::Window},
      {15'500'000, big, ClipboardRoute::Window},
      {big, big, ClipboardRoute::Window},
      {big + 1, big, ClipboardRoute::IncrementalOwner},
      {24u << 20, big, ClipboardRoute::IncrementalOwner},
      {plain + 1, plain, ClipboardRoute::IncrementalOwner},
      {0, 0, ClipboardRoute::Window},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(qn_app::runner::route_for(c.text, c.limit), c.route)
        << c.text << " bytes, limit " << c.limit;
  }
}

TEST(ClipboardRoute, IncrAnnouncesALowerBoundOf32Bits) {
  EXPECT_EQ(qn_app::runner::incr_announced_size(25'165'824), 25'165'824u);
  EXPECT_EQ(qn_app::runner::incr_announced_size(std::size_t{1} << 33), 0xffffffffu);
}

TEST(IncrTransfers, PiecesCarryTheWholeTextThenAnEmptyOne) {
  struct Case {
    std::size_t text;
    std::vector<std::size_t> sizes;
  };
  const Case cases[] = {
      {10, {4, 4, 2, 0}},
      {12, {4, 4, 4, 0}}, // an exact multiple still ends with the empty piece
      {1, {1, 0}},
      {0, {0}},
  };
  for (const Case& c : cases) {
    IncrTransfers transfers(4);
    const auto text = text_of(c.text);
    transfers.start(REQUESTOR, PROPERTY, UTF8, text, SelectionClock::time_point{});
    EXPECT_TRUE(transfers.serves(REQUESTOR));
    const Received received = take_all(transfers, REQUESTOR, PROPERTY);
    EXPECT_EQ(received.sizes, c.sizes) << c.text;
    EXPECT_EQ(received.bytes, *text);
    EXPECT_FALSE(transfers.serves(REQUESTOR));
    EXPECT_TRUE(transfers.empty());
    // A later deletion of the same property belongs to no transfer.
    EXPECT_FALSE(transfers.property_deleted(REQUESTOR, PROPERTY, SelectionClock::time_point{}));
  }
}

TEST(IncrTransfers, TransfersToOneRequestorRunApartAndKeepTheirText) {
  IncrTransfers transfers(3);
  auto first = text_of(7);
  const std::string first_copy = *first;
  transfers.start(REQUESTOR, PROPERTY, UTF8, first, SelectionClock::time_point{});
  transfers.start(REQUESTOR, PROPERTY + 1, UTF8, text_of(4), SelectionClock::time_point{});
  // The selection moves on while the transfer runs: the transfer still has its text.
  first.reset();
  ASSERT_TRUE(transfers.property_deleted(REQUESTOR, PROPERTY, SelectionClock::time_point{}));
  const Received second = take_all(transfers, REQUESTOR, PROPERTY + 1);
  EXPECT_EQ(second.bytes, "abcd");
  EXPECT_TRUE(transfers.serves(REQUESTOR)); // the first one is still running
  const Received rest = take_all(transfers, REQUESTOR, PROPERTY);
  EXPECT_EQ(first_copy.substr(0, 3) + rest.bytes, first_copy);
  EXPECT_FALSE(transfers.serves(REQUESTOR));
  // Another requestor's deletions and unknown properties change nothing.
  EXPECT_FALSE(transfers.property_deleted(REQUESTOR + 1, PROPERTY, SelectionClock::time_point{}));
}

TEST(IncrTransfers, ANewRequestOnTheSamePropertyStartsOver) {
  IncrTransfers transfers(2);
  transfers.start(REQUESTOR, PROPERTY, UTF8, text_of(6), SelectionClock::time_point{});
  ASSERT_TRUE(transfers.property_deleted(REQUESTOR, PROPERTY, SelectionClock::time_point{}));
  transfers.start(REQUESTOR, PROPERTY, UTF8, std::make_shared<const std::string>("xyz"),
                  SelectionClock::time_point{});
  EXPECT_EQ(take_all(transfers, REQUESTOR, PROPERTY).bytes, "xyz");
}

TEST(IncrTransfers, IdleTransfersAreGivenUp) {
  const SelectionClock::time_point t0{};
  IncrTransfers transfers(2, 10s);
  EXPECT_FALSE(transfers.next_deadline());
  transfers.start(REQUESTOR, PROPERTY, UTF8, text_of(6), t0);
  transfers.start(REQUESTOR + 1, PROPERTY, UTF8, text_of(6), t0 + 4s);
  EXPECT_EQ(transfers.next_deadline(), t0 + 10s);
  // Progress keeps a transfer alive.
  ASSERT_TRUE(transfers.property_deleted(REQUESTOR, PROPERTY, t0 + 8s));
  EXPECT_EQ(transfers.next_deadline(), t0 + 14s);
  EXPECT_TRUE(transfers.expire(t0 + 14s).empty());
  EXPECT_EQ(transfers.expire(t0 + 15s), std::vector<std::uint32_t>{REQUESTOR + 1});
  EXPECT_FALSE(transfers.serves(REQUESTOR + 1));
  EXPECT_TRUE(transfers.serves(REQUESTOR));
  EXPECT_EQ(transfers.expire(t0 + 19s), std::vector<std::uint32_t>{REQUESTOR});
  EXPECT_TRUE(transfers.empty());
  EXPECT_FALSE(transfers.property_deleted(REQUESTOR, PROPERTY, t0 + 20s));
}

TEST(IncrTransfers, AtMostTheLimitRunAndAGoneWindowEndsItsOwn) {
  const SelectionClock::time_point t0{};
  IncrTransfers transfers(4, 10s, 3);
  EXPECT_EQ(transfers.start(REQUESTOR, PROPERTY, UTF8, text_of(9), t0), TransferStart::Started);
  EXPECT_EQ(transfers.start(REQUESTOR, PROPERTY + 1, UTF8, text_of(9), t0), TransferStart::Started);
  EXPECT_EQ(transfers.start(REQUESTOR + 1, PROPERTY, UTF8, text_of(9), t0), TransferStart::Started);
  // Full: a new transfer is refused and kept nowhere; one to a running property starts over.
  EXPECT_EQ(transfers.start(REQUESTOR + 2, PROPERTY, UTF8, text_of(9), t0), TransferStart::Refused);
  EXPECT_FALSE(transfers.serves(REQUESTOR + 2));
  EXPECT_EQ(transfers.start(REQUESTOR + 1, PROPERTY, UTF8, text_of(2), t0),
            TransferStart::Replaced);
  EXPECT_EQ(transfers.size(), 3u);
  // The first requestor's window is gone: both its transfers end, the other one goes on.
  EXPECT_EQ(transfers.forget(REQUESTOR), 2u);
  EXPECT_FALSE(transfers.serves(REQUESTOR));
  EXPECT_EQ(transfers.size(), 1u);
  EXPECT_EQ(transfers.forget(REQUESTOR), 0u);     // already ended
  EXPECT_EQ(transfers.forget(REQUESTOR + 7), 0u); // nobody's
  EXPECT_EQ(take_all(transfers, REQUESTOR + 1, PROPERTY).bytes, "ab");
  EXPECT_EQ(transfers.start(REQUESTOR + 2, PROPERTY, UTF8, text_of(9), t0), TransferStart::Started);
}

constexpr SelectionAtoms ATOMS{
    .clipboard = 400, .targets = 401, .utf8_string = UTF8, .string = 31, .text = 402, .incr = 403};

// A reader takes some pieces of a transfer and goes away in one of the ways a reader can; the
// owner sees the server's errors about its window and the clock. Whichever way, the transfer is
// given up and logged exactly once, naming the reader's window; a reader that finishes is never
// named.
TEST(IncrTransfers, AnAbandonedTransferIsGivenUpAndLoggedOnce) {
  using qn_app::runner::INCR_IDLE_LIMIT;
  using qn_app::runner::X_BAD_WINDOW;
  constexpr std::uint8_t CHANGE_WINDOW_ATTRIBUTES = 2;
  constexpr std::uint8_t CHANGE_PROPERTY = 18;
  constexpr std::uint8_t SEND_EVENT = 25;
  constexpr std::uint8_t BAD_ATOM = 5;
  const std::string given_up = "warning qn_app: 剪贴板分段传输无人接收，已放弃 requestor=0x2a00001";
  struct Case {
    const char* name;
    int pieces_taken; // -1: takes them all
    bool asks_again;  // then asks for the same property once more and takes nothing
    // The errors that come back about the reader's window, as {error, request}.
    std::vector<std::pair<std::uint8_t, std::uint8_t>> errors;
    std::vector<std::string> logged; // the give-up lines, after the idle limit has passed
  };
  const std::vector<Case> cases = {
      {"window gone before the answer",
       0,
       false,
       {{X_BAD_WINDOW, CHANGE_WINDOW_ATTRIBUTES},
        {X_BAD_WINDOW, CHANGE_PROPERTY},
        {X_BAD_WINDOW, SEND_EVENT}},
       {given_up + " cause=window-gone"}},
      {"window gone before the fourth piece was written",
       3,
       false,
       {{X_BAD_WINDOW, CHANGE_PROPERTY}},
       {given_up + " cause=window-gone"}},
      {"window gone after the fourth piece was written", 3, false, {}, {given_up + " cause=idle"}},
      {"window alive, the reader stopped asking", 1, false, {}, {given_up + " cause=idle"}},
      {"another error about the window",
       3,
       false,
       {{BAD_ATOM, CHANGE_PROPERTY}},
       {given_up + " cause=idle"}},
      // Also what a new reader sees whose window got the id of a gone one.
      {"the same window asks again",
       3,
       true,
       {},
       {given_up + " cause=replaced", given_up + " cause=idle"}},
      {"read to the end, then the window went",
       -1,
       false,
       {{X_BAD_WINDOW, CHANGE_WINDOW_ATTRIBUTES}},
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LogCapture logs;
    const SelectionClock::time_point t0{};
    IncrTransfers transfers(4);
    const SelectionAnswer answer = qn_app::runner::answer_request(
        {REQUESTOR, ATOMS.clipboard, UTF8, PROPERTY}, ATOMS, text_of(30), transfers, t0);
    ASSERT_EQ(answer.kind, SelectionAnswer::Kind::Incremental);
    // A transfer to another reader runs on throughout.
    transfers.start(REQUESTOR + 1, PROPERTY, UTF8, text_of(30), t0);
    if (c.pieces_taken < 0) {
      take_all(transfers, REQUESTOR, PROPERTY);
    }
    for (int i = 0; i < c.pieces_taken; ++i) {
      ASSERT_TRUE(transfers.property_deleted(REQUESTOR, PROPERTY, t0));
    }
    if (c.asks_again) {
      EXPECT_EQ(qn_app::runner::answer_request({REQUESTOR, ATOMS.clipboard, UTF8, PROPERTY}, ATOMS,
                                               text_of(30), transfers, t0)
                    .kind,
                SelectionAnswer::Kind::Incremental);
    }
    // The errors come back twice over (answers already on their way to the gone window), and
    // the idle limit passes twice.
    for (int round = 0; round < 2; ++round) {
      for (const auto& [error, request] : c.errors) {
        qn_app::runner::handle_protocol_error(transfers, error, request, 0, REQUESTOR);
      }
    }
    ASSERT_TRUE(transfers.property_deleted(REQUESTOR + 1, PROPERTY, t0 + INCR_IDLE_LIMIT));
    qn_app::runner::give_up_idle(transfers, t0 + INCR_IDLE_LIMIT + 1s);
    qn_app::runner::give_up_idle(transfers, t0 + INCR_IDLE_LIMIT + 2s);

    std::vector<std::string> logged;
    for (const std::string& line : logs.lines()) {
      if (line.find("剪贴板分段传输") != std::string::npos) {
        logged.push_back(line);
      }
    }
    EXPECT_EQ(logged, c.logged);
    EXPECT_FALSE(transfers.serves(REQUESTOR));
    EXPECT_TRUE(transfers.serves(REQUESTOR + 1)); // it took a piece in time
  }
}

TEST(SelectionRequest, EachRequestGetsItsAnswer) {
  using Kind = SelectionAnswer::Kind;
  struct Case {
    const char* name;
    SelectionRequest request;
    std::size_t text;
    Kind kind;
    std::uint32_t property;
    std::uint32_t type;
  };
  constexpr std::uint32_t PRIMARY = 1;
  const Case cases[] = {
      {"targets",
       {REQUESTOR, ATOMS.clipboard, ATOMS.targets, PROPERTY},
       3,
       Kind::Targets,
       PROPERTY,
       0},
      {"small text", {REQUESTOR, ATOMS.clipboard, UTF8, PROPERTY}, 3, Kind::Whole, PROPERTY, UTF8},
      {"STRING", {REQUESTOR, ATOMS.clipboard, 31, PROPERTY}, 4, Kind::Whole, PROPERTY, 31},
      {"TEXT", {REQUESTOR, ATOMS.clipboard, ATOMS.text, PROPERTY}, 4, Kind::Whole, PROPERTY, UTF8},
      {"no property: the target's name",
       {REQUESTOR, ATOMS.clipboard, UTF8, 0},
       4,
       Kind::Whole,
       UTF8,
       UTF8},
      {"large text",
       {REQUESTOR, ATOMS.clipboard, UTF8, PROPERTY},
       5,
       Kind::Incremental,
       PROPERTY,
       UTF8},
      {"another selection", {REQUESTOR, PRIMARY, UTF8, PROPERTY}, 3, Kind::Refuse, 0, 0},
      {"a target not served", {REQUESTOR, ATOMS.clipboard, 777, PROPERTY}, 3, Kind::Refuse, 0, 0},
      {"neither property nor target", {REQUESTOR, ATOMS.clipboard, 0, 0}, 3, Kind::Refuse, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    IncrTransfers transfers(4);
    const SelectionAnswer answer = qn_app::runner::answer_request(
        c.request, ATOMS, text_of(c.text), transfers, SelectionClock::time_point{});
    EXPECT_EQ(answer.kind, c.kind);
    EXPECT_EQ(answer.property, c.property);
    EXPECT_EQ(answer.type, c.type);
    // Only an incremental answer keeps anything.
    EXPECT_EQ(transfers.size(), c.kind == Kind::Incremental ? 1u : 0u);
    // With no text held every request is refused.
    EXPECT_EQ(qn_app::runner::answer_request(c.request, ATOMS, nullptr, transfers,
                                             SelectionClock::time_point{})
                  .kind,
              Kind::Refuse);
  }
}

// Another client of the display sends a million requests for the large text from windows that
// do not exist: the owner keeps at most MAX_INCR_TRANSFERS transfers, each ends when the
// server reports its window gone, and the errors' warnings are cut to a few a second.
TEST(SelectionRequest, AFloodOfBogusRequestsKeepsNoStatePerRequest) {
  LogCapture logs;
  IncrTransfers transfers(4);
  const auto text = text_of(100);
  const SelectionClock::time_point t0{};
  std::size_t incremental = 0;
  const auto started = std::chrono::steady_clock::now();
  for (std::uint32_t i = 0; i < 1'000'000; ++i) {
    const SelectionRequest bogus{0x3f00000 + i, ATOMS.clipboard, UTF8, 1 + i % 68};
    const SelectionAnswer answer =
        qn_app::runner::answer_request(bogus, ATOMS, text, transfers, t0);
    if (answer.kind == SelectionAnswer::Kind::Incremental) {
      ++incremental;
    }
    // Each answer to a window that is gone comes back as BadWindow errors.
    for (const std::uint8_t request : {2, 18, 25}) {
      qn_app::runner::log_protocol_error(qn_app::runner::X_BAD_WINDOW, request, 0, bogus.requestor);
    }
    transfers.forget(bogus.requestor);
    ASSERT_LE(transfers.size(), MAX_INCR_TRANSFERS);
  }
  EXPECT_EQ(incremental, 1'000'000u); // a gone window frees its place at once
  EXPECT_TRUE(transfers.empty());
  // REPEAT_LIMIT warnings in each window the flood lasted, and the count of those left out.
  const auto windows = static_cast<std::size_t>(
      (std::chrono::steady_clock::now() - started) / qn_platform::log::REPEAT_WINDOW + 1);
  EXPECT_GE(logs.lines().size(), qn_platform::log::REPEAT_LIMIT);
  EXPECT_LE(logs.lines().size(), (qn_platform::log::REPEAT_LIMIT + 1) * windows);
  EXPECT_EQ(logs.lines().front(), "warning qn_app: 剪贴板连接收到 X 协议错误，已忽略 error=3 "
                                  "request=2.0 resource=0x3f00000");
  // Errors that never come back leave the places taken until the transfers go idle; the
  // requests beyond are refused and keep nothing.
  for (std::uint32_t i = 0; i < 100'000; ++i) {
    const SelectionRequest bogus{0x3f00000 + i, ATOMS.clipboard, UTF8, PROPERTY};
    qn_app::runner::answer_request(bogus, ATOMS, text, transfers, t0);
  }
  EXPECT_EQ(transfers.size(), MAX_INCR_TRANSFERS);
  EXPECT_EQ(transfers.expire(t0 + qn_app::runner::INCR_IDLE_LIMIT + 1s).size(), MAX_INCR_TRANSFERS);
  EXPECT_TRUE(transfers.empty());
}

} // namespace
