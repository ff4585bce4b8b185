// The engine's smaller player-side services on an engine object that is not initialised: the MIDI lists
// and the port they open, the icon address rule, the member login comparison and the VST-mode indicator.

#include <IQLMIDIPort.h>
#include <QLAppEngine.h>
#include <QLMainWidgets.h>
#include <QLWgtIcon.h>
#include <QLWgtUndef.h>

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

/** The engine lets its tests set fields that only its start record sets. */
class QLAppEngineTestAccess {
public:
    // The class must stay outside the unnamed namespace: inside it, the name would be a different
    // type without access to the engine's fields.
    static void setMemberLimit(QLApp_& engine, int limit) { engine.m_member_limit = limit; }
};

namespace {

// Open succeeds each time, so a false from open_midi_port means that the engine found no endpoint
// to open, not that opening failed.
class FakeMidiPort final : public IQLMIDIPort {
public:
    explicit FakeMidiPort(std::vector<QLMIDIEndPoint> endpoints) : m_endpoints(std::move(endpoints)) {}
    bool Open(const QLMIDIEndPoint& endpoint) override {
        // Records the port key, not the name, because two endpoints may share a name. `at` throws
        // on an endpoint without that key, so build them with endpoint().
        opened.push_back(endpoint.keys.at("port"));
        return true;
    }
    void Close() override {}
    const std::vector<QLMIDIEndPoint>& EndPointList() override { return m_endpoints; }

