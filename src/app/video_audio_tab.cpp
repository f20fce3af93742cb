/*
 * Draws the launcher tab for language, screen and sound settings with ImGui, and computes the
 * height it needs. The draw function edits Settings in place, applies fullscreen and audio gain in
 * the same frame and calls the save callback after edits. The width helpers serve both measuring
 * and drawing, which agree on where Mute goes only when given the same available width.
 */
#include "app/video_audio_tab.h"

#include <imgui.h>

#include <algorithm>

#include "app/translation.h"
#include "app/ui_fit.h"

namespace pn {

// Entry 0 is Automatic with the language it resolves to, such as "Automatic (Deutsch)"; language i
// sits at entry i + 1. An `automatic` outside 0..4 is shown as English.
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

// Automatic is -1, so everything shifts by one: -1 gives 0, English (1) gives 2, 4 gives 5. The
// result is always within the six entries, which the draw function subscripts unchecked.
int language_combo_index(AppLanguage language) {
    const int value = static_cast<int>(language);
    // Stored values outside -1..4 read as English.
    if (value < -1 || value >= int(language_count)) return int(AppLanguage::English) + 1;
    return value + 1;
}

// Inverse of language_combo_index for 0..5; the index is not range-checked here.
AppLanguage language_for_combo_index(int index) { return static_cast<AppLanguage>(index - 1); }

void apply_fullscreen(SDL_Window* window, bool fullscreen) {
    if (window == nullptr) return;
    (void)SDL_SetWindowFullscreen(window, fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
}

namespace {

// ImGui edits a bool, so the stored byte goes through a copy and is written back, as 0 or 1, only
// when toggled.
bool checkbox(const Settings& settings, const char* english, uint8_t& value) {
    bool on = value != 0;
    const bool changed = ImGui::Checkbox(translate_ui(settings, english), &on);
    check_fit_inside(translate_ui(settings, english));
    if (changed) value = on ? 1 : 0;
    return changed;
}

}  // namespace

namespace {

float volume_label_width(const Settings& settings) {
    return ImGui::CalcTextSize(translate_ui(settings, "Volume")).x + ImGui::GetStyle().ItemInnerSpacing.x;
}

// The volume slider with its label, and whether Mute fits beside it.
float volume_width(const Settings& settings, float avail_w) {
    // With a 60 pixel label, 600 available gives a 360 slider and 420 in all; 300 available gives
    // a 240 slider that fills the row.
    const float label_w = volume_label_width(settings);
    return std::min(360.0f, avail_w - label_w) + label_w;
}

bool mute_beside_volume(const Settings& settings, float avail_w) {
    const ImGuiStyle& style = ImGui::GetStyle();
    const float mute_w =
        ImGui::GetFrameHeight() + style.ItemInnerSpacing.x + ImGui::CalcTextSize(translate_ui(settings, "Mute")).x;
    return volume_width(settings, avail_w) + style.ItemSpacing.x + mute_w <= avail_w;
}

}  // namespace

// Mirrors the layout of draw_video_audio_tab line by line, so a row added or removed there must
// change here too. Each line counts its height plus the vertical item spacing.
float video_audio_tab_need(const Settings& settings, const AudioOutput& audio, float avail_w) {
    const float sp = ImGui::GetStyle().ItemSpacing.y;
    const float text_line = ImGui::GetTextLineHeight() + sp;
    const float frame_line = ImGui::GetFrameHeight() + sp;
    // Spacing, label, combo, spacing, three checkboxes, spacing, separator,
    // spacing, the volume (and Mute under it when it does not fit beside).
    float h = sp + text_line + frame_line + sp + 3 * frame_line + 3 * sp + frame_line;
    if (!mute_beside_volume(settings, avail_w)) h += frame_line;
    // The message wraps at avail_w, so it may take several lines.
    if (!has_audio_stream(audio))
        h += ImGui::CalcTextSize(translate_ui(settings, "No audio device is available."), nullptr, false, avail_w).y + sp;
    return h - sp;  // nothing follows the last line
}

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
                // Saved at once, apart from `changed`, since a language choice needs no new audio
                // gain.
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
    // `|=` always evaluates its right side; a short-circuiting `||` would leave this checkbox
    // undrawn in the frame an earlier one changed.
    changed |= checkbox(settings, "Integer scaling", settings.integer_scale);
    changed |= checkbox(settings, "Pause when switching applications", settings.pause_unfocused);

    ImGui::Spacing();
    ImGui::Separator();
    ImGui::Spacing();
    int volume = settings.volume;
    // As wide as the combo, less the label beside it in a narrow window.
    const float avail_w = ImGui::GetContentRegionAvail().x;
    ImGui::SetNextItemWidth(volume_width(settings, avail_w) - volume_label_width(settings));
    if (ImGui::SliderInt(translate_ui(settings, "Volume"), &volume, 0, 100, "%d%%")) {
        // Dragging is heard immediately, but saving waits for the release, so one drag does not
        // save on every step.
        settings.volume = volume;
        set_audio_gain(audio, settings.volume, settings.mute != 0);
    }
    // Asks about the last item submitted, so it must stay before the Mute checkbox.
    const bool volume_released = ImGui::IsItemDeactivatedAfterEdit();
    check_fit_inside(translate_ui(settings, "Volume"));
    // Mute beside the volume when it fits: a short window keeps it in view.
    if (mute_beside_volume(settings, avail_w)) ImGui::SameLine();
    changed |= checkbox(settings, "Mute", settings.mute);
    if (!has_audio_stream(audio)) ImGui::TextWrapped("%s", translate_ui(settings, "No audio device is available."));

    if (changed || volume_released) {
        // Brings a toggled Mute into effect; the volume setting itself is kept while muted.
        set_audio_gain(audio, settings.volume, settings.mute != 0);
        if (save_settings) save_settings();
    }
}

}  // namespace pn
