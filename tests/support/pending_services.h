#pragma once
// Probes for neighbouring operations that other modules are still building:
// each answers whether the operation does its work yet, so a test that needs
// it can skip until it lands instead of asserting on a placeholder.
namespace pn::test {

bool actor_setters_built();         // set_actor_script and the other actor setters
bool screen_effect_start_built();   // start_screen_effect_checked
bool background_start_built();      // start_background_script
bool glyph_drawing_built();         // draw_glyph
bool background_script_start_built();  // start_background_script_checked
bool made_item_removal_built();     // remove_made_item

}  // namespace pn::test
