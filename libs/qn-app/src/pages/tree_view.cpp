#include "pages/tree_view.hpp"

#include "theme/theme.hpp"
#include "ui/editor_paint.hpp"
#include "ui/icons.hpp"
#include "ui/display_text.hpp"
#include "ui/fit_text.hpp"
#include "ui/json_preview.hpp"

#include <algorithm>
#include <charconv>
#include <fmt/format.h>
#include <imgui.h>
#include <imgui_internal.h>
#include <limits>
#include <new>
#include <qn_json/writer.hpp>
#include <utility>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace qn_app::pages {

namespace {

using qn_json::JsonValue;

bool identifier_char(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// Whether every byte is an ASCII letter, digit or "_"; sixteen at a time, since names of
// megabytes are checked for every path that goes under them.
bool all_identifier_chars(std::string_view s) {
  std::size_t i = 0;
#ifdef __SSE2__
  auto in = [](__m128i v, char lo, char hi) {
    return _mm_and_si128(_mm_cmpgt_epi8(v, _mm_set1_epi8(static_cast<char>(lo - 1))),
                         _mm_cmpgt_epi8(_mm_set1_epi8(static_cast<char>(hi + 1)), v));
  };
  for (; i + 16 <= s.size(); i += 16) {
    // Bytes from 0x80 compare as negative: in no range.
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s.data() + i));
    const __m128i ok = _mm_or_si128(
        _mm_or_si128(in(v, 'a', 'z'), in(v, 'A', 'Z')),
        _mm_or_si128(in(v, '0', '9'), _mm_cmpeq_epi8(v, _mm_set1_epi8('_'))));
    if (_mm_movemask_epi8(ok) != 0xFFFF) {
      return false;
    }
  }
#endif
  for (; i < s.size(); ++i) {
    if (!identifier_char(static_cast<unsigned char>(s[i]))) {
      return false;
    }
  }
  return true;
}

bool is_identifier(std::string_view name) {
  return !name.empty() && !(name[0] >= '0' && name[0] <= '9') && all_identifier_chars(name);
}

void append_member_segment(std::string& path, std::string_view name) {
  if (is_identifier(name)) {
    path += '.';
    path += name;
  } else {
    path += '[';
    qn_json::append_quoted(path, name);
    path += ']';
  }
}

// "[index]", written without a format string: Expand all writes millions of them.
void append_index_segment(std::string& path, std::size_t index) {
  char digits[24];
  char* end = std::to_chars(digits, digits + sizeof(digits), index).ptr;
  path += '[';
  path.append(digits, end);
  path += ']';
}

bool is_container(const JsonValue& v) {
  return v.is_array() || v.is_object();
}

std::size_t child_count(const JsonValue& v) {
  if (v.is_array()) {
    return v.as_array().size();
  }
  return v.is_object() ? v.as_object().size() : 0;
}

// Writes rows from `first` on under the row and text limits, reusing the strings of rows
// already there (a rebuild then allocates little); `finish` drops what is left over. Walks
// with an explicit stack: nothing recursive runs over outside input.
class Flattener {
public:
  Flattener(std::vector<TreeRow>& rows, const PathSet& expanded, std::size_t first)
      : rows_(rows), expanded_(expanded), size_(first) {
    for (std::size_t i = 0; i < first; ++i) {
      text_bytes_ += rows_[i].path.size() + rows_[i].label.size();
    }
  }

  bool full() const { return size_ >= TREE_ROW_LIMIT || text_bytes_ >= TREE_ROW_TEXT_BUDGET; }
  void finish() { rows_.resize(size_); }

  // The next row to write, its path and label still to be filled in.
  TreeRow& next_row() {
    if (size_ == rows_.size()) {
      rows_.emplace_back();
    }
    return rows_[size_];
  }

  // Completes the next row for the value; true when its children follow (an open container).
  bool add(const JsonValue& value, std::uint64_t depth) {
    TreeRow& row = rows_[size_++];
    row.is_container = is_container(value);
    row.expanded = row.is_container && expanded_.contains(row.path);
    row.summary = tree_summary(value);
    row.depth = depth;
    text_bytes_ += row.path.size() + row.label.size();
    return row.expanded;
  }

