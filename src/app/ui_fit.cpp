#include "app/ui_fit.h"

#include <imgui.h>
#include <imgui_internal.h>

namespace pn {

namespace {

std::vector<FitProblem>* problems = nullptr;
constexpr float kSlack = 0.5f;  // rounding of the library's own placement

void note(const char* text, float need, float room) {
    if (need > room + kSlack) problems->push_back(FitProblem{text, need, room});
}

void check_visible(const char* text) {
    const ImGuiWindow* window = ImGui::GetCurrentWindowRead();
    const ImRect clip = window->ClipRect;
    const ImVec2 min = ImGui::GetItemRectMin(), max = ImGui::GetItemRectMax();
    note(text, max.x - clip.Min.x, clip.Max.x - clip.Min.x);
    if (!ImGui::GetCurrentTable() && min.x < clip.Min.x - kSlack) note(text, clip.Min.x - min.x, 0);
    // What lies below the visible part of a scrolling region is there by design.
    bool scrolls = (window->Flags & ImGuiWindowFlags_ChildWindow) && !(window->Flags & ImGuiWindowFlags_NoScrollbar);
    // So does what a scrolling window around this one holds below its view.
    for (const ImGuiWindow* outer = window->ParentWindow; outer && !scrolls; outer = outer->ParentWindow)
        scrolls = outer->ScrollMax.y > 0;
    if (!scrolls) note(text, max.y - clip.Min.y, clip.Max.y - clip.Min.y);
}

}  // namespace

void record_fit_problems(std::vector<FitProblem>* sink) { problems = sink; }

void check_fit_framed(const char* text, float extra) {
    if (!problems) return;
    const float need = ImGui::CalcTextSize(text, nullptr, true).x + 2 * ImGui::GetStyle().FramePadding.x + extra;
    note(text, need, ImGui::GetItemRectSize().x);
    check_visible(text);
}

void check_fit_width(const char* text, float room) {
    if (!problems) return;
    note(text, ImGui::CalcTextSize(text, nullptr, true).x, room);
}

void check_fit_length(const char* text, float need, float room) {
    if (!problems) return;
    note(text, need, room);
}

void check_fit_inside(const char* text) {
    if (!problems) return;
    check_visible(text);
}

}  // namespace pn
