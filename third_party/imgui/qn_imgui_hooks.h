// Item hooks of Dear ImGui's test-engine interface, routed to an observer that a headless
// test harness installs in ImGuiContext::TestEngine. Without an observer they do nothing.
#pragma once

#include "imgui.h"

struct ImRect;

class QnImGuiItemObserver {
public:
  virtual ~QnImGuiItemObserver() = default;
  // An item took space in the current window (id != 0); bb in screen coordinates.
  virtual void item_add(ImGuiID id, const ImRect& bb) = 0;
  // The label and status flags of the last added item.
  virtual void item_info(ImGuiID id, const char* label, int status_flags) = 0;
};
