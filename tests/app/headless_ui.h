#pragma once
// The user-interface library without a window or a renderer: frames are
// built and rendered to draw lists only.
#include <gtest/gtest.h>
#include <imgui.h>

#include <functional>

namespace pn::test {

class HeadlessUi : public ::testing::Test {
protected:
    void SetUp() override {
        ImGui::CreateContext();
        ImGuiIO& io = ImGui::GetIO();
        io.DisplaySize = ImVec2(960, 640);
        io.IniFilename = nullptr;
        unsigned char* pixels = nullptr;
        int w = 0, h = 0;
        io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
    }
    void TearDown() override { ImGui::DestroyContext(); }

    // One frame with `body` inside a window.
    void frame(const std::function<void()>& body) {
        ImGui::GetIO().DeltaTime = 1.0f / 60.0f;
        ImGui::NewFrame();
        ImGui::Begin("launcher");
        body();
        ImGui::End();
        ImGui::Render();
    }
};

}  // namespace pn::test
