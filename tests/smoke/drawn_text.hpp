#pragma once
// The text the windows drew in the frame being built, read back from their draw lists: every
// glyph quad (four vertices with the corners of a glyph of the font atlas) becomes its
// character with its box and the clip rectangle it was drawn under. A smoke sheet reports where
// a text stands so that its script can look at those pixels of the real window; what the
// pixels show there is the script's business. Call after the frame's windows ended and before
// the next frame starts. White space draws nothing, so it is not in the rows.

#include "qn_json/unicode.hpp"

#include <array>
#include <cfloat>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <imgui.h>
#include <imgui_internal.h>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace qn_smoke {

struct DrawnGlyph {
  char32_t c = 0;
  // The top of the line of text the glyph was drawn on.
  float line_top = 0;
  ImVec2 min;
  ImVec2 max;
  ImVec4 clip; // x0, y0, x1, y1
};

// The glyphs of one row of text, left to right as drawn.
struct DrawnRow {
  std::string window;
  std::vector<DrawnGlyph> glyphs;

  std::u32string text() const {
    std::u32string out;
    for (const DrawnGlyph& g : glyphs) {
      out.push_back(g.c);
    }
    return out;
  }
  // The box around the row's glyphs.
  ImVec2 min() const {
    ImVec2 m(FLT_MAX, FLT_MAX);
    for (const DrawnGlyph& g : glyphs) {
      m = ImMin(m, g.min);
    }
    return m;
  }
  ImVec2 max() const {
    ImVec2 m(-FLT_MAX, -FLT_MAX);
    for (const DrawnGlyph& g : glyphs) {
      m = ImMax(m, g.max);
    }
    return m;
  }
};

namespace detail {

using GlyphKey = std::array<float, 4>; // U0, V0, U1, V1
struct AtlasGlyph {
  char32_t c = 0;
  float y0 = 0; // the glyph's top below the line's top
};
using AtlasGlyphs = std::map<GlyphKey, AtlasGlyph>;

inline AtlasGlyphs atlas_glyphs() {
  AtlasGlyphs out;
  for (const ImFont* font : ImGui::GetIO().Fonts->Fonts) {
    for (const ImFontGlyph& g : font->Glyphs) {
      if (g.Visible) {
        out.emplace(GlyphKey{g.U0, g.V0, g.U1, g.V1},
                    AtlasGlyph{static_cast<char32_t>(g.Codepoint), g.Y0});
      }
    }
  }
  return out;
}

// The glyph whose quad starts at index `k` of the command, if the six indices and four
// vertices there are one.
inline bool glyph_at(const ImDrawList& list, const ImDrawCmd& cmd, unsigned k,
                     const AtlasGlyphs& glyphs, DrawnGlyph& out) {
  const ImDrawIdx* idx = list.IdxBuffer.Data + cmd.IdxOffset + k;
  const unsigned first = idx[0];
  if (idx[1] != first + 1 || idx[2] != first + 2 || idx[3] != first || idx[4] != first + 2 ||
      idx[5] != first + 3) {
    return false;
  }
  const unsigned at = cmd.VtxOffset + first;
  if (at + 4 > static_cast<unsigned>(list.VtxBuffer.Size)) {
    return false;
  }
  const ImDrawVert* v = list.VtxBuffer.Data + at;
  const bool quad = v[0].pos.y == v[1].pos.y && v[1].pos.x == v[2].pos.x &&
                    v[2].pos.y == v[3].pos.y && v[3].pos.x == v[0].pos.x &&
                    v[0].uv.y == v[1].uv.y && v[1].uv.x == v[2].uv.x && v[2].uv.y == v[3].uv.y &&
                    v[3].uv.x == v[0].uv.x;
  if (!quad) {
    return false;
  }
  const auto found = glyphs.find(GlyphKey{v[0].uv.x, v[0].uv.y, v[2].uv.x, v[2].uv.y});
  if (found == glyphs.end()) {
    return false;
  }
  out =
      DrawnGlyph{found->second.c, v[0].pos.y - found->second.y0, v[0].pos, v[2].pos, cmd.ClipRect};
  return true;
}

// A glyph starts a new row when it stands left of the one before or on another line.
inline bool starts_row(const DrawnGlyph& before, const DrawnGlyph& g) {
  constexpr float SAME_LINE = 2.0f; // text drawn at another size than its font's is off a little
  return g.min.x < before.min.x || std::fabs(g.line_top - before.line_top) > SAME_LINE;
}

} // namespace detail

// The rows of text of every window drawn in this frame, window by window in the order the
// framework keeps them.
inline std::vector<DrawnRow> drawn_rows() {
  const detail::AtlasGlyphs glyphs = detail::atlas_glyphs();
  const ImTextureID atlas = ImGui::GetIO().Fonts->TexID;
  std::vector<DrawnRow> rows;
  for (const ImGuiWindow* window : GImGui->Windows) {
    if (!window->Active || window->DrawList == nullptr) {
      continue;
    }
    const ImDrawList& list = *window->DrawList;
    bool row_open = false;
    for (const ImDrawCmd& cmd : list.CmdBuffer) {
      if (cmd.UserCallback != nullptr || cmd.TextureId != atlas) {
        continue;
      }
      for (unsigned k = 0; k + 6 <= cmd.ElemCount;) {
        DrawnGlyph g;
        if (!detail::glyph_at(list, cmd, k, glyphs, g)) {
          k += 3; // a triangle of something else
          continue;
        }
        k += 6;
        if (!row_open || detail::starts_row(rows.back().glyphs.back(), g)) {
          rows.push_back(DrawnRow{window->Name, {}});
          row_open = true;
        }
        rows.back().glyphs.push_back(g);
      }
    }
  }
  return rows;
}

// Whether `window` is the child window the framework made for the identity `id`: its name ends
// with the identity in hexadecimal.
inline bool window_of_id(std::string_view window, ImGuiID id) {
  char hex[10];
  std::snprintf(hex, sizeof hex, "%08X", id);
  return window.size() > 9 && window.ends_with(hex) &&
         (window[window.size() - 9] == '/' || window[window.size() - 9] == '_');
}

// UTF-8 of a text read back, for the reports.
inline std::string utf8(std::u32string_view text) {
  std::string out;
  for (const char32_t c : text) {
    qn_json::append_utf8(out, c);
  }
  return out;
}

// The same text without white space, as a row reads back.
inline std::u32string without_spaces(std::string_view utf8_text) {
  std::u32string out;
  for (std::size_t i = 0; i < utf8_text.size();) {
    const char32_t c = qn_json::decode_utf8(utf8_text, i);
    if (c != U' ' && c != U'\t' && c != U'\n' && c != U'\r') {
      out.push_back(c);
    }
  }
  return out;
}

// A box in window pixels: "<x0> <y0> <x1> <y1>", rounded outwards.
inline std::string pixel_box(ImVec2 min, ImVec2 max) {
  const ImVec2 scale = ImGui::GetIO().DisplayFramebufferScale;
  return std::to_string(static_cast<int>(std::floor(min.x * scale.x))) + " " +
         std::to_string(static_cast<int>(std::floor(min.y * scale.y))) + " " +
         std::to_string(static_cast<int>(std::ceil(max.x * scale.x))) + " " +
         std::to_string(static_cast<int>(std::ceil(max.y * scale.y)));
}

} // namespace qn_smoke