  // Each child's path is written once, straight into its row; an open container's children
  // read the parent's path from its row.
  void children(const JsonValue& root, const std::string& root_path, std::uint64_t depth) {
    struct Frame {
      const JsonValue* container;
      std::size_t index;
      std::optional<std::size_t> row; // the container's row; none for the starting value
      std::uint64_t depth;
    };
    std::vector<Frame> frames;
    if (is_container(root)) {
      frames.push_back({&root, 0, std::nullopt, depth});
    }
    while (!frames.empty() && !full()) {
      Frame& top = frames.back();
      if (top.index == child_count(*top.container)) {
        frames.pop_back();
        continue;
      }
      const std::size_t i = top.index++;
      TreeRow& row = next_row();
      // The parent's row comes before this one: `row` may not be it.
      row.path.assign(top.row ? rows_[*top.row].path : root_path);
      const JsonValue* child;
      if (top.container->is_array()) {
        append_index_segment(row.path, i);
        row.label.clear();
        append_index_segment(row.label, i);
        child = &top.container->as_array()[i];
      } else {
        const qn_json::JsonMember& m = top.container->as_object().at(i);
        append_member_segment(row.path, m.key());
        row.label.assign(m.key());
        child = &m.value;
      }
      const std::uint64_t child_depth = top.depth;
      // `top` may dangle once a frame is pushed.
      if (add(*child, child_depth)) {
        frames.push_back({child, 0, size_ - 1, child_depth + 1});
      }
    }
  }

private:
  std::vector<TreeRow>& rows_;
  const PathSet& expanded_;
  std::size_t size_;
  std::size_t text_bytes_ = 0;
};

float row_height(gui::Gui& gui) {
  return editor::style_font(gui, theme::TextStyle::Body)->FontSize + 4.0f +
         ImGui::GetStyle().ItemSpacing.y;
}

} // namespace

std::string tree_member_path(std::string_view parent, std::string_view name) {
  std::string path(parent);
  append_member_segment(path, name);
  return path;
}

std::string tree_summary(const JsonValue& value) {
  if (value.is_array()) {
    return fmt::format("[{}]", value.as_array().size());
  }
  if (value.is_object()) {
    return fmt::format("{{{}}}", value.as_object().size());
  }
  return ui::json_preview(value, TREE_SUMMARY_CHARS);
}

void TreeViewState::push_children(std::vector<TreeRow>& rows, const PathSet& expanded,
                                  const JsonValue& value, const std::string& parent_path,
                                  std::uint64_t depth) {
  Flattener flat(rows, expanded, rows.size());
  flat.children(value, parent_path, depth);
  flat.finish();
}

void TreeViewState::push_row(std::vector<TreeRow>& rows, const PathSet& expanded,
                             const JsonValue& value, std::string path, std::string label,
                             std::uint64_t depth) {
  Flattener flat(rows, expanded, rows.size());
  if (flat.full()) {
    return;
  }
  TreeRow& row = flat.next_row();
  row.path = std::move(path);
  row.label = std::move(label);
  if (flat.add(value, depth)) {
    // A copy: the rows may move while the children are added.
    const std::string parent = rows.back().path;
    flat.children(value, parent, depth + 1);
  }
  flat.finish();
}

ExpandAllJob::ExpandAllJob(const JsonValue& root, std::string root_path)
    : root_(&root), current_(std::move(root_path)) {
  if (is_container(root)) {
    bytes_ = current_.size() + TREE_EXPANDED_ENTRY_COST;
    paths_.append(current_);
    frames_.push_back({&root, 0, current_.size()});
  }
}

