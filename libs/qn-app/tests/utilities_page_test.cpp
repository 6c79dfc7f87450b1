// The utilities page drawn headless: the four sections through their buttons and fields, the
// failure texts in the output fields and in toasts, the copy buttons, the timestamp under
// several TZ zones, UUIDs, the layout and large fields.

#include "pages/utilities.hpp"
#include "runtime/harness.hpp"
#include "ui/icons.hpp"
#include "zone_guard.hpp"

#include <GLFW/glfw3.h>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>
#include <optional>
#include <qn_i18n/catalog.hpp>
#include <qn_platform/clipboard.hpp>
#include <string>

namespace {

using namespace std::chrono_literals;
using qn_app::gui::Gui;
using qn_app::harness::Harness;
namespace ui = qn_app::ui;
namespace utilities = qn_app::pages::utilities;

// Width of the test window used by draw and the UUID panel. The layout test wants each wide field
// to be wider than PAGE_WIDTH - 40, which is 860 pixels.
constexpr float PAGE_WIDTH = 900.0f;
// Three bytes in UTF-8, so HAN followed by " a&b/" in the large-field test is a unit of exactly 8
// bytes.
const std::string HAN = "\xE4\xB8\xAD"; // 中

// A label is the icon label, then "###" and a fixed id. In ImGui only the part after "###" forms
// the widget's id, while these tests look buttons up by the whole label.
std::string button(ui::IconId icon, std::string_view text, std::string_view id) {
  return ui::icon_label(icon, text) + "###" + std::string(id);
}
const std::string URL_ENCODE = button(ui::Encode, "Encode", "qn-url-encode");
const std::string URL_DECODE = button(ui::Decode, "Decode", "qn-url-decode");
const std::string URL_COPY = button(ui::Copy, "Copy result", "qn-url-copy");
const std::string B64_ENCODE = button(ui::Encode, "Encode", "qn-base64-encode");
const std::string B64_DECODE = button(ui::Decode, "Decode", "qn-base64-decode");
const std::string B64_COPY = button(ui::Copy, "Copy result", "qn-base64-copy");
const std::string CONVERT = button(ui::Convert, "Convert", "qn-timestamp-convert");
const std::string NOW = button(ui::CurrentTime, "Now", "qn-timestamp-now");
const std::string GENERATE = button(ui::GenerateUuids, "Generate UUID", "qn-uuid-generate");
const std::string COPY_ALL = button(ui::Copy, "Copy all", "qn-uuid-copy-all");

// Each test gets its own harness, catalog, toasts, fake clipboard, page state and zone guard, so
// nothing carries over between tests.
class UtilitiesPageTest : public ::testing::Test {
protected:
  UtilitiesPageTest() : h(Harness::Options{{1280.0f, 1400.0f}, false}) {
    // English locale, so the hints, headings and error prefixes compared below are the English
    // ones.
    catalog.locale = qn_i18n::Locale::EnUs;
  }

