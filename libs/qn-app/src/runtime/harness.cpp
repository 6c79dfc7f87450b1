/*
 * Drives the application headless. It owns a framework context, a font atlas and a Gui, uses a
 * clock that advances only when told, and queues input through the same InputQueue the window
 * uses. Each frame() rebuilds fonts when needed, sets size and time, applies one input batch, runs
 * the frame function and renders. During that, the framework calls item_add and item_info, which
 * record each item's box and label for find and click. collect_glyphs then maps the drawn glyph
 * quads back to code points for text_in and its helpers. run_as_window replays the window's
 * FrameScheduler loop in simulated time.
 */
#include "runtime/harness.hpp"

#include "qn_json/unicode.hpp"
#include "runtime/dialog_input.hpp"
#include "runtime/frame_scheduler.hpp"

#include <GLFW/glfw3.h>
#include <algorithm>
#include <cmath>
#include <imgui.h>
#include <imgui_internal.h>
#include <map>
#include <thread>
#include <tuple>

namespace qn_app::harness {

std::string_view Item::visible_label() const {
  std::string_view l = label;
  // Text from ## on is the hidden part of a label, so "Save##toolbar" shows as "Save".
  const auto hashes = l.find("##");
  return hashes == std::string_view::npos ? l : l.substr(0, hashes);
}

Harness::Harness() : Harness(Options{}) {}

Harness::Harness(Options options) : window_size_(options.window_size) {
  // The caller's current context is restored at the end, so building a harness leaves other code's
  // context as it was.
  ImGuiContext* previous = ImGui::GetCurrentContext();
  context_ = ImGui::CreateContext();
  ImGui::SetCurrentContext(context_);
  ImGuiIO& io = ImGui::GetIO();
  // No ini or log file: a run leaves nothing on disk and reads no layout saved by an earlier run.
  io.IniFilename = nullptr;
  io.LogFilename = nullptr;
  io.ConfigInputTextCursorBlink = false;
  io.BackendPlatformName = "qn-harness";
  // The same key codes the GLFW back end maps.
  const std::pair<ImGuiKey, int> keys[] = {
      {ImGuiKey_Tab, GLFW_KEY_TAB},
      {ImGuiKey_LeftArrow, GLFW_KEY_LEFT},
      {ImGuiKey_RightArrow, GLFW_KEY_RIGHT},
      {ImGuiKey_UpArrow, GLFW_KEY_UP},
      {ImGuiKey_DownArrow, GLFW_KEY_DOWN},
      {ImGuiKey_PageUp, GLFW_KEY_PAGE_UP},
      {ImGuiKey_PageDown, GLFW_KEY_PAGE_DOWN},
      {ImGuiKey_Home, GLFW_KEY_HOME},
      {ImGuiKey_End, GLFW_KEY_END},
      {ImGuiKey_Insert, GLFW_KEY_INSERT},
      {ImGuiKey_Delete, GLFW_KEY_DELETE},
      {ImGuiKey_Backspace, GLFW_KEY_BACKSPACE},
      {ImGuiKey_Space, GLFW_KEY_SPACE},
      {ImGuiKey_Enter, GLFW_KEY_ENTER},
      {ImGuiKey_Escape, GLFW_KEY_ESCAPE},
      {ImGuiKey_KeyPadEnter, GLFW_KEY_KP_ENTER},
      {ImGuiKey_A, GLFW_KEY_A},
      {ImGuiKey_C, GLFW_KEY_C},
      {ImGuiKey_V, GLFW_KEY_V},
      {ImGuiKey_X, GLFW_KEY_X},
      {ImGuiKey_Y, GLFW_KEY_Y},
      {ImGuiKey_Z, GLFW_KEY_Z},
  };
  for (const auto& [imgui_key, glfw_key] : keys) {
    io.KeyMap[imgui_key] = glfw_key;
  }
  // The harness registers as the context's item observer, so each item added during a frame
  // reaches item_add and item_info.
  context_->TestEngine = static_cast<QnImGuiItemObserver*>(this);
  context_->TestEngineHookItems = true;

  fonts_ = std::make_unique<theme::fonts::FontAtlas>(io.Fonts);
  if (options.program_fonts) {
    theme::fonts::InstallSources sources;
    sources.bundled_cjk = theme::fonts::embedded_cjk_font();
    sources.icon_font = theme::fonts::embedded_icon_font();
    fonts_->set_definitions(theme::fonts::build_definitions(sources));
  }
  fonts_->set_max_texture_size(options.max_texture_size);
  gui_ = std::make_unique<gui::Gui>(context_, fonts_.get());
  gui_->set_system_theme(options.system_theme);
  // read_clock then returns simulated time: code reading the clock mid-frame sees now_, not real
  // time.
  gui_->set_clock([this] { return now_; });
  // Stop descriptor -1 means nothing closes a dialog early; closing one runs dialog_closed.
  gui_->set_blocking_dialog_hooks({-1, [this] { dialog_closed(); }});
  set_content_scale(options.content_scale);
  ImGui::SetCurrentContext(previous);
}

Harness::~Harness() {
  // The observer is unhooked before the context is destroyed, so the context cannot reach this
  // harness again.
  context_->TestEngine = nullptr;
  context_->TestEngineHookItems = false;
  ImGui::DestroyContext(context_);
}

void Harness::set_content_scale(float scale) {
  fonts_->set_content_scale(scale);
  content_scale_ = fonts_->content_scale();
}

void Harness::move_mouse(float x, float y) {
  ImGuiIO& io = context_->IO;
  // Set on io directly rather than through push_move. apply_batch overrides the pointer only after
  // queued moves, so this position stands.
  io.MousePos = ImVec2(x, y);
}

void Harness::mouse_button(int button, bool down) {
  input_.push_button(button, down);
}

void Harness::tap(float x, float y) {
  move_mouse(x, y);
  // Press and release are queued together; the queue splits them into two frames because the
  // button changes twice.
  mouse_button(ImGuiMouseButton_Left, true);
  mouse_button(ImGuiMouseButton_Left, false);
}

void Harness::key_event(int key, gui::InputQueue::KeyAction action, gui::Modifiers modifiers) {
  input_.push_key(key, action, modifiers);
}

void Harness::press_key(int key, gui::Modifiers modifiers) {
  using A = gui::InputQueue::KeyAction;
  const std::pair<bool, int> mods[] = {{modifiers.ctrl, GLFW_KEY_LEFT_CONTROL},
                                       {modifiers.shift, GLFW_KEY_LEFT_SHIFT},
                                       {modifiers.alt, GLFW_KEY_LEFT_ALT},
                                       {modifiers.super, GLFW_KEY_LEFT_SUPER}};
  for (const auto& [held, code] : mods) {
    if (held) {
      // For Ctrl+S: Ctrl down and S down form one batch. S up starts the next batch, because S
      // already changed, and Ctrl up joins it.
      input_.push_key(code, A::Press, {});
    }
  }
  input_.push_key(key, A::Press, modifiers);
  input_.push_key(key, A::Release, modifiers);
  for (const auto& [held, code] : mods) {
    if (held) {
      input_.push_key(code, A::Release, {});
    }
  }
}

void Harness::type_text(std::string_view utf8) {
  std::size_t i = 0;
  while (i < utf8.size()) {
    // decode_utf8 advances i itself; the loop ends only because each call moves i forward.
    const char32_t c = qn_json::decode_utf8(utf8, i);
    fonts_->cover_code_point(c);
    input_.push_char(c);
  }
}

void Harness::drop_file(std::string path, std::optional<std::string> bytes) {
  fonts_->cover_text(path);
  dropped_.push_back(gui::DroppedFile{std::move(path), std::move(bytes)});
}

void Harness::during_dialogs(std::function<void(Harness&)> meanwhile) {
  // Replaces any earlier function. An empty function leaves no polls, so a closing dialog finds
  // nothing waiting.
  dialog_polls_.clear();
  if (meanwhile) {
    dialog_polls_.push_back(std::move(meanwhile));
  }
}

void Harness::dialog_closed() {
  // The pretended window system: every poll hands over what the next function queues.
  struct Polls final : gui::WindowEvents {
    explicit Polls(Harness& h) : window(h) {}
    void round_trip() override {}
    void take_in() override { window.take_in_one_poll(); }
    bool events_waiting() override { return !window.arriving_.empty(); }
    Harness& window;
  };
  // Each dialog closing replays the whole list from its start.
  arriving_.assign(dialog_polls_.begin(), dialog_polls_.end());
  Polls polls(*this);
  gui::drop_input_of_dialog(polls, input_);
}

void Harness::take_in_one_poll() {
  if (arriving_.empty()) {
    return;
  }
  const std::function<void(Harness&)> poll = std::move(arriving_.front());
  arriving_.pop_front();
  poll(*this);
}

void Harness::frame(const FrameFn& fn) {
  ImGuiContext* previous = ImGui::GetCurrentContext();
  ImGui::SetCurrentContext(context_);
  ImGuiIO& io = ImGui::GetIO();
  if (fonts_->needs_rebuild()) {
    fonts_->rebuild();
    // The texture ID only needs to be set; a fixed value keeps the draw commands comparable from
    // one rebuild to the next.
    io.Fonts->SetTexID(reinterpret_cast<ImTextureID>(static_cast<std::intptr_t>(1)));
    io.FontDefault = fonts_->font(theme::TextStyle::Body);
  }
  // The framework works in points; the screen has content_scale pixels per point.
  const std::pair<float, float> points{window_size_.first / content_scale_,
                                       window_size_.second / content_scale_};
  // A 1600 by 1200 pixel window at scale 2 gives 800 by 600 points.
  io.DisplaySize = ImVec2(points.first, points.second);
  io.DisplayFramebufferScale = ImVec2(content_scale_, content_scale_);
  // The first frame counts as 1/60 s. Later frames use the simulated time since the previous one,
  // floored at 0.1 ms because the framework requires a positive step even when now_ has not moved.
  const double delta =
      last_frame_ ? std::chrono::duration<double>(now_ - *last_frame_).count() : 1.0 / 60.0;
  io.DeltaTime = static_cast<float>(std::max(delta, 1e-4));
  last_frame_ = now_;

  // Dialog polls still waiting run before the batch is taken, so the input they queue is in the
  // queue this frame reads.
  while (!arriving_.empty()) {
    take_in_one_poll();
  }
  std::vector<gui::KeyPress> presses = input_.apply_batch(io);
  std::vector<gui::DroppedFile> dropped = std::move(dropped_);
  dropped_.clear();
  gui_->begin_frame(now_, points, std::move(presses), std::move(dropped));
  // building_ fills between NewFrame and Render, and items_ changes only after Render. find called
  // during fn therefore sees the previous frame's items.
  building_.clear();
  ImGui::NewFrame();
  fn(*gui_);
  ImGui::Render();
  items_ = std::move(building_);
  building_.clear();
  collect_glyphs();
  ImGui::SetCurrentContext(previous);
}

void Harness::run_until_idle(const FrameFn& fn, int max_frames) {
  frame(fn);
  // Stops once the queue is empty or after max_frames, counting the first; with nothing queued
  // only one frame runs.
  for (int i = 1; i < max_frames && !input_.empty(); ++i) {
    frame(fn);
  }
}

int Harness::run_as_window(const FrameFn& fn, gui::Duration horizon, gui::Duration frame_time,
                           int max_frames) {
  // A day-long save interval keeps saves out of the timing. input_arrived owes the first settling
  // frames, as after real input.
  runner::FrameScheduler scheduler(now_, std::chrono::hours(24));
  scheduler.input_arrived();
  const gui::TimePoint end = now_ + horizon;
  int frames = 0;
  std::uint64_t last_fingerprint = 0;
  while (frames < max_frames) {
    if (!scheduler.frame_due(now_)) {
      const gui::Duration wait = scheduler.wait_time(now_);
      // Simulated time jumps across the whole sleep. The run ends once the next due event lies
      // past the horizon; with nothing pending, that is the save a day away.
      if (now_ + wait > end) {
        break;
      }
      // Workers run in real time: give them some of the time the window would sleep.
      std::this_thread::sleep_for(std::min<gui::Duration>(wait, std::chrono::milliseconds(2)));
      now_ += wait;
      continue;
    }
    const bool atlas_rebuilt = fonts_->needs_rebuild(); // frame() rebuilds it first
    frame(fn);
    ++frames;
    ImGuiContext* previous = ImGui::GetCurrentContext();
    ImGui::SetCurrentContext(context_);
    // Input still queued counts as more_input, so each remaining batch gets a frame of its own.
    scheduler.frame_drawn(now_, runner::frame_outcome(ImGui::GetDrawData(), *gui_, !input_.empty(),
                                                      atlas_rebuilt, last_fingerprint));
    ImGui::SetCurrentContext(previous);
    // Each drawn frame advances the clock by frame_time, so a delayed repaint falls due after the
    // matching number of frames.
    now_ += frame_time;
  }
  return frames;
}

std::vector<gui::KeyPress> Harness::unconsumed_presses() const {
  auto presses = gui_->key_presses();
  return {presses.begin(), presses.end()};
}

std::optional<Item> Harness::find(std::string_view label) const {
  for (const Item& item : items_) {
    // Either the full label or its visible part matches; the first item in drawing order wins.
    if (item.label == label || item.visible_label() == label) {
      return item;
    }
  }
  return std::nullopt;
}

std::optional<Item> Harness::find_id(ImGuiID id) const {
  for (const Item& item : items_) {
    if (item.id == id) {
      return item;
    }
  }
  return std::nullopt;
}

bool Harness::click(std::string_view label, const FrameFn& fn) {
  auto item = find(label);
  if (!item) {
    return false;
  }
  click(*item, fn);
  return true;
}

void Harness::click(const Item& item, const FrameFn& fn) {
  // Three frames: the pointer rests on the item first, then the button goes down, and the release
  // comes in a frame of its own.
  move_mouse(item.center_x(), item.center_y());
  frame(fn);
  mouse_button(ImGuiMouseButton_Left, true);
  frame(fn);
  mouse_button(ImGuiMouseButton_Left, false);
  frame(fn);
}

bool Harness::type_into(std::string_view label, std::string_view utf8, const FrameFn& fn) {
  // Clicking focuses the field; run_until_idle applies every typed character, and one more frame
  // lets the field show the result.
  if (!click(label, fn)) {
    return false;
  }
  type_text(utf8);
  run_until_idle(fn);
  frame(fn);
  return true;
}

void Harness::item_add(ImGuiID id, const ImRect& bb) {
  Item item;
  item.id = id;
  item.x0 = bb.Min.x;
  item.y0 = bb.Min.y;
  item.x1 = bb.Max.x;
  item.y1 = bb.Max.y;
  building_.push_back(std::move(item));
}

void Harness::item_info(ImGuiID id, const char* label, int status_flags) {
  // Searched from the newest entry, since the info call follows the add of the same item. An id
  // never added is ignored.
  for (auto it = building_.rbegin(); it != building_.rend(); ++it) {
    if (it->id == id) {
      it->label = label != nullptr ? label : "";
      it->status_flags = status_flags;
      return;
    }
  }
}

namespace {

// The clip rectangle each vertex of the list is drawn with.
std::vector<ImVec4> clip_rects_of(const ImDrawList& list) {
  // Vertices that no command references keep a rectangle far larger than any screen, so they count
  // as unclipped.
  std::vector<ImVec4> clip_of(static_cast<std::size_t>(list.VtxBuffer.Size),
                              ImVec4(-1e9f, -1e9f, 1e9f, 1e9f));
  for (const ImDrawCmd& cmd : list.CmdBuffer) {
    // Each index plus the command's VtxOffset names a vertex drawn under that command's clip.
    // Results out of range are skipped.
    for (unsigned e = 0; e < cmd.ElemCount; ++e) {
      const std::size_t vertex =
          cmd.VtxOffset + list.IdxBuffer[static_cast<int>(cmd.IdxOffset + e)];
      if (vertex < clip_of.size()) {
        clip_of[vertex] = cmd.ClipRect;
      }
    }
  }
  return clip_of;
}

// The atlas texel's coverage, 0 to 255.
unsigned texel_alpha(const ImFontAtlas& atlas, int x, int y) {
  const std::size_t at = static_cast<std::size_t>(y) * static_cast<std::size_t>(atlas.TexWidth) +
                         static_cast<std::size_t>(x);
  if (atlas.TexPixelsAlpha8 != nullptr) {
    return atlas.TexPixelsAlpha8[at];
  }
  // Without an alpha-only texture, coverage is the top byte of each RGBA texel; with neither
  // texture, every texel counts as inked.
  return atlas.TexPixelsRGBA32 != nullptr ? atlas.TexPixelsRGBA32[at] >> 24 : 255u;
}

// Whether the inked texels of the glyph quad from `a` (top left) to `c` (bottom right) reach
// past the clip rectangle: the quad holds transparent margins that may overhang it unseen.
bool ink_clipped(const ImFontAtlas& atlas, const ImDrawVert& a, const ImDrawVert& c,
                 const ImVec4& clip) {
  // A quad lying wholly inside the clip cannot be cut, so no texels are read.
  if (a.pos.x >= clip.x && a.pos.y >= clip.y && c.pos.x <= clip.z && c.pos.y <= clip.w) {
    return false;
  }
  const int tx0 = static_cast<int>(std::lround(a.uv.x * static_cast<float>(atlas.TexWidth)));
  const int tx1 = static_cast<int>(std::lround(c.uv.x * static_cast<float>(atlas.TexWidth)));
  const int ty0 = static_cast<int>(std::lround(a.uv.y * static_cast<float>(atlas.TexHeight)));
  const int ty1 = static_cast<int>(std::lround(c.uv.y * static_cast<float>(atlas.TexHeight)));
  // Corners that do not give a nonempty area inside the texture are reported as clipped.
  if (tx1 <= tx0 || ty1 <= ty0 || tx1 > atlas.TexWidth || ty1 > atlas.TexHeight) {
    return true;
  }
  // Screen pixels per texel: a quad 10 pixels wide over 5 texels gives sx 2.
  const float sx = (c.pos.x - a.pos.x) / static_cast<float>(tx1 - tx0);
  const float sy = (c.pos.y - a.pos.y) / static_cast<float>(ty1 - ty0);
  // Less than half a pixel past the edge is the rasteriser's rounding, not a cut.
  constexpr float SLACK = 0.5f;
  for (int y = ty0; y < ty1; ++y) {
    for (int x = tx0; x < tx1; ++x) {
      if (texel_alpha(atlas, x, y) == 0) {
        continue;
      }
      const float x0 = a.pos.x + static_cast<float>(x - tx0) * sx;
      const float y0 = a.pos.y + static_cast<float>(y - ty0) * sy;
      // An inked texel whose screen span crosses an edge by more than SLACK means the visible
      // glyph is cut.
      if (x0 + sx > clip.z + SLACK || x0 < clip.x - SLACK || y0 + sy > clip.w + SLACK ||
          y0 < clip.y - SLACK) {
        return true;
      }
    }
  }
  return false;
}

} // namespace

void Harness::collect_glyphs() {
  glyphs_.clear();
  const ImDrawData* data = ImGui::GetDrawData();
  if (data == nullptr) {
    return;
  }
  // Every glyph quad carries its glyph's texture corners; map them back to the code point.
  struct Source {
    char32_t code_point;
    float gx0, gy0, advance, space;
  };
  // Keyed by the four texture coordinates. emplace keeps the first glyph when two share the same
  // corners.
  std::map<std::tuple<float, float, float, float>, Source> by_uv;
  for (ImFont* font : context_->IO.Fonts->Fonts) {
    const ImFontGlyph* space_glyph = font->FindGlyphNoFallback(' ');
    // A font without a space glyph takes a quarter of its size as its space width; text_in uses
    // this width to detect word gaps.
    const float space = space_glyph ? space_glyph->AdvanceX : font->FontSize * 0.25f;
    for (const ImFontGlyph& g : font->Glyphs) {
      if (g.Visible) {
        by_uv.emplace(std::make_tuple(g.U0, g.V0, g.U1, g.V1),
                      Source{static_cast<char32_t>(g.Codepoint), g.X0, g.Y0, g.AdvanceX, space});
      }
    }
  }
  for (int l = 0; l < data->CmdListsCount; ++l) {
    const ImDrawList* list = data->CmdLists[l];
    const auto& v = list->VtxBuffer;
    const std::vector<ImVec4> clip_of = clip_rects_of(*list);
    // A glyph quad is four consecutive vertices: top left, top right, bottom right, bottom left.
    // The checks on v[i+1] and v[i+3] reject vertices that merely share a glyph's corner
    // coordinates.
    for (int i = 0; i + 3 < v.Size; ++i) {
      const ImDrawVert& a = v[i];
      const ImDrawVert& c = v[i + 2];
      auto it = by_uv.find(std::make_tuple(a.uv.x, a.uv.y, c.uv.x, c.uv.y));
      if (it == by_uv.end() || v[i + 1].uv.x != c.uv.x || v[i + 3].uv.x != a.uv.x) {
        continue;
      }
      const Source& s = it->second;
      const ImVec4& clip = clip_of[static_cast<std::size_t>(i)];
      const bool clipped = ink_clipped(*context_->IO.Fonts, a, c, clip);
      // Subtracting the glyph's own offset gives the pen position, so glyphs with different
      // offsets on one line share line_y.
      glyphs_.push_back(Glyph{s.code_point, a.pos.x, a.pos.y, c.pos.x, c.pos.y, a.pos.x - s.gx0,
                              a.pos.y - s.gy0, s.advance, s.space, clipped});
      // Together with the loop's ++i, this steps past the whole quad.
      i += 3;
    }
  }
}

std::string Harness::text_in(float x0, float y0, float x1, float y1, bool only_clipped) const {
  std::vector<const Glyph*> inside;
  for (const Glyph& g : glyphs_) {
    if (only_clipped && !g.clipped) {
      continue;
    }
    // A glyph belongs to the region when its centre does, so a glyph partly outside still counts.
    const float cx = (g.x0 + g.x1) * 0.5f;
    const float cy = (g.y0 + g.y1) * 0.5f;
    if (cx >= x0 && cx <= x1 && cy >= y0 && cy <= y1) {
      inside.push_back(&g);
    }
  }
  // Lines are told apart by rounded line_y, then ordered left to right; stable_sort keeps drawing
  // order among ties.
  std::stable_sort(inside.begin(), inside.end(), [](const Glyph* a, const Glyph* b) {
    const float la = std::round(a->line_y), lb = std::round(b->line_y);
    return la != lb ? la < lb : a->pen_x < b->pen_x;
  });
  std::string out;
  const Glyph* prev = nullptr;
  for (const Glyph* g : inside) {
    if (prev != nullptr) {
      if (std::round(prev->line_y) != std::round(g->line_y)) {
        out.push_back('\n');
      } else if (g->pen_x - (prev->pen_x + prev->advance) > g->space * 0.5f) {
        out.push_back(' ');
      }
    }
    qn_json::append_utf8(out, g->code_point);
    prev = g;
  }
  return out;
}

std::string Harness::text_of(const Item& item) const {
  return text_in(item.x0, item.y0, item.x1, item.y1);
}

std::string Harness::read_text(std::string_view label) const {
  auto item = find(label);
  return item ? text_of(*item) : std::string();
}

std::string Harness::drawn_text() const {
  // A region a billion points wide in every direction covers everything drawn.
  return text_in(-1e9f, -1e9f, 1e9f, 1e9f);
}

std::string Harness::clipped_text_of(const Item& item) const {
  return text_in(item.x0, item.y0, item.x1, item.y1, true);
}

} // namespace qn_app::harness