bool ExpandAllJob::step(std::size_t max_values) {
  if (frames_.empty()) {
    placed_ = placed_ || paths_.finish_appending_within(max_values);
    return placed_;
  }
  // Depth first in document order, each container's path built on its parent's in one string.
  for (std::size_t walked = 0; walked < max_values && !frames_.empty(); ++walked) {
    if (bytes_ >= TREE_EXPANDED_TEXT_BUDGET) {
      frames_.clear();
      break;
    }
    Frame& top = frames_.back();
    if (top.next == child_count(*top.container)) {
      frames_.pop_back();
      continue;
    }
    const std::size_t i = top.next++;
    const JsonValue* child;
    if (top.container->is_array()) {
      child = &top.container->as_array()[i];
      if (!is_container(*child)) {
        continue;
      }
      current_.resize(top.path_length);
      append_index_segment(current_, i);
    } else {
      const qn_json::JsonMember& m = top.container->as_object().at(i);
      child = &m.value;
      if (!is_container(*child)) {
        continue;
      }
      current_.resize(top.path_length);
      append_member_segment(current_, m.key());
    }
    bytes_ += current_.size() + TREE_EXPANDED_ENTRY_COST;
    paths_.append(current_);
    frames_.push_back({child, 0, current_.size()}); // `top` is not used again
  }
  return false;
}

void TreeViewState::expand_all(PathSet& expanded, const JsonValue& value, const std::string& path) {
  ExpandAllJob job(value, path);
  while (!job.step(std::numeric_limits<std::size_t>::max())) {
  }
  if (expanded.empty()) {
    expanded = job.take();
  } else {
    for (std::string_view p : job.take()) {
      expanded.insert(p);
    }
  }
}

void TreeViewState::start_expand_all(const std::optional<JsonValue>& parsed) {
  expand_job.reset();
  if (!parsed) {
    return;
  }
  try {
    expand_job.emplace(*parsed, std::string(TREE_ROOT_PATH));
  } catch (const std::bad_alloc&) {
    expand_job.reset();
    action_out_of_memory = true;
    return;
  }
  continue_expand_all(parsed);
}

bool TreeViewState::continue_expand_all(const std::optional<JsonValue>& parsed) {
  if (!expand_job) {
    return false;
  }
  if (!parsed) {
    expand_job.reset();
    return false;
  }
  bool complete = false;
  try {
    if (dirty || expand_job->root() != &*parsed) {
      // Another value: its containers are the ones to open.
      expand_job.emplace(*parsed, std::string(TREE_ROOT_PATH));
    }
    const auto start = std::chrono::steady_clock::now();
    constexpr std::size_t CHUNK = 16'384;
    complete = expand_job->done();
    for (std::size_t walked = 0; !complete && walked < EXPAND_ALL_SLICE_VALUES; walked += CHUNK) {
      complete = expand_job->step(std::min(CHUNK, EXPAND_ALL_SLICE_VALUES - walked));
      if (std::chrono::steady_clock::now() - start >= EXPAND_ALL_SLICE_TIME) {
        break;
      }
    }
  } catch (const std::bad_alloc&) {
    // The paths gathered so far go with the job; the open set was not touched. A slice in
    // every frame would only fail again: the user may ask anew.
    expand_job.reset();
    action_out_of_memory = true;
    return false;
  }
  if (!complete) {
    return true;
  }
  // The old set goes once the new one is in.
  expanded = expand_job->take();
  expand_job.reset();
  dirty = true;
  return false;
}

void TreeViewState::rebuild(const std::optional<JsonValue>& parsed, std::uint64_t revision) {
  if (!dirty && built_for == revision) {
    return;
  }
  try {
    // The old rows are written over, so that their strings are reused.
    Flattener flat(rows, expanded, 0);
    if (parsed) {
      expanded.insert(TREE_ROOT_PATH);
      flat.children(*parsed, std::string(TREE_ROOT_PATH), 0);
    }
    flat.finish();
    rows_out_of_memory = false;
  } catch (const std::bad_alloc&) {
    // What was written goes; the same value and expansion are not flattened again.
    std::vector<TreeRow>().swap(rows);
    rows_out_of_memory = true;
  }
  built_for = revision;
  dirty = false;
}

std::uint32_t tree_scroll_id(std::uint64_t tab_id) noexcept {
  return ImHashData(&tab_id, sizeof(tab_id), ImHashStr("qn-tree"));
}