  // Draws the page in a fixed, undecorated window named "page" at the origin. That window name is
  // the outer seed of the ids that field() computes, so renaming it breaks every field lookup.
  void draw(Gui& g) {
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(PAGE_WIDTH, 1350));
    ImGui::Begin("page", nullptr, ImGuiWindowFlags_NoDecoration);
    utilities::show(g, state, catalog, toasts, clipboard);
    ImGui::End();
  }
  void frame() { h.frame(fn); }
  void click(const std::string& label) {
    h.advance(1s); // never a double click
    // One frame before the click redraws the page from any state the test has just assigned
    // directly, so the button and fields reflect it. A failed ASSERT here ends only this helper,
    // not the test.
    frame();
    ASSERT_TRUE(h.click(label, fn)) << label;
  }
  // The code area of a field, by its name.
  std::optional<qn_app::harness::Item> field(const char* name) {
    // Recomputes the id ImGui gives a widget with this name under an id scope "qn-utilities" in
    // the window "page", hashing from the outside in. The harness's context is current for the
    // hash, and the caller's context is restored afterwards.
    ImGuiID id = 0;
    ImGuiContext* previous = ImGui::GetCurrentContext();
    ImGui::SetCurrentContext(h.context());
    id = ImHashStr(name, 0, ImHashStr("qn-utilities", 0, ImHashStr("page")));
    ImGui::SetCurrentContext(previous);
    return h.find_id(id);
  }
  std::string field_text(const char* name) {
    auto item = field(name);
    // A missing field gives a marker text rather than an empty string, so a failing EXPECT_EQ
    // names the field and cannot be mistaken for an empty one.
    return item ? h.text_of(*item) : "<no field " + std::string(name) + ">";
  }
  void type_into_field(const char* name, std::string_view text) {
    auto item = field(name);
    ASSERT_TRUE(item) << name;
    h.advance(1s);
    // Aims 20 pixels right of and 8 pixels below the field's top-left corner, inside its first
    // line. Press and release land in separate frames, so ImGui sees a full click before the text
    // is typed.
    h.move_mouse(item->x0 + 20, item->y0 + 8);
    frame();
    h.mouse_button(ImGuiMouseButton_Left, true);
    frame();
    h.mouse_button(ImGuiMouseButton_Left, false);
    frame();
    h.type_text(text);
    h.run_until_idle(fn);
  }
  std::string last_toast() const {
    // Empty when no toast has been shown.
    return toasts.items().empty() ? "" : toasts.items().back().message;
  }

  Harness h;
  qn_i18n::Catalog catalog = qn_i18n::Catalog::load();
  ui::Toasts toasts;
  qn_platform::FakeClipboard clipboard;
  qn_app::pages::UtilitiesState state;
  qn_test::ZoneGuard zone;
  // Every frame draws the whole page through draw. A test that needs another layout passes its own
  // frame function instead, as the UUID panel test does.
  Harness::FrameFn fn = [this](Gui& g) { draw(g); };
};

TEST_F(UtilitiesPageTest, UrlSectionEncodesDecodesAndCopies) {
  frame();
  type_into_field("qn-url-input", "a b&c");
  EXPECT_EQ(state.url_input, "a b&c");
  click(URL_ENCODE);
  // The space becomes %20 and the ampersand %26; letters stay as they are.
  EXPECT_EQ(state.url_output, "a%20b%26c");
  EXPECT_EQ(field_text("qn-url-output"), "a%20b%26c");
  click(URL_COPY);
  EXPECT_EQ(clipboard.text(), "a%20b%26c");

  // Assigned directly, so the frame inside click draws it before Decode is pressed. "%E4%B8%AD"
  // decodes to HAN, while "+" and the lone "%" are kept as they are.
  state.url_input = "%E4%B8%AD+%";
  click(URL_DECODE);
  EXPECT_EQ(state.url_output, HAN + "+%");
  // A failure goes into the output field, not into a toast.
  state.url_input = "%FF";
  click(URL_DECODE);
  EXPECT_EQ(state.url_output,
            "Operation failed: invalid utf-8 sequence of 1 bytes from index 0");
  EXPECT_EQ(field_text("qn-url-output"), state.url_output);
  EXPECT_TRUE(toasts.items().empty());
  // The user may edit the output; the input stays as it was.
  type_into_field("qn-url-output", "!");
  EXPECT_EQ(state.url_input, "%FF");
}

