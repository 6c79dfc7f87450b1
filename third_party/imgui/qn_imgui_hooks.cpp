// The test-engine hooks Dear ImGui calls when built with IMGUI_ENABLE_TEST_ENGINE. They run
// only while ImGuiContext::TestEngineHookItems is set, and forward to the observer kept in
// ImGuiContext::TestEngine, so no global state is involved.
#include "qn_imgui_hooks.h"

#include "imgui_internal.h"

void ImGuiTestEngineHook_ItemAdd(ImGuiContext* ctx, const ImRect& bb, ImGuiID id) {
  if (auto* observer = static_cast<QnImGuiItemObserver*>(ctx->TestEngine)) {
    observer->item_add(id, bb);
  }
}

void ImGuiTestEngineHook_ItemInfo(ImGuiContext* ctx, ImGuiID id, const char* label,
                                  ImGuiItemStatusFlags flags) {
  if (auto* observer = static_cast<QnImGuiItemObserver*>(ctx->TestEngine)) {
    observer->item_info(id, label, flags);
  }
}

void ImGuiTestEngineHook_Log(ImGuiContext*, const char*, ...) {}

const char* ImGuiTestEngine_FindItemDebugLabel(ImGuiContext*, ImGuiID) {
  return nullptr;
}