    std::vector<std::string> opened;

private:
    std::vector<QLMIDIEndPoint> m_endpoints;
};

QLMIDIEndPoint endpoint(const std::string& name, const std::string& port) {
    return QLMIDIEndPoint{name, {{"port", port}}};
}

class PlayerServicesTest : public ::testing::Test {
protected:
    QLApp_ engine;
    QLMainWidgets& w = engine.mainWidgets();
    // The MIDI list gets the addresses of these two states, not their values. A test can change
    // one later and the list follows without being initialised again.
    QL_VIEW_STATE active = QL_VIEW_STATE_SHOW;
    QL_VIEW_STATE inert = QL_VIEW_STATE_NOOP;
};

TEST_F(PlayerServicesTest, WithoutEndpointsTheListIsInertAndNothingIsOpened) {
    // No endpoints: the list gets one placeholder row with value -1 and takes its view state from
    // `inert`, although a stored name is passed.
    engine.initialize_midi_list(&w.midi_input_devices, &active, &inert, {}, "keys");
    EXPECT_EQ(w.midi_input_devices.entries, std::vector<std::string>{"--"});
    EXPECT_EQ(w.midi_input_devices.entry_values, std::vector<std::int32_t>{-1});
    EXPECT_EQ(w.midi_input_devices.selected_index, 0);
    EXPECT_EQ(w.midi_input_devices.ViewState(), QL_VIEW_STATE_NOOP);
    FakeMidiPort none({});
    EXPECT_TRUE(engine.open_midi_port(&none, &w.midi_input_devices)) << "nothing to open";
    EXPECT_TRUE(none.opened.empty());
}

TEST_F(PlayerServicesTest, TheLastOfTwoEqualNamesIsSelectedAndTheFirstIsOpened) {
    FakeMidiPort port({endpoint("keys", "a"), endpoint("pads", "b"), endpoint("keys", "c")});
    // "keys" matches rows 0 and 2, and the later match wins, so row 2 is selected.
    engine.initialize_midi_list(&w.midi_input_devices, &active, &inert, port.EndPointList(), "keys");
    EXPECT_EQ(w.midi_input_devices.entries, (std::vector<std::string>{"keys", "pads", "keys"}));
    EXPECT_EQ(w.midi_input_devices.entry_values, (std::vector<std::int32_t>{-1, -1, -1}));
    EXPECT_EQ(w.midi_input_devices.selected_index, 2);
    EXPECT_TRUE(engine.open_midi_port(&port, &w.midi_input_devices));
    // Opening looks up the selected row's name from the start of the port's list and not by row
    // number, so row 2 opens endpoint "a", not "c".
    EXPECT_EQ(port.opened, std::vector<std::string>{"a"});

    engine.initialize_midi_list(&w.midi_input_devices, &active, &inert, port.EndPointList(), "gone");
    EXPECT_EQ(w.midi_input_devices.selected_index, 0) << "no name matches";

    FakeMidiPort unplugged({endpoint("other", "x")});
    // The list still has "keys" selected from the call above, while this port offers only "other".
    EXPECT_FALSE(engine.open_midi_port(&unplugged, &w.midi_input_devices)) << "the chosen name is gone";
    FakeMidiPort empty({});
    EXPECT_FALSE(engine.open_midi_port(&empty, &w.midi_input_devices));

    active = QL_VIEW_STATE_NOOP;  // MIDI control switched off
    // The same port and selection failed a moment ago. With the list inert nothing is looked up,
    // and having nothing to open counts as success.
    EXPECT_TRUE(engine.open_midi_port(&unplugged, &w.midi_input_devices));
    EXPECT_TRUE(unplugged.opened.empty());
}

TEST_F(PlayerServicesTest, IconTakesOnlyWebAddressesItDoesNotShowAlready) {
    QLWgtIcon icon;
    // Any value but -1, so that the first accepted address visibly resets it.
    icon.value = 3;
    struct Case {
        const char* address;
        bool taken;
    };
    const Case cases[] = {
        {"http://", false}, {"https://", false}, {"ftp://host/a.png", false},
        {"", false},        {"https://a", true}, {"https://a", false},  // the same address again
        {"http://b", true}, {"HTTP://c", false},
    };
    for (const Case& c : cases) {
        const std::string before = icon.text;
        EXPECT_EQ(engine.set_icon_uri(&icon, c.address), c.taken) << c.address;
        if (c.taken) {
            EXPECT_EQ(icon.text, c.address);
            EXPECT_EQ(icon.value, -1);
        } else {
            EXPECT_EQ(icon.text, before) << c.address;
        }
    }
}

TEST_F(PlayerServicesTest, LoginChangesCountOnlyBelowTheMemberLimitAndForArrivals) {
    // Limit 2 leaves slots 0 and 1 to be compared.
    QLAppEngineTestAccess::setMemberLimit(engine, 2);
    std::array<rtp_ses::MemberID, 10> snapshot;
    std::array<rtp_ses::MemberID, 10> now;
    EXPECT_FALSE(engine.login_member_changed(snapshot, now));
    now[2] = rtp_ses::MemberID("beyond-limit");
    EXPECT_FALSE(engine.login_member_changed(snapshot, now)) << "slots 2 to 9 are ignored at limit 2";
    now[1] = rtp_ses::MemberID("arrived");
    EXPECT_TRUE(engine.login_member_changed(snapshot, now));
    // The test itself makes the new state the old one, as the next comparison needs.
    snapshot = now;
    EXPECT_FALSE(engine.login_member_changed(snapshot, now));
    now[1] = rtp_ses::MemberID("replaced");
    EXPECT_TRUE(engine.login_member_changed(snapshot, now)) << "another member in the slot";
    snapshot = now;
    // A default-constructed id stands for an empty slot.
    now[1] = rtp_ses::MemberID();
    EXPECT_FALSE(engine.login_member_changed(snapshot, now)) << "an emptied slot alone does not count";
}

TEST_F(PlayerServicesTest, VstModeIndicatorFollowsTheDriverList) {
    // The engine's own driver until Initialize is the null driver: its list is empty.
    w.vst_mode_cell = QL_VIEW_STATE_SHOW;
    // The cell was set to SHOW just before, so HIDE can only come from this call.
    engine.update_vst_mode_view_state();
    EXPECT_EQ(w.vst_mode.ViewState(), QL_VIEW_STATE_HIDE) << "an empty driver list hides the indicator";
}

TEST_F(PlayerServicesTest, MetronomeToneListHoldsTheThreeTones) {
    EXPECT_EQ(w.metronome_tones.entries, (std::vector<std::string>{"", "", ""}));
    // These values are the tone numbers that set_metronome_tone takes: 2 is the highest accepted,
    // 3 the first refused.
    EXPECT_EQ(w.metronome_tones.entry_values, (std::vector<std::int32_t>{0, 1, 2}));
    EXPECT_EQ(w.metronome_tones.selected_index, 0);
    EXPECT_TRUE(engine.set_metronome_tone(2));
    EXPECT_FALSE(engine.set_metronome_tone(3)) << "the click functions refuse a tone above 2";
    // A refused tone does not keep the next valid one from being set.
    EXPECT_TRUE(engine.set_metronome_tone(0));
}

}  // namespace