TEST_F(UtilitiesPageTest, Base64SectionTrimsDecodesStrictlyAndCopiesEvenNothing) {
  ASSERT_TRUE(clipboard.set_text("before"));
  // Copy with an empty output still replaces the clipboard's "before" with the empty text.
  click(B64_COPY);
  EXPECT_EQ(clipboard.text(), "");

  state.base64_input = "abc";
  click(B64_ENCODE);
  EXPECT_EQ(state.base64_output, "YWJj");
  // The spaces and the line break around the text are trimmed before decoding.
  state.base64_input = "  YWJj\n";
  click(B64_DECODE);
  EXPECT_EQ(state.base64_output, "abc");
  EXPECT_EQ(field_text("qn-base64-output"), "abc");
  // Wrapped output, as base64 writes it, decodes across its line breaks.
  state.base64_input = "YWJj\r\nYWJj\n";
  click(B64_DECODE);
  EXPECT_EQ(state.base64_output, "abcabc");
  struct Case {
    const char* input;
    const char* output;
  };
  // Each error names the first fault. "YWJ" is three symbols without padding. Offset 2 holds byte
  // 194, the first byte of the no-break space. "/w==" decodes to the single byte 0xFF, which is
  // not UTF-8 text.
  const Case failures[] = {
      {"YWJ", "Operation failed: Invalid padding"},
      {"YW\xC2\xA0Jj", "Operation failed: Invalid symbol 194, offset 2."}, // no-break space
      {"====", "Operation failed: Invalid symbol 61, offset 0."},
      {"Y", "Operation failed: Invalid input length: 1"},
      {"/w==", "Operation failed: invalid utf-8 sequence of 1 bytes from index 0"},
  };
  for (const Case& c : failures) {
    SCOPED_TRACE(c.input);
    state.base64_input = c.input;
    // Each case overwrites the same output field, so each expectation sees only its own failure.
    click(B64_DECODE);
    EXPECT_EQ(state.base64_output, c.output);
  }
  EXPECT_TRUE(toasts.items().empty());
  // The URL section is untouched by all this.
  EXPECT_EQ(state.url_output, "");
}

TEST_F(UtilitiesPageTest, CopyFailuresAreNotReported) {
  // From here on every clipboard write fails as occupied; the clicks must still succeed and leave
  // no toast.
  clipboard.fail_with(
      qn_platform::ClipboardFailure{qn_platform::ClipboardFailureKind::Occupied, ""});
  state.url_output = "x";
  // A non-empty list, so the Copy all button is drawn and can be clicked.
  state.uuids = {"u"};
  click(URL_COPY);
  click(B64_COPY);
  click(COPY_ALL);
  EXPECT_TRUE(toasts.items().empty());
}

TEST_F(UtilitiesPageTest, TimestampsUseTheZoneOfTheSystem) {
  struct Case {
    const char* tz;
    const char* input;
    const char* output; // empty: the toast below, the output kept
    const char* toast;
  };
  // TZ strings are POSIX, where the sign is reversed: "<+08>-8" is eight hours east of UTC.
  // 253402300799000 ms is 9999-12-31T23:59:59Z; five hours west it stays in 9999, but one or eight
  // hours east it falls in the year 10000 and fails. "-62167219201" is one second before
  // 0000-01-01T00:00:00Z. "<+0100>-1:00:30" is an offset of 3630 seconds, whose seconds part
  // cannot be formatted.
  const Case cases[] = {
      {"UTC0", "0", "Local time: 1970-01-01T00:00:00Z\nUTC time: 1970-01-01T00:00:00Z", ""},
      {"<+08>-8", "0",
       "Local time: 1970-01-01T08:00:00+08:00\nUTC time: 1970-01-01T00:00:00Z", ""},
      {"<-05>5", "0",
       "Local time: 1969-12-31T19:00:00-05:00\nUTC time: 1970-01-01T00:00:00Z", ""},
      // The last second of the year 9999, in milliseconds.
      {"<-05>5", "253402300799000",
       "Local time: 9999-12-31T18:59:59-05:00\nUTC time: 9999-12-31T23:59:59Z", ""},
      {"<+01>-1", "253402300799000", "", "Operation failed: timestamp was not in range"},
      {"<+08>-8", "253402300799000", "", "Operation failed: timestamp was not in range"},
      {"UTC0", "1700000000000",
       "Local time: 2023-11-14T22:13:20Z\nUTC time: 2023-11-14T22:13:20Z", ""},
      {"UTC0", "abc", "", "Operation failed: invalid digit found in string"},
      {"UTC0", " \t", "", "Operation failed: cannot parse integer from empty string"},
      {"UTC0", "-62167219201", "",
       "Operation failed: The year component cannot be formatted into the requested format."},
      {"<+0100>-1:00:30", "0", "",
       "Operation failed: The offset_second component cannot be formatted into the requested "
       "format."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.tz) + " " + c.input);
    zone.set(c.tz);
    // Cleared for each case, so the size check below counts only this case's toast.
    toasts = {};
    // A marker that a failed conversion must leave in place.
    state.timestamp_output = "kept";
    state.timestamp_input = c.input;
    click(CONVERT);
    // An empty expected output marks a case that must fail.
    if (*c.output != '\0') {
      EXPECT_EQ(state.timestamp_output, c.output);
      EXPECT_EQ(field_text("qn-timestamp-output"), c.output);
      EXPECT_TRUE(toasts.items().empty());
    } else {
      EXPECT_EQ(state.timestamp_output, "kept");
      ASSERT_EQ(toasts.items().size(), 1u);
      EXPECT_EQ(toasts.items()[0].kind, ui::ToastKind::Error);
      EXPECT_EQ(last_toast(), c.toast);
    }
  }
}