TreeToolbarAction tree_view_toolbar(const TreeViewLabels& labels) {
  TreeToolbarAction action = TreeToolbarAction::None;
  if (ImGui::SmallButton(labels.expand_all.c_str())) {
    action = TreeToolbarAction::ExpandAll;
  }
  ImGui::SameLine();
  if (ImGui::SmallButton(labels.collapse_all.c_str())) {
    action = TreeToolbarAction::CollapseAll;
  }
  return action;
}

TreeRowClicks tree_view_row(gui::Gui& gui, const TreeRow& row, std::string_view copy_label) {
  TreeRowClicks clicks;
  const ImGuiStyle& style = ImGui::GetStyle();
  const ImVec2 top_left = ImGui::GetCursorScreenPos();
  const float height = row_height(gui) - style.ItemSpacing.y;
  const float y = top_left.y + 2.0f;
  const float right = ImGui::GetWindowPos().x + ImGui::GetWindowContentRegionMax().x;
  const float copy_width =
      ImGui::CalcTextSize(copy_label.data(), copy_label.data() + copy_label.size()).x +
      style.FramePadding.x * 2.0f;
  const float copy_x = std::max(top_left.x, right - copy_width);

  // Label and summary give way to the copy button.
  ImGui::PushClipRect(top_left, ImVec2(copy_x - style.ItemSpacing.x, top_left.y + height), true);
  ImGui::SetCursorScreenPos(
      ImVec2(top_left.x + static_cast<float>(row.depth) * TREE_INDENT, y));
  if (row.is_container) {
    ImGui::PushStyleColor(ImGuiCol_Button, IM_COL32(0, 0, 0, 0));
    clicks.arrow = ImGui::SmallButton(row.expanded ? "▾" : "▸");
    ImGui::PopStyleColor();
    ImGui::SameLine();
  } else {
    ImGui::Dummy(ImVec2(TREE_LEAF_GAP, 1.0f));
    ImGui::SameLine(0.0f, 0.0f);
  }
  // Cut with "…" where they meet the copy button, the summary first.
  const std::string label = ui::shown_label(row.label);
  gui.fonts().cover_text(label);
  gui.fonts().cover_text(row.summary);
  ImFont* mono = editor::style_font(gui, theme::TextStyle::Monospace);
  const ui::TextPair shown =
      ui::fit_pair_to_width(label, mono, row.summary, ImGui::GetFont(), style.ItemSpacing.x,
                            copy_x - style.ItemSpacing.x - ImGui::GetCursorScreenPos().x);
  ImGui::PushFont(mono);
  ImGui::TextUnformatted(shown.first.data(), shown.first.data() + shown.first.size());
  ImGui::PopFont();
  if (!shown.second.empty()) {
    ImGui::SameLine();
    editor::weak_label(shown.second);
  }
  ImGui::PopClipRect();

  ImGui::SetCursorScreenPos(ImVec2(copy_x, y));
  const std::string copy(copy_label);
  clicks.copy = ImGui::SmallButton(copy.c_str());
  return clicks;
}

TreeRowsClicks tree_view_rows(gui::Gui& gui, std::uint64_t tab_id,
                              const std::vector<TreeRow>& rows, std::string_view copy_label) {
  TreeRowsClicks clicks;
  ImVec2 size = ImGui::GetContentRegionAvail();
  size.x = std::max(size.x, 64.0f);
  size.y = std::max(size.y, 64.0f);
  if (ImGui::BeginChild(tree_scroll_id(tab_id), size)) {
    const float height = row_height(gui);
    const float x = ImGui::GetCursorScreenPos().x;
    ImGuiListClipper clipper;
    clipper.Begin(static_cast<int>(rows.size()), height);
    while (clipper.Step()) {
      for (int i = clipper.DisplayStart; i < clipper.DisplayEnd; ++i) {
        const auto index = static_cast<std::size_t>(i);
        ImGui::SetCursorScreenPos(ImVec2(x, clipper.StartPosY + static_cast<float>(i) * height));
        ImGui::PushID(i);
        const TreeRowClicks row = tree_view_row(gui, rows[index], copy_label);
        ImGui::PopID();
        if (row.arrow) {
          clicks.arrow = index;
        }
        if (row.copy) {
          clicks.copy = index;
        }
      }
    }
  }
  ImGui::EndChild();
  return clicks;
}

