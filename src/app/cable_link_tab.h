#pragma once
// The launcher's Cable Link tab: one PC creates the connection and shows its
// addresses, the other types one of them and joins; either can disconnect.
#include <string>

#include "link/cable_link.h"
#include "session/settings.h"

namespace pn {

struct AppState;

// What the tab shows for the game and the link, its texts translated.
struct CableLinkTabView {
    bool controls_enabled = false;  // Create connection, the address field, Join by IP
    bool start_hint = false;        // "Start the game before connecting."
    std::string state_line;
    std::string address_line;  // "IP: ..." after creating a connection, else empty
    bool can_disconnect = false;
};

CableLinkTabView cable_link_tab_view(const Settings& settings, bool machine_exists, bool playable,
                                     const CableLinkOwner& link);

// The tab's buttons. Creating and joining replace the link with a fresh one
// on port 24816; disconnecting resets it and lets the link record see it go
// down at once.
void create_link_connection(AppState& app);
void join_link_connection(AppState& app);
void disconnect_link(AppState& app);

void draw_cable_link_tab(AppState& app);
// The height the tab's body needs, `avail_w` wide, in the current style.
float cable_link_tab_need(const AppState& app, float avail_w);

}  // namespace pn