TEST_F(UtilitiesPageTest, ATypedTimestampConverts) {
  zone.set("UTC0");
  frame();
  type_into_field("qn-timestamp-input", "1700000000");
  h.press_key(GLFW_KEY_ENTER); // a line break is white space like any other
  h.run_until_idle(fn);
  // The key press adds "\n" to the field, yet the conversion below still reads 1700000000 as
  // seconds.
  EXPECT_EQ(state.timestamp_input, "1700000000\n");
  click(CONVERT);
  EXPECT_EQ(state.timestamp_output,
            "Local time: 2023-11-14T22:13:20Z\nUTC time: 2023-11-14T22:13:20Z");
}

TEST_F(UtilitiesPageTest, TheOffsetIsTheOneInEffectNow) {
  // Central European time with summer time from the last Sunday of March to the last Sunday of
  // October: an offset of 3600 in winter and 7200 in summer.
  zone.set("CET-1CEST,M3.5.0,M10.5.0/3");
  const std::time_t now = std::time(nullptr);
  const std::int64_t offset_now = utilities::local_offset_at(now);
  // Half a year away the other offset usually holds; the page must still use today's.
  const std::int64_t instant = now + 182 * 86'400;
  state.timestamp_input = std::to_string(instant);
  click(CONVERT);
  // The expected suffix follows the offset at now, not at instant. If the page used the instant's
  // offset, the suffix would differ whenever the two dates fall in different seasons.
  const std::string suffix = offset_now == 3600 ? "+01:00" : "+02:00";
  const std::string first_line =
      state.timestamp_output.substr(0, state.timestamp_output.find('\n'));
  EXPECT_TRUE(first_line.ends_with(suffix)) << first_line;
}

TEST_F(UtilitiesPageTest, NowFillsTheFieldAndLeavesTheOutput) {
  state.timestamp_output = "kept";
  // The precise clock on both sides: time() reads a coarse clock that may lag behind it.
  auto seconds_now = [] {
    return std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  };
  const std::time_t before = seconds_now();
  click(NOW);
  const std::time_t after = seconds_now();
  // The field holds a seconds count as text, which must lie between the two clock readings taken
  // around the click.
  const long long shown = std::stoll(state.timestamp_input);
  EXPECT_GE(shown, before);
  EXPECT_LE(shown, after);
  EXPECT_EQ(state.timestamp_output, "kept");
}

TEST_F(UtilitiesPageTest, GenerateReplacesTheListOfFiveAndCopyAllJoinsThem) {
  frame();
  EXPECT_FALSE(h.find(COPY_ALL)); // no list, no count, no Copy all
  click(GENERATE);
  ASSERT_EQ(state.uuids.size(), 5u);
  // A copy of the first list, compared after the second Generate.
  const auto first = state.uuids;
  const std::string drawn = h.drawn_text();
  // The drawn text holds the count line and each UUID.
  EXPECT_NE(drawn.find("5 UUIDs"), std::string::npos);
  for (const std::string& uuid : first) {
    EXPECT_NE(drawn.find(uuid), std::string::npos) << uuid;
  }
  click(GENERATE);
  ASSERT_EQ(state.uuids.size(), 5u);
  // A second Generate replaces the list rather than adding to it: there are still five, and they
  // differ from the first.
  EXPECT_NE(state.uuids, first);
  click(COPY_ALL);
  const auto& u = state.uuids;
  // Joined with single line feeds, with none after the last.
  EXPECT_EQ(clipboard.text(), u[0] + "\n" + u[1] + "\n" + u[2] + "\n" + u[3] + "\n" + u[4]);
}