std::optional<std::string> show_tree_view(gui::Gui& gui, const Tab& tab, TreeViewState& state,
                                          const TreeViewLabels& labels) {
  if (state.continue_expand_all(tab.parsed)) {
    gui.request_repaint();
  }
  state.rebuild(tab.parsed, tab.revision);

  switch (tree_view_toolbar(labels)) {
  case TreeToolbarAction::ExpandAll:
    state.start_expand_all(tab.parsed);
    if (state.expanding()) {
      gui.request_repaint();
    }
    break;
  case TreeToolbarAction::CollapseAll:
    state.expand_job.reset();
    state.expanded.clear();
    state.dirty = true;
    break;
  case TreeToolbarAction::None:
    break;
  }

  if (state.rows_out_of_memory) {
    editor::error_label(gui, labels.out_of_memory);
    return std::nullopt;
  }
  if (state.rows.empty()) {
    editor::weak_label("—");
    return std::nullopt;
  }

  const TreeRowsClicks clicks = tree_view_rows(gui, tab.id, state.rows, labels.copy_path);
  try {
    if (clicks.arrow && *clicks.arrow < state.rows.size() &&
        state.rows[*clicks.arrow].is_container) {
      // A click on a row ends an Expand all under way: the user now opens and closes by hand.
      state.expand_job.reset();
      const std::string& path = state.rows[*clicks.arrow].path;
      if (!state.expanded.erase(path)) {
        state.expanded.insert(path);
      }
      state.dirty = true;
    }
    if (clicks.copy && *clicks.copy < state.rows.size()) {
      return state.rows[*clicks.copy].path;
    }
  } catch (const std::bad_alloc&) {
    state.action_out_of_memory = true;
  }
  return std::nullopt;
}

void copy_tree_path(gui::Gui& gui, qn_platform::Clipboard& clipboard,
                    const qn_i18n::Catalog& catalog, ui::Toasts& toasts, std::string_view path) {
  const auto copied = qn_platform::copy_text(clipboard, path);
  if (copied) {
    // A toast draws its whole text in every frame: a path under a long name is shown cut.
    const std::string shown = ui::shown_label(path);
    gui.fonts().cover_text(shown);
    toasts.push(gui, ui::ToastKind::Success,
                catalog.tr("desktop.messages.copyPath", {{"path", shown}}));
  } else if (copied.error().kind() == qn_platform::PlatformErrorKind::OutOfMemory) {
    toasts.push(gui, ui::ToastKind::Error, catalog.tr("desktop.messages.outOfMemory"));
  } else {
    toasts.push(gui, ui::ToastKind::Error, catalog.tr("desktop.messages.copyFailed"));
  }
}

void tree_view_pane(gui::Gui& gui, const Tab& tab, TreeViewState& state,
                    const qn_i18n::Catalog& catalog, ui::Toasts& toasts,
                    qn_platform::Clipboard& clipboard) {
  const TreeViewLabels labels{
      ui::icon_label(ui::ExpandAll, catalog.tr("parse.expandAll")),
      ui::icon_label(ui::CollapseAll, catalog.tr("parse.collapseAll")),
      ui::icon_label(ui::Copy, catalog.tr("tree.copyPath")),
      catalog.tr("desktop.messages.outOfMemory"),
  };
  if (const std::optional<std::string> path = show_tree_view(gui, tab, state, labels)) {
    copy_tree_path(gui, clipboard, catalog, toasts, *path);
  }
  if (std::exchange(state.action_out_of_memory, false)) {
    toasts.push(gui, ui::ToastKind::Error, labels.out_of_memory);
  }
}

} // namespace qn_app::pages
