/*
 * Draws the Cable Link tab, works out the height it needs and carries out its buttons. Drawing and
 * measuring both start from a CableLinkTabView, derived afresh on each call from the settings, the
 * machine and the link, so they agree on which lines appear. A button changes the session's link,
 * and the next view shows the outcome. A line added to the drawing must also be added to the
 * height, in the same order of spacings.
 */
#include "app/cable_link_tab.h"

#include <imgui.h>

#include <algorithm>

#include "app/app_state.h"
#include "app/translation.h"
#include "app/ui_fit.h"

namespace pn {

CableLinkTabView cable_link_tab_view(const Settings& settings, bool machine_exists, bool playable,
                                     const CableLinkOwner& link) {
    CableLinkTabView view;
    const LinkState state = link_state(link);
    // A new link can start from idle or after a failure, so a failed attempt can be retried
    // without disconnecting first. While listening, connecting or connected, the controls are off.
    view.controls_enabled = machine_exists && playable && (state == kLinkIdle || state == kLinkFailed);
    view.start_hint = !machine_exists;
    switch (state) {
    case kLinkListening:
        view.state_line = translate_ui(settings, "Waiting for the other PC...");
        break;
    case kLinkConnecting:
        view.state_line = translate_ui(settings, "Connecting...");
        break;
    case kLinkConnected:
        view.state_line = translate_ui(settings, "Connected");
        break;
    case kLinkFailed:
        // The link's error text serves as the key for the translation.
        view.state_line = translate_ui(settings, link_error_text(link));
        break;
    // Idle lands here, as does any state without a case of its own.
    default:
        view.state_line = translate_ui(settings, "Disconnected");
        break;
    }
    const std::string address = link_address_text(link);
    if (!address.empty()) view.address_line = "IP: " + address;
    // A failed link counts as well, so after a failure both Disconnect and the connection controls
    // are usable.
    view.can_disconnect = state != kLinkIdle;
    return view;
}

void create_link_connection(AppState& app) { host_link(app.game_session.link, kCableLinkPort, false); }

void join_link_connection(AppState& app) {
    // The address is read as a C string, so the forced terminator keeps the read inside the 64
    // bytes; at most 63 characters are used.
    app.link_address.back() = '\0';
    join_link(app.game_session.link, std::string(app.link_address.data()), kCableLinkPort);
}

void disconnect_link(AppState& app) {
    reset_cable_link(app.game_session.link);
    update_link(app.game_session.link, app.game_session.link_record);
}

float cable_link_tab_need(const AppState& app, float avail_w) {
    const Settings& settings = app.settings;
    const CableLinkTabView view =
        cable_link_tab_view(settings, app.game_session.machine != nullptr, game_playable(app), app.game_session.link);
    const float sp = ImGui::GetStyle().ItemSpacing.y;
    const float text_line = ImGui::GetTextLineHeight() + sp;
    const float frame_line = ImGui::GetFrameHeight() + sp;
    // Measures text broken at avail_w, as TextWrapped breaks it when drawing, and adds the spacing
    // that follows each item.
    auto wrapped = [&](const char* text) { return ImGui::CalcTextSize(text, nullptr, false, avail_w).y + sp; };
    // Spacing, the introduction, spacing, Create connection, spacing, the
    // address label and field, Join by IP, spacing, then the state lines.
    float h = sp + wrapped(translate_ui(settings, "Connect two PCs on the same network, then choose Trade in Tup-Fair.")) +
              sp + frame_line + sp + text_line + 2 * frame_line + sp;
    if (view.start_hint) h += wrapped(translate_ui(settings, "Start the game before connecting."));
    h += wrapped(view.state_line.c_str());
    if (!view.address_line.empty()) h += wrapped(view.address_line.c_str());
    if (view.can_disconnect) h += frame_line;
    return h - sp;  // nothing follows the last line
}

void draw_cable_link_tab(AppState& app) {
    const Settings& settings = app.settings;
    // A snapshot for this frame: a click below changes the link at once, but the state line shows
    // it on the next draw.
    const CableLinkTabView view =
        cable_link_tab_view(settings, app.game_session.machine != nullptr, game_playable(app), app.game_session.link);

    ImGui::Spacing();
    ImGui::TextWrapped("%s", translate_ui(settings, "Connect two PCs on the same network, then choose Trade in Tup-Fair."));
    check_fit_inside("Connect two PCs");
    ImGui::Spacing();

    // Covers the two buttons and the address field. Disconnect stays outside, since it is needed
    // in the very states that switch these off.
    ImGui::BeginDisabled(!view.controls_enabled);
    if (ImGui::Button(translate_ui(settings, "Create connection"), ImVec2(220, 0))) create_link_connection(app);
    check_fit_framed(translate_ui(settings, "Create connection"));
    ImGui::Spacing();
    ImGui::TextUnformatted(translate_ui(settings, "Other PC's IP (IPv4)"));
    check_fit_inside(translate_ui(settings, "Other PC's IP (IPv4)"));
    // At most 300 pixels wide, less when the tab is narrower.
    ImGui::SetNextItemWidth(std::min(300.0f, ImGui::GetContentRegionAvail().x));
    // Edits the buffer in place, so the typed address outlives the frame; the label after ## is an
    // id and is not shown.
    ImGui::InputText("##link-ip", app.link_address.data(), app.link_address.size());
    if (ImGui::Button(translate_ui(settings, "Join by IP"), ImVec2(220, 0))) join_link_connection(app);
    check_fit_framed(translate_ui(settings, "Join by IP"));
    ImGui::EndDisabled();

    ImGui::Spacing();
    if (view.start_hint) ImGui::TextWrapped("%s", translate_ui(settings, "Start the game before connecting."));
    ImGui::TextWrapped("%s", view.state_line.c_str());
    check_fit_inside(view.state_line.c_str());
    if (!view.address_line.empty()) ImGui::TextWrapped("%s", view.address_line.c_str());
    if (view.can_disconnect) {
        if (ImGui::Button(translate_ui(settings, "Disconnect"))) disconnect_link(app);
        check_fit_framed(translate_ui(settings, "Disconnect"));
    }
}

}  // namespace pn