TEST_F(UtilitiesPageTest, ARandomSourceThatFailsKeepsTheListAndSaysWhy) {
  // A random source that always fails with ENOSYS. It is passed to uuid_panel, drawn alone in a
  // 200-pixel window, and h.click gets this panel's frame function instead of fn.
  auto failing = [](std::span<std::uint8_t>) -> std::expected<void, std::error_code> {
    return std::unexpected(std::error_code(ENOSYS, std::system_category()));
  };
  state.uuids = {"kept"};
  Harness::FrameFn panel = [&](Gui& g) {
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(PAGE_WIDTH, 200));
    ImGui::Begin("panel", nullptr, ImGuiWindowFlags_NoDecoration);
    utilities::uuid_panel(g, state, catalog, toasts, clipboard, failing);
    ImGui::End();
  };
  h.frame(panel);
  ASSERT_TRUE(h.click(GENERATE, panel));
  EXPECT_EQ(state.uuids, std::vector<std::string>{"kept"});
  ASSERT_EQ(toasts.items().size(), 1u);
  EXPECT_EQ(toasts.items()[0].kind, ui::ToastKind::Error);
  // The toast is "Operation failed: " followed by the system's message for the error code.
  EXPECT_EQ(last_toast(),
            "Operation failed: " + std::error_code(ENOSYS, std::system_category()).message());
}

TEST_F(UtilitiesPageTest, SectionsStackInTheirOrderWithHintsOnEmptyFields) {
  frame();
  const char* fields[] = {"qn-url-input", "qn-url-output", "qn-base64-input",
                          "qn-base64-output", "qn-timestamp-output"};
  // y is the bottom of the previous field, and each next field must start below it, which fixes
  // the top-to-bottom order of the list.
  float y = 0;
  for (const char* name : fields) {
    SCOPED_TRACE(name);
    auto item = field(name);
    ASSERT_TRUE(item);
    EXPECT_GT(item->y0, y);
    y = item->y1;
    // As wide as the page (its content region).
    EXPECT_GT(item->x1 - item->x0, PAGE_WIDTH - 40);
  }
  // Each button row sits between its input and output fields.
  EXPECT_GT(h.find(URL_ENCODE)->y0, field("qn-url-input")->y1);
  EXPECT_LT(h.find(URL_COPY)->y1, field("qn-url-output")->y0);
  EXPECT_GT(h.find(B64_DECODE)->y0, field("qn-base64-input")->y1);
  EXPECT_LT(h.find(B64_DECODE)->y1, field("qn-base64-output")->y0);
  auto stamp = field("qn-timestamp-input");
  ASSERT_TRUE(stamp);
  // The timestamp input has its own fixed width, within a pixel. The Convert button shares its row
  // within 4 pixels, with Now to its right.
  EXPECT_NEAR(stamp->x1 - stamp->x0, utilities::TIMESTAMP_FIELD_WIDTH, 1.0f);
  EXPECT_NEAR(h.find(CONVERT)->y0, stamp->y0, 4.0f);
  EXPECT_GT(h.find(NOW)->x0, h.find(CONVERT)->x1);
  EXPECT_LT(stamp->y1, field("qn-timestamp-output")->y0);
  EXPECT_GT(h.find(GENERATE)->y0, field("qn-timestamp-output")->y1);

  // An empty field shows its hint as its text.
  EXPECT_EQ(field_text("qn-url-input"), "Text to encode or decode");
  EXPECT_EQ(field_text("qn-base64-input"), "Text or Base64 string");
  EXPECT_EQ(field_text("qn-timestamp-input"), "Unix timestamp (s or ms)");
  const std::string drawn = h.drawn_text();
  for (const char* text : {"Encoding Tools", "URL encode / decode", "Base64 encode / decode",
                           "Timestamp conversion", "UUID generator"}) {
    EXPECT_NE(drawn.find(text), std::string::npos) << text;
  }
  // A hint is never part of the text.
  state.url_input = "x";
  // With text set, the field shows the text alone, and the state holds "x" with no hint in it.
  frame();
  EXPECT_EQ(field_text("qn-url-input"), "x");
  EXPECT_EQ(state.url_input, "x");
}

