/*
 * Checks what the cable link tab shows and allows while the game and the link change state. The
 * fixture owns an AppState, and view() computes a new CableLinkTabView from it; a view is a
 * snapshot, so the tests change the state first and then ask again. Texts are compared in French,
 * which is set before the AppState is built. The link is driven through the join, host and
 * disconnect calls and by a raw peer that plays the other side of the handshake.
 */
#include "app/cable_link_tab.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "app/app_state.h"
#include "headless_ui.h"
#include "support/guest_builder.h"
#include "support/link_peer.h"
#include "support/temp_folder.h"

namespace pn {
namespace {

class CableLinkTab : public test::HeadlessUi {
protected:
    void SetUp() override {
        HeadlessUi::SetUp();
        Settings settings = default_settings();
        settings.language = AppLanguage::French;
        app = std::make_unique<AppState>(folder.path(), settings, "");
    }
    void running_machine() {
        app->game_session.machine = test::make_core();
        app->game_session.machine->running = 1;
    }
    CableLinkTabView view() const {
        return cable_link_tab_view(app->settings, app->game_session.machine != nullptr, game_playable(*app),
                                   app->game_session.link);
    }

    // Declared before app and so destroyed after it: the folder outlives the AppState that was
    // given its path.
    test::TempFolder folder;
    std::unique_ptr<AppState> app;
};

TEST_F(CableLinkTab, ControlsNeedAPlayableGameAndAnIdleOrFailedLink) {
    CableLinkTabView v = view();
    EXPECT_FALSE(v.controls_enabled);
    EXPECT_TRUE(v.start_hint);
    EXPECT_EQ(v.state_line, "Déconnecté");
    EXPECT_TRUE(v.address_line.empty());
    EXPECT_FALSE(v.can_disconnect);

    running_machine();
    v = view();
    EXPECT_TRUE(v.controls_enabled);
    EXPECT_FALSE(v.start_hint);

    // The machine still exists and still counts as running. The fault alone makes it unplayable
    // and locks the controls, while the start hint stays away because a machine is there.
    app->game_session.machine->fault.kind = kFaultBadAccess;
    v = view();
    EXPECT_FALSE(v.controls_enabled) << "a faulted game cannot trade";
    EXPECT_FALSE(v.start_hint);
}

TEST_F(CableLinkTab, AFailedJoinShowsTheTranslatedErrorAndCanBeRetried) {
    running_machine();
    join_link_connection(*app);  // nothing typed
    CableLinkTabView v = view();
    EXPECT_EQ(link_state(app->game_session.link), kLinkFailed);
    EXPECT_EQ(v.state_line, "Saisissez une adresse IPv4 valide.");
    EXPECT_TRUE(v.controls_enabled);
    EXPECT_TRUE(v.can_disconnect);

    // The typed text is used, whatever ends the buffer.
    std::memset(app->link_address.data(), '1', app->link_address.size());
    // At this point the buffer has no terminator. The join puts one into the last byte, and the
    // long run of ones before it is no IPv4 address, so the link fails again.
    join_link_connection(*app);
    EXPECT_EQ(app->link_address.back(), '\0');
    EXPECT_EQ(link_state(app->game_session.link), kLinkFailed);

    // Disconnect: a fresh idle link, and the record sees it down at once.
    app->game_session.link_record.connected = 1;
    // The record was set to connected by hand and nothing calls update_link here, so the zero
    // below must come from the disconnect itself.
    disconnect_link(*app);
    v = view();
    EXPECT_EQ(link_state(app->game_session.link), kLinkIdle);
    EXPECT_EQ(app->game_session.link_record.connected, 0);
    EXPECT_EQ(v.state_line, "Déconnecté");
    EXPECT_FALSE(v.can_disconnect);
}

TEST_F(CableLinkTab, ListeningShowsTheAddressUntilDisconnected) {
    running_machine();
    host_link(app->game_session.link, 0, true);  // any free port, so tests never collide
    ASSERT_EQ(link_state(app->game_session.link), kLinkListening);
    CableLinkTabView v = view();
    EXPECT_EQ(v.state_line, "En attente de l'autre PC...");
    EXPECT_EQ(v.address_line, "IP: 127.0.0.1");
    EXPECT_FALSE(v.controls_enabled);
    EXPECT_TRUE(v.can_disconnect);
    disconnect_link(*app);
    EXPECT_TRUE(view().address_line.empty());
}

TEST_F(CableLinkTab, ConnectingAndConnectedAreShownWithTheControlsLocked) {
    running_machine();
    CableLinkOwner& link = app->game_session.link;
    // The host side advances on this same thread, so the peer's waits need a step to run or no
    // frame would ever arrive.
    const auto step = [&] { update_link(link, app->game_session.link_record); };
    host_link(link, 0, true);
    test::RawPeer peer = test::RawPeer::connect_to(link_port(link));
    ASSERT_TRUE(peer.valid());
    LinkFrame hello{};
    // The host greets first. The link then stays in the connecting state until the peer's own
    // hello goes out below.
    ASSERT_TRUE(peer.receive_frame(hello, step));
    ASSERT_EQ(link_state(link), kLinkConnecting);
    CableLinkTabView v = view();
    EXPECT_EQ(v.state_line, "Connexion en cours...");
    EXPECT_FALSE(v.controls_enabled);
    EXPECT_TRUE(v.can_disconnect);

    ASSERT_TRUE(peer.send_frame(test::frame_of(kLinkHello)));
    ASSERT_TRUE(test::pump_until(step, [&] { return link_state(link) == kLinkConnected; }));
    v = view();
    EXPECT_EQ(v.state_line, "Connecté");
    EXPECT_FALSE(v.controls_enabled);
    EXPECT_TRUE(v.can_disconnect);
}

TEST_F(CableLinkTab, DrawsHeadlessWithoutTouchingTheLink) {
    for (bool machine : {false, true}) {
        if (machine) running_machine();
        for (int i = 0; i < 2; ++i) frame([&] { draw_cable_link_tab(*app); });
    }
    EXPECT_EQ(link_state(app->game_session.link), kLinkIdle);
}

}  // namespace
}  // namespace pn
