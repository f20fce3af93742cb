#pragma once
// The launcher's "Video and audio" tab: interface language, display options,
// volume and mute.
#include <SDL2/SDL.h>

#include <array>
#include <functional>
#include <string>

#include "app/audio_output.h"
#include "session/settings.h"

namespace pn {

// The six entries of the language combo: "Automatic (<automatic language>)"
// in the interface language, then the five language names.
std::array<std::string, 6> language_combo_entries(const Settings& settings, AppLanguage automatic);
// The combo's selected entry for a language, and the language of an entry.
int language_combo_index(AppLanguage language);
AppLanguage language_for_combo_index(int index);

// Switches the window between fullscreen (the desktop's own mode) and a window;
// the result is ignored, as for F11. A null window is left alone.
void apply_fullscreen(SDL_Window* window, bool fullscreen);

// Draws the tab's body inside the current ImGui window. Every change of a
// setting is saved at once through `save_settings` (the volume slider only when
// it is released); the volume reaches the audio output while it is dragged.
void draw_video_audio_tab(Settings& settings, AudioOutput& audio, SDL_Window* window,
                          const std::function<void()>& save_settings);
// The height the tab's body needs, `avail_w` wide, in the current style.
float video_audio_tab_need(const Settings& settings, const AudioOutput& audio, float avail_w);

}  // namespace pn