TEST_F(UtilitiesPageTest, AResultDropsTheEditHistoryOfItsField) {
  // Two results of one length whose difference a sampling fingerprint of a long text misses:
  // the field must still take the new one as a new text.
  const std::string a(50'000, 'a');
  // "%0A" decodes to one line feed, so the output is 50,000 + 1 + 50,000 = 100,001 bytes.
  state.url_input = a + "%0A" + a;
  click(URL_DECODE);
  ASSERT_EQ(state.url_output.size(), 100'001u);
  // Typing "x" and deleting it gives the output field an edit history while leaving its text as
  // decoded.
  type_into_field("qn-url-output", "x");
  h.press_key(GLFW_KEY_BACKSPACE);
  h.run_until_idle(fn);
  ASSERT_EQ(state.url_output, a + "\n" + a);
  const std::string shorter(30'000, 'a');
  const std::string longer(70'000, 'a');
  // 30,000 + 1 + 70,000 = 100,001 bytes again: the same length as the first result, with the line
  // feed in another place.
  state.url_input = shorter + "%0A" + longer;
  click(URL_DECODE);
  const std::string decoded = state.url_output;
  ASSERT_EQ(decoded, shorter + "\n" + longer);
  // Undo has nothing of the old text to put back.
  type_into_field("qn-url-output", "");
  h.press_key(GLFW_KEY_Z, qn_app::gui::Modifiers{false, true, false, false});
  h.run_until_idle(fn);
  // EXPECT_TRUE on == keeps gtest from printing both 100,001-byte texts on failure.
  EXPECT_TRUE(state.url_output == decoded);
}

TEST_F(UtilitiesPageTest, LargeFieldsEncodeAndDecodeWithoutLoss) {
  std::string big;
  // Grows in 8-byte units (HAN's 3 bytes, then " a&b/") until it reaches 4 MiB. Since 4,194,304 is
  // a multiple of 8, it ends at exactly that size.
  while (big.size() < (4u << 20)) {
    big += HAN + " a&b/";
  }
  state.url_input = big;
  state.base64_input = big;
  click(URL_ENCODE);
  click(B64_ENCODE);
  frame();
  // Each unit encodes to 20 characters: 9 for HAN, 3 each for the space, "&" and "/", and 1 each
  // for "a" and "b".
  EXPECT_EQ(state.url_output.size(), big.size() / 8 * 20);
  // The output fields show the start of the new texts.
  EXPECT_EQ(field_text("qn-url-output").substr(0, 20), "%E4%B8%AD%20a%26b%2F");
  // "5LitIGEm" is the Base64 of the first six bytes, which are HAN and " a&".
  EXPECT_EQ(field_text("qn-base64-output").substr(0, 8), "5LitIGEm");
  state.url_input = state.url_output;
  state.base64_input = state.base64_output;
  click(URL_DECODE);
  click(B64_DECODE);
  // The round trips must give back every byte; == again keeps the megabyte texts out of any
  // failure message.
  EXPECT_TRUE(state.url_output == big);
  EXPECT_TRUE(state.base64_output == big);
  // Megabytes of digits in the timestamp field: the integer text, the field kept.
  state.timestamp_input.assign(4u << 20, '7');
  click(CONVERT);
  EXPECT_EQ(last_toast(), "Operation failed: number too large to fit in target type");
  EXPECT_EQ(state.timestamp_input.size(), 4u << 20);
  frame();
  // "中" is not in the framework's fonts: it shows as the replacement mark.
  EXPECT_EQ(field_text("qn-url-output").substr(0, 11), "\uFFFD a&b/\uFFFD");
}

} // namespace
