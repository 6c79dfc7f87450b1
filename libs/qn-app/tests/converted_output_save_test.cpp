// Saving a converted output (a JSON5 text's JSON, a conversion): exported under a name and type
// of its own while the tab goes on editing its source, the input's own changes saved first, an
// output written over its own source, and a failed job that leaves nothing to export.

#include "file_actions_fixture.hpp"

#include <functional>
#include <gmock/gmock.h>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using qn_app::App;
using qn_app::ToolKind;
using qn_app::gui::Gui;
using qn_app::ui::ToastKind;
using testing::ElementsAre;

std::function<void(App&)> convert_with(std::string id, std::string direction = {}) {
  return [id, direction](App& a) {
    a.tabs.active_tab()->select_converter(id);
    if (!direction.empty()) {
      a.tabs.active_tab()->options.set("direction", direction);
    }
    a.start_convert();
  };
}

// A JSON5 text's JSON and a conversion are other documents than the input: Save (of an
// unchanged input) and Save As export them, offering the source's name with the output's
// extension and type, in the source's folder; the tab goes on editing its source. Format keeps
// writing over the source.
TEST_F(FileActions, AConvertedOutputIsExportedUnderItsOwnNameAndType) {
  const std::string json5 = "// settings\n{name: 'app', /* port */ port: 8080,}\n";
  const std::string data = "[{\"id\": 1, \"name\": \"a\"}]";
  const struct {
    const char* name;
    std::string source; // a file name under files(), or empty for a tab without a file
    std::string text;
    std::string title; // of a tab without a file
    std::function<void(App&)> start;
    bool save_as;
    std::string offered;
    std::string filter; // the first filter; "All files" follows
  } cases[] = {
      {"JSON5, Save", "app.config.json5", json5, "", [](App& a) { a.start_json5(); }, false,
       "app.config.json", "JSON | *.json"},
      {"JSON5 of a source named like its JSON", "tsconfig.json", json5, "",
       [](App& a) { a.start_json5(); }, false, "tsconfig.converted.json", "JSON | *.json"},
      {"TypeScript, Save", "data.json", data, "", convert_with("typescript"), false, "data.ts",
       "TypeScript | *.ts"},
      {"YAML, Save As", "data.json", data, "", convert_with("yaml"), true, "data.yaml",
       "YAML | *.yaml"},
      {"table (JSON of its own)", "data.json", data, "", convert_with("table"), false,
       "data.table.json", "JSON | *.json"},
      {"query string", "data.json", "{\"a\": 1}", "", convert_with("url-query"), false, "data.txt",
       "Text | *.txt"},
      {"JSON Schema", "data.json", data, "", convert_with("json-schema"), false, "data.schema.json",
       "JSON Schema | *.json"},
      {"CSV read back into JSON", "people.csv", "id,name\n1,a\n", "",
       convert_with("csv", "text-to-json"), false, "people.json", "JSON | *.json"},
      {"an alias that reads XML", "feed.xml", "<a><b>1</b></a>", "", convert_with("xml-to-json"),
       false, "feed.json", "JSON | *.json"},
      {"no file: the title", "", data, " JSON Convert ", convert_with("go"), true,
       "JSON Convert.go", "Go | *.go"},
      {"no file, a title with an extension", "", "<a><b>1</b></a>", "data.xml",
       convert_with("xml-to-json"), true, "data.json", "JSON | *.json"},
      {"no file, blank title", "", data, " ", convert_with("java"), true, "result.java",
       "Java | *.java"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    app->tabs.tabs.clear();
    app->tabs.active.reset();
    app->settings.recent_files.clear();
    app->toasts = {};
    const fs::path source = files() / (c.source.empty() ? "unused" : c.source);
    if (c.source.empty()) {
      app->new_parse_tab();
      tab(0).title = c.title;
      tab(0).set_content(c.text, h.now());
    } else {
      write(source, c.text);
      open(source);
    }
    const std::vector<std::string> recent = app->settings.recent_files;
    const std::string title = tab(0).title;
    const bool modified = tab(0).modified;
    run_job_to_end(c.start);
    ASSERT_TRUE(tab(0).saves_new_document());
    const std::string output(tab(0).output.view());

    const fs::path target = files() / "out" / c.offered;
    fs::create_directories(target.parent_path());
    fs::remove(target);
    fs::remove(env.root() / "zenity-args.txt");
    dialog_answers(target);
    run([&](App& a, Gui& g) { c.save_as ? a.save_document_as(g) : a.save_document(g); });

    // In the source's folder; a tab without a file leaves the folder to the system.
    const std::string start = c.source.empty() ? c.offered : (files() / c.offered).string();
    EXPECT_THAT(dialog_arguments(),
                ElementsAre("--file-selection", "--save", "--confirm-overwrite",
                            "--title=Save JSON file", "--filename=" + start,
                            "--file-filter=" + c.filter, "--file-filter=All files | *"));
    EXPECT_EQ(read(target), output);
    if (!c.source.empty()) {
      EXPECT_EQ(read(source), c.text);
      EXPECT_EQ(tab(0).path, source);
    } else {
      EXPECT_FALSE(tab(0).path.has_value());
    }
    EXPECT_EQ(tab(0).title, title);
    EXPECT_EQ(tab(0).modified, modified);
    EXPECT_TRUE(tab(0).input.view() == c.text);
    EXPECT_EQ(app->settings.recent_files, recent);
    EXPECT_THAT(toasts(),
                ElementsAre(std::pair{ToastKind::Success, "Saved to " + target.string()}));

    if (!c.source.empty()) {
      // An edit makes the output stale: Save writes the edited input to the source, no dialog.
      tab(0).input.edit() += " ";
      tab(0).mark_edited(h.now());
      fs::remove(env.root() / "zenity-args.txt");
      run([](App& a, Gui& g) { a.save_document(g); });
      EXPECT_TRUE(dialog_arguments().empty());
      EXPECT_EQ(read(source), c.text + " ");
      EXPECT_FALSE(tab(0).modified);
    }
  }

  // Format gives the same document anew: Save writes it over the source, as before.
  app->tabs.tabs.clear();
  app->tabs.active.reset();
  const fs::path source = files() / "plain.json";
  write(source, "{\"a\":1}");
  open(source);
  run_job_to_end([](App& a) { a.start_format(); });
  fs::remove(env.root() / "zenity-args.txt");
  run([](App& a, Gui& g) { a.save_document(g); });
  EXPECT_TRUE(dialog_arguments().empty());
  EXPECT_EQ(read(source), "{\n  \"a\": 1\n}");
}

// The input edited after its conversion (the output still current): Save writes the input to
// the tab's file, or asks for one under the tab's own name when it has none; Save As exports
// the output all the same.
TEST_F(FileActions, AnEditedInputIsSavedWhileItsConversionIsCurrent) {
  const std::string edited = "{name: 'app', port: 8081}";
  const struct {
    const char* name;
    bool with_file;
    bool save_as;
    std::string offered; // by the dialog; empty when none is shown
    std::string written; // to the file written
  } cases[] = {
      {"Save, a tab with a file", true, false, "", edited},
      {"Save, a tab without one", false, false, "site.json", edited},
      {"Save As", true, true, "site.json", "{\n  \"name\": \"app\",\n  \"port\": 8081\n}"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    app->tabs.tabs.clear();
    app->tabs.active.reset();
    const fs::path source = files() / "site.json5";
    write(source, "{name: 'app'}");
    if (c.with_file) {
      open(source);
    } else {
      app->open_tool(ToolKind::Json5);
      tab(0).title = "site";
    }
    // Typed, as the editor does it, and then converted: the tab shows "•" and a current output.
    tab(0).input.edit() = edited;
    tab(0).mark_edited(h.now());
    run_job_to_end([](App& a) { a.start_json5(); });
    ASSERT_TRUE(tab(0).saves_new_document());
    ASSERT_TRUE(tab(0).modified);

    const fs::path chosen = files() / "out" / "site.json";
    fs::create_directories(chosen.parent_path());
    fs::remove(chosen);
    fs::remove(env.root() / "zenity-args.txt");
    dialog_answers(c.with_file && !c.save_as ? fs::path() : chosen);
    run([&](App& a, Gui& g) { c.save_as ? a.save_document_as(g) : a.save_document(g); });
    const fs::path written = c.offered.empty() ? source : chosen;
    EXPECT_EQ(read(written), c.written);
    if (c.offered.empty()) {
      EXPECT_TRUE(dialog_arguments().empty());
    } else {
      const std::string start = c.with_file ? (files() / c.offered).string() : c.offered;
      EXPECT_THAT(dialog_arguments(), testing::Contains("--filename=" + start));
    }
    // The input went to a file of the tab's own: the tab follows it, unmarked; an export leaves
    // the tab as it was.
    EXPECT_EQ(tab(0).modified, c.save_as);
    EXPECT_EQ(tab(0).path,
              c.save_as || c.with_file ? std::optional(source) : std::optional(chosen));
    EXPECT_TRUE(tab(0).saves_new_document());
  }
}

// An output exported over the tab's own file (the same file, also through another name for
// it) leaves the tab modified: the file no longer holds its text. The next Save writes the
// input back, byte for byte.
TEST_F(FileActions, AnOutputWrittenOverItsOwnSourceLeavesTheTabModified) {
  const std::string json5 = "// keep me\n{a: 1}\n";
  const fs::path source = files() / "cfg.json5";
  fs::create_directories(files() / "elsewhere");
  fs::create_symlink(source, files() / "elsewhere/link.json5");
  const struct {
    const char* name;
    fs::path chosen;
    bool over_source;
  } cases[] = {
      {"the source's own path", source, true},
      {"a link to the source", files() / "elsewhere/link.json5", true},
      {"another file", files() / "cfg.json", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    app->tabs.tabs.clear();
    app->tabs.active.reset();
    write(source, json5);
    open(source);
    run_job_to_end([](App& a) { a.start_json5(); });
    ASSERT_FALSE(tab(0).modified);
    dialog_answers(c.chosen);
    run([](App& a, Gui& g) { a.save_document(g); });
    EXPECT_EQ(read(c.chosen), "{\n  \"a\": 1\n}");
    EXPECT_EQ(tab(0).modified, c.over_source);
    EXPECT_EQ(tab(0).path, source);

    // Save again: the input back over the source when it was overwritten, else another export.
    const fs::path other = files() / "other.json";
    dialog_answers(other);
    fs::remove(env.root() / "zenity-args.txt");
    run([](App& a, Gui& g) { a.save_document(g); });
    EXPECT_EQ(read(source), json5);
    EXPECT_EQ(dialog_arguments().empty(), c.over_source);
    EXPECT_FALSE(tab(0).modified);
    fs::remove(other);
  }
}

// A failed job leaves the output of an earlier one in view, but it is no longer the tab's
// result: Save and Save As deal with the input, offering its own name.
TEST_F(FileActions, AFailedConversionLeavesNoOutputToExport) {
  const fs::path source = files() / "a.b.json";
  write(source, "[{\"a\": 1}]");
  open(source);
  run_job_to_end(convert_with("table"));
  ASSERT_TRUE(tab(0).saves_new_document());
  // An array has no query string.
  run_job_to_end(convert_with("url-query"));
  ASSERT_EQ(tab(0).status.kind, qn_app::TabStatusKind::Failed);
  EXPECT_FALSE(tab(0).output.empty());
  EXPECT_FALSE(tab(0).output_is_current());

  dialog_answers(std::nullopt);
  run([](App& a, Gui& g) { a.save_document_as(g); });
  EXPECT_THAT(dialog_arguments(), testing::Contains("--filename=" + source.string()));
  EXPECT_THAT(dialog_arguments(),
              testing::Contains("--file-filter=JSON | *.json *.json5 *.jsonc *.txt"));
  fs::remove(env.root() / "zenity-args.txt");
  run([](App& a, Gui& g) { a.save_document(g); });
  EXPECT_TRUE(dialog_arguments().empty());
  EXPECT_EQ(read(source), "[{\"a\": 1}]");
}

} // namespace
