#include "app/video_audio_tab.h"

#include <imgui.h>

#include <algorithm>

#include "app/translation.h"
#include "app/ui_fit.h"

namespace pn {

std::array<std::string, 6> language_combo_entries(const Settings& settings, AppLanguage automatic) {
    std::array<std::string, 6> entries;
    const int automatic_index = static_cast<int>(automatic);
    const char* automatic_name = (automatic_index >= 0 && automatic_index < int(language_count))
                                     ? language_display_names[std::size_t(automatic_index)]
                                     : language_display_names[std::size_t(AppLanguage::English)];
    entries[0] = std::string(translate_ui(settings, "Automatic")) + " (" + automatic_name + ")";
    for (std::size_t i = 0; i < language_count; ++i) entries[i + 1] = language_display_names[i];
    return entries;
}

int language_combo_index(AppLanguage language) {
    const int value = static_cast<int>(language);
    // Stored values outside -1..4 read as English.
    if (value < -1 || value >= int(language_count)) return int(AppLanguage::English) + 1;
    return value + 1;
}

AppLanguage language_for_combo_index(int index) { return static_cast<AppLanguage>(index - 1); }

void apply_fullscreen(SDL_Window* window, bool fullscreen) {
    if (window == nullptr) return;
    (void)SDL_SetWindowFullscreen(window, fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
}

namespace {

bool checkbox(const Settings& settings, const char* english, uint8_t& value) {
    bool on = value != 0;
    const bool changed = ImGui::Checkbox(translate_ui(settings, english), &on);
    check_fit_inside(translate_ui(settings, english));
    if (changed) value = on ? 1 : 0;
    return changed;
}

}  // namespace

void draw_video_audio_tab(Settings& settings, AudioOutput& audio, SDL_Window* window,
                          const std::function<void()>& save_settings) {
    ImGui::Spacing();
    ImGui::TextUnformatted(translate_ui(settings, "Application language"));
    check_fit_inside(translate_ui(settings, "Application language"));
    const auto entries = language_combo_entries(settings, automatic_language());
    const int selected = language_combo_index(settings.language);
    ImGui::SetNextItemWidth(std::min(360.0f, ImGui::GetContentRegionAvail().x));
    const bool open = ImGui::BeginCombo("##application_language", entries[std::size_t(selected)].c_str());
    check_fit_framed(entries[std::size_t(selected)].c_str(), ImGui::GetFrameHeight());
    if (open) {
        for (int i = 0; i < int(entries.size()); ++i) {
            if (ImGui::Selectable(entries[std::size_t(i)].c_str(), i == selected)) {
                settings.language = language_for_combo_index(i);
                if (save_settings) save_settings();
            }
            if (i == selected) ImGui::SetItemDefaultFocus();
        }
        ImGui::EndCombo();
    }

    ImGui::Spacing();
    bool changed = false;
    if (checkbox(settings, "Fullscreen (F11)", settings.fullscreen)) {
        apply_fullscreen(window, settings.fullscreen != 0);
        changed = true;
    }
    changed |= checkbox(settings, "Integer scaling", settings.integer_scale);
    changed |= checkbox(settings, "Pause when switching applications", settings.pause_unfocused);

    ImGui::Spacing();
    ImGui::Separator();
    ImGui::Spacing();
    int volume = settings.volume;
    ImGui::SetNextItemWidth(std::min(360.0f, ImGui::GetContentRegionAvail().x));  // as wide as the combo
    if (ImGui::SliderInt(translate_ui(settings, "Volume"), &volume, 0, 100, "%d%%")) {
        settings.volume = volume;
        set_audio_gain(audio, settings.volume, settings.mute != 0);
    }
    const bool volume_released = ImGui::IsItemDeactivatedAfterEdit();
    check_fit_inside(translate_ui(settings, "Volume"));
    // Mute beside the volume when it fits: a short window keeps it in view.
    const ImGuiStyle& style = ImGui::GetStyle();
    const float mute_x = ImGui::GetItemRectMax().x - ImGui::GetWindowPos().x + style.ItemSpacing.x;
    const float mute_w = ImGui::GetFrameHeight() + style.ItemInnerSpacing.x + ImGui::CalcTextSize(translate_ui(settings, "Mute")).x;
    if (mute_x + mute_w <= ImGui::GetWindowContentRegionMax().x) ImGui::SameLine(mute_x);
    changed |= checkbox(settings, "Mute", settings.mute);
    if (!has_audio_stream(audio)) ImGui::TextWrapped("%s", translate_ui(settings, "No audio device is available."));

    if (changed || volume_released) {
        set_audio_gain(audio, settings.volume, settings.mute != 0);
        if (save_settings) save_settings();
    }
}

}  // namespace pn
