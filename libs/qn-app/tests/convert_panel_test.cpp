// The convert panel of the tool page drawn headless: its option editors per converter, their
// ranges and texts, and the one job a press of Convert starts.

#include "app_jobs_test.hpp"
#include "model/converter_options.hpp"
#include "pages/convert_panel.hpp"
#include "tool_page_fixture.hpp"

#include <GLFW/glfw3.h>
#include <gtest/gtest.h>
#include <imgui.h>
#include <string>
#include <vector>

namespace {

using namespace tool_page_testing;

class ConvertPanelTest : public ToolPageTest {
protected:
  // Every test starts on a Convert page over a small JSON input; the first frame draws the YAML
  // converter's defaults, as the tests below rely on.
  ConvertPanelTest() { open(ToolKind::Convert, R"({"a": 1})"); }
  // The labels of the option editors drawn in the last frame.
  std::vector<std::string> editors() {
    // Keeps the editor labels in the order they were drawn and drops every other widget, so a case
    // can compare the whole row. For YAML the row is the direction combo, two number drags and one
    // checkbox.
    std::vector<std::string> out;
    for (const auto& item : h.items()) {
      if (item.label == "##number" || item.label == "##check" || item.label == "##text" ||
          item.label.starts_with("##qn-convert-option-")) {
        out.push_back(item.label);
      }
    }
    return out;
  }
  std::string combo_text(std::string_view id) {
    const auto item = h.find(id);
    // A missing combo gives "(none)", so the check fails on a wrong title instead of dereferencing
    // an empty result.
    return item ? h.text_of(*item) : "(none)";
  }
};

TEST_F(ConvertPanelTest, EachConverterShowsItsOptionEditorsInOrder) {
  const struct {
    std::string id;
    std::string title;
    std::vector<std::string> editors;
  } cases[] = {
      {"yaml", "YAML", {"##qn-convert-option-direction", "##number", "##number", "##check"}},
      {"xml", "XML", {"##qn-convert-option-direction", "##text", "##text", "##text"}},
      {"csv", "CSV", {"##qn-convert-option-direction", "##text", "##check", "##check"}},
      {"json-schema", "JSON Schema", {"##qn-convert-option-draft", "##check"}},
      {"table", "Table", {}},
      {"url-query", "URL query", {"##qn-convert-option-mode", "##check"}},
      // An alias names its converter; an unknown id is shown as it is, with no option row.
      {"json-to-yaml",
       "YAML",
       {"##qn-convert-option-direction", "##number", "##number", "##check"}},
      {"toml", "toml", {}},
      {"a##b", "a##b", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    // Sets the converter and its defaults on the tab directly, without the type combo, so the next
    // frame draws that converter's row.
    tab().converter_id = c.id;
    tab().options = qn_app::converter_options::defaults_for(c.id);
    frame();
    EXPECT_EQ(combo_text("##qn-convert-type"), c.title);
    EXPECT_EQ(editors(), c.editors);
    // Every case, including an unknown id, still offers the Convert button.
    EXPECT_TRUE(h.find(button(ui::Convert, "Convert")));
  }
  // No option labels for an unknown converter.
  EXPECT_EQ(h.drawn_text().find("Direction"), std::string::npos);
}

TEST_F(ConvertPanelTest, AnOptionOfAnotherKindOrMissingShowsItsLabelAlone) {
  // Draws once before the options are changed, so the next frame meets values that are already in
  // place.
  frame(); // the yaml defaults
  tab().options.set("indent", std::string("wide"));
  tab().options.set("direction", 3.0);
  frame();
  // merge_converter_defaults keeps values of the wrong kind; "lineWidth" is put back.
  EXPECT_EQ(editors(), (std::vector<std::string>{"##number", "##check"}));
  const std::string drawn = h.drawn_text();
  for (const char* label : {"Direction", "Indent", "Line width", "Keep comments"}) {
    EXPECT_NE(drawn.find(label), std::string::npos) << label;
  }
  // The wrong-kind value is left in the options, not replaced by a default.
  EXPECT_TRUE(std::holds_alternative<std::string>(*tab().options.find("indent")));
}

TEST_F(ConvertPanelTest, NumberOptionsAreClampedToTheirRange) {
  const struct {
    std::string key;
    double stored;
    double shown;
  } cases[] = {
      {"indent", 99, 32},      {"indent", -3, 0},       {"indent", 4, 4},
      {"lineWidth", 500, 200}, {"lineWidth", 120, 120}, {"indent", std::nan(""), 0},
  };
  for (const auto& c : cases) {
    tab().options.set(c.key, c.stored);
    frame();
    // The value is read back from the options, so clamping writes into the stored options and not
    // only into what is drawn. For example, indent 99 becomes 32 and NaN becomes 0.
    EXPECT_EQ(std::get<double>(*tab().options.find(c.key)), c.shown) << c.key << " " << c.stored;
  }
  // Dragging far to the right stops at the top of the range.
  tab().options.set("indent", 2.0);
  frame();
  const auto drag = h.find("##number");
  ASSERT_TRUE(drag);
  // The mouse hovers over the drag for one frame before the press, so the press lands on that
  // widget.
  h.move_mouse(drag->center_x(), drag->center_y());
  frame();
  h.mouse_button(ImGuiMouseButton_Left, true);
  frame();
  // Each 50-pixel step gets its own frame, so the drag sees the movement, up to 600 pixels to the
  // right.
  for (float dx = 50; dx <= 600; dx += 50) {
    h.move_mouse(drag->center_x() + dx, drag->center_y());
    frame();
  }
  h.mouse_button(ImGuiMouseButton_Left, false);
  frame();
  EXPECT_EQ(std::get<double>(*tab().options.find("indent")), 32);
}

TEST_F(ConvertPanelTest, AChoiceMatchingNoEntryShowsItsTextUntilAnEntryIsChosen) {
  tab().options.set("direction", std::string("sideways"));
  frame();
  EXPECT_EQ(combo_text("##qn-convert-option-direction"), "sideways");
  ASSERT_TRUE(open_combo("##qn-convert-option-direction"));
  ASSERT_TRUE(click("To JSON"));
  // Picking an entry stores its value, not its shown text.
  EXPECT_EQ(std::get<std::string>(*tab().options.find("direction")), "text-to-json");
  // The combo shows the new entry's text only after one more frame.
  frame();
  EXPECT_EQ(combo_text("##qn-convert-option-direction"), "To JSON");
  EXPECT_TRUE(asked.empty()); // editing options converts nothing
}

TEST_F(ConvertPanelTest, ChoosingTheSameConverterKeepsTheOptionsAndAnotherResetsThem) {
  frame();
  tab().options.set("indent", 8.0);
  ASSERT_TRUE(open_combo("##qn-convert-type"));
  ASSERT_TRUE(click("YAML"));
  EXPECT_EQ(tab().converter_id, "yaml");
  // Picking the converter that is already chosen keeps the edited indent of 8.
  EXPECT_EQ(std::get<double>(*tab().options.find("indent")), 8);

  ASSERT_TRUE(open_combo("##qn-convert-type"));
  ASSERT_TRUE(click("CSV"));
  EXPECT_EQ(tab().converter_id, "csv");
  EXPECT_EQ(tab().options, qn_app::converter_options::defaults_for("csv"));
  ASSERT_TRUE(open_combo("##qn-convert-type"));
  ASSERT_TRUE(click("YAML"));
  // Returning to YAML gives its defaults, not the indent of 8 set earlier.
  EXPECT_EQ(tab().options, qn_app::converter_options::defaults_for("yaml"));
  frame();
  EXPECT_EQ(combo_text("##qn-convert-type"), "YAML");
  EXPECT_TRUE(asked.empty());
}

TEST_F(ConvertPanelTest, ATextOptionTakesTypingAndRefusesAMegabytePaste) {
  tab().converter_id = "csv";
  tab().options = qn_app::converter_options::defaults_for("csv");
  frame();
  ASSERT_TRUE(h.type_into("##text", ";", fn));
  // The CSV default delimiter is ",", so typing ";" gives ",;".
  EXPECT_EQ(std::get<std::string>(*tab().options.find("delimiter")), ",;");
  // The clipboard holds 1 << 20 = 1048576 bytes.
  in_context(h, [&] { ImGui::SetClipboardText(std::string(1 << 20, 'x').c_str()); });
  // Ctrl+V, with the same modifier set as the earlier keystrokes.
  h.press_key(GLFW_KEY_V, {false, true, false, false});
  h.run_until_idle(fn);
  EXPECT_EQ(std::get<std::string>(*tab().options.find("delimiter")), ",;");
  in_context(h, [&] { ImGui::SetClipboardText("|"); });
  h.press_key(GLFW_KEY_V, {false, true, false, false});
  h.run_until_idle(fn);
  // A short paste is appended as usual after the refused one.
  EXPECT_EQ(std::get<std::string>(*tab().options.find("delimiter")), ",;|");
}

TEST_F(ConvertPanelTest, ALongStoredTextIsShownCutAndKeptWhole) {
  tab().converter_id = "csv";
  tab().options = qn_app::converter_options::defaults_for("csv");
  // 1023 ASCII bytes, then a three-byte UTF-8 character and "b": 1027 bytes in all.
  const std::string long_text = std::string(1023, 'a') + "中b";
  tab().options.set("delimiter", long_text);
  frame();
  // A second frame would store the shortened text if the drawn copy were written back.
  frame();
  EXPECT_EQ(std::get<std::string>(*tab().options.find("delimiter")), long_text);
}

TEST(ConvertStart, PressingConvertStartsExactlyOneJobAfterTheRows) {
  // A job system with one worker thread.
  AppDriver d(qn_app::jobs::JobSystem(1));
  d.app.i18n.locale = qn_i18n::Locale::EnUs;
  const auto id =
      d.app.tabs.new_tab(ToolKind::Convert, "Convert", qn_app::IndentStyle::TwoSpaces, false);
  d.tab(id).set_content(R"({"name": "Ada", "tags": [1, 2]})", d.now());
  // Jobs started: the times the tab went into Processing. The page runs through the
  // application's own dispatch, which carries out what the page asked for.
  int starts = 0;
  bool processing = false;
  // Each frame polls finished jobs first and then draws the page, as the application does.
  auto fn = [&](Gui& g) {
    d.app.poll_jobs(g);
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(1000, 600));
    ImGui::Begin("page", nullptr, ImGuiWindowFlags_NoDecoration);
    d.app.central_page(g);
    ImGui::End();
    const bool now_processing = d.tab(id).status.kind == qn_app::TabStatusKind::Processing;
    // Counts only the frames where the tab changes into Processing, so a job that stays in
    // Processing over several frames counts once.
    starts += now_processing && !processing ? 1 : 0;
    processing = now_processing;
  };
  d.harness.frame(fn);
  ASSERT_TRUE(d.harness.click(button(ui::Convert, "Convert"), fn));
  EXPECT_EQ(starts, 1);
  EXPECT_EQ(d.tab(id).status.kind, qn_app::TabStatusKind::Processing);
  // Runs frames until the job reports Done; the assertion fails if that never happens.
  ASSERT_TRUE(d.pump_until([&] { return d.tab(id).status.kind == qn_app::TabStatusKind::Done; }));
  d.harness.frame(fn);
  // The default YAML options write the array items indented by two spaces under their key.
  EXPECT_EQ(d.tab(id).output, "name: Ada\ntags:\n  - 1\n  - 2\n");
  // Running the job and drawing the result did not start a second job.
  EXPECT_EQ(starts, 1);
}

} // namespace
