/* The capture source's life: unplugging stops capture and plugging in again restarts it
 * with the saved mode and connections, unless the source was hidden while deactivating
 * when not showing; updates restart only on a change; a missing device stays first and
 * disabled in the lists and starts capturing when it arrives. */
#include "decklink-test.h"

#include "zub-properties.h"
#include "zub-source-object.h"

namespace
{

// With kModel this makes the device hash, "41_UltraStudio HD Mini", that the last test selects.
constexpr int64_t kId = 41;
const char *const kModel = "UltraStudio HD Mini";

// Flattens a property list into "name=value" strings paired with the disabled flag, so one
// comparison checks order, labels, values and state together. An enabled entry HDMI with the
// integer 2 becomes {"HDMI=2", false}.
std::vector<std::pair<std::string, bool>> items(zub_property_t *list)
{
	std::vector<std::pair<std::string, bool>> out;
	for (size_t i = 0; i < zub_property_list_item_count(list); i++) {
		const char *text = zub_property_list_item_string(list, i);
		// Device entries carry strings and mode or connection entries carry integers; a null
		// string selects the integer form.
		const std::string value =
		    text ? text : std::to_string(zub_property_list_item_int(list, i));
		out.push_back({std::string(zub_property_list_item_name(list, i)) + "=" + value,
			       zub_property_list_item_disabled(list, i)});
	}
	return out;
}

} // namespace

class SourceLifeTest : public DeckLinkCoreTest
{
      protected:
	// Creates an input on the test card with mode 5 and fixed connections. The extra text must be
	// bare JSON members without braces, because it is joined into the same object; the comma is
	// added only when there is something to join, which keeps the JSON valid.
	zub_source_t *capture(const std::string &extra)
	{
		return make_input(capture_json(kId, kModel, 5,
					       "\"video_connection\": 2, \"audio_connection\": 4" +
						   (extra.empty() ? "" : ", " + extra)));
	}
	static void show(zub_source_t *source)
	{
		decklink_input_info.show(zub_obj_get_data(source));
	}
	static void hide(zub_source_t *source)
	{
		decklink_input_info.hide(zub_obj_get_data(source));
	}
	// The count is read before waiting, so frames delivered earlier cannot satisfy the check. From
	// a count of 10 it needs 13, that is, at least three new frames.
	bool flowing(int card)
	{
		const uint64_t before = decklink_sim_input_state(card).frames;
		return wait_until(
		    [&] { return decklink_sim_input_state(card).frames > before + 2; });
	}
};

TEST_F(SourceLifeTest, ReplugRestartsWithTheSavedModeAndConnections)
{
	const int card = plug(capture_card(kModel, kId));
	zub_source_t *source = capture("");
	ASSERT_NE(source, nullptr);
	ASSERT_TRUE(input_of(source)->IsCapturing());
	EXPECT_TRUE(flowing(card));

	decklink_sim_unplug(card);
	decklink_sim_settle();
	EXPECT_FALSE(input_of(source)->IsCapturing());
	// The input must let go of the device instance as well as stop, since the card behind it is
	// gone.
	EXPECT_EQ(input_of(source)->GetInstance(), nullptr);

	ASSERT_TRUE(decklink_sim_replug(card));
	decklink_sim_settle();
	ASSERT_TRUE(input_of(source)->IsCapturing());
	// One copy of the state is taken, so the checks below all describe the same moment.
	const DeckLinkSimInputState state = decklink_sim_input_state(card);
	EXPECT_EQ(state.mode, dl_fourcc("t180"));
	EXPECT_EQ(state.video_connection, 2);
	EXPECT_EQ(state.audio_connection, 4);
	// Creation was the first start and the replug the second; the simulator's count carries on
	// across the unplug.
	EXPECT_EQ(state.starts, 2u);
	EXPECT_TRUE(flowing(card));

	// Losing the device must leave the saved choice intact, as the restart depends on it. The
	// settings reference is released after the last read.
	zub_data_t *settings = zub_source_get_settings(source);
	EXPECT_STREQ(zub_data_get_string(settings, "device_name"), kModel);
	EXPECT_STREQ(zub_data_get_string(settings, "mode_name"), "180p60");
	EXPECT_EQ(zub_data_get_int(settings, "mode_id"), 5);
	zub_data_release(settings);
}

TEST_F(SourceLifeTest, HiddenSourcesDeactivatingWhenNotShowingStayOffWhenReplugged)
{
	const int card = plug(capture_card(kModel, kId));
	zub_source_t *source = capture("\"deactivate_when_not_showing\": true");
	ASSERT_NE(source, nullptr);
	ASSERT_TRUE(input_of(source)->IsCapturing());

	// Hiding stops capture while the card is still present, so the later unplug finds an input
	// that is already off.
	hide(source);
	EXPECT_FALSE(input_of(source)->IsCapturing());
	decklink_sim_unplug(card);
	decklink_sim_settle();
	ASSERT_TRUE(decklink_sim_replug(card));
	decklink_sim_settle();
	EXPECT_FALSE(input_of(source)->IsCapturing());
	// Still the start from creation: the returning card did not cause even a brief restart.
	EXPECT_EQ(decklink_sim_input_state(card).starts, 1u);

	// Showing the source is what brings capture back, with the mode saved before it was hidden.
	show(source);
	ASSERT_TRUE(input_of(source)->IsCapturing());
	EXPECT_EQ(decklink_sim_input_state(card).mode, dl_fourcc("t180"));
	EXPECT_EQ(decklink_sim_input_state(card).starts, 2u);
}

TEST_F(SourceLifeTest, UpdatesRestartOnlyOnAChange)
{
	const int card = plug(capture_card(kModel, kId));
	zub_source_t *source = capture("");
	ASSERT_NE(source, nullptr);
	DeckLinkDeviceInstance *instance = input_of(source)->GetInstance();
	ASSERT_NE(instance, nullptr);

	// The steps build on each other. Settings accumulate, so "channel format" still expects the
	// hp60 chosen by "mode", and starts is the running total since creation, so a step that
	// changes nothing repeats the previous number.
	const struct {
		const char *name;
		std::string json;
		uint64_t starts;
		dl_code_t mode;
	} steps[] = {
	    {"unchanged", "{}", 1, dl_fourcc("t180")},
	    {"swap", "{\"swap\": true}", 2, dl_fourcc("t180")},
	    {"swap again unchanged", "{\"swap\": true}", 2, dl_fourcc("t180")},
	    {"mode", "{\"mode_id\": 3}", 3, dl_fourcc("hp60")},
	    {"channel format", "{\"channel_format\": 6}", 4, dl_fourcc("hp60")},
	};
	for (const auto &s : steps) {
		SCOPED_TRACE(s.name);
		update(source, s.json);
		EXPECT_TRUE(input_of(source)->IsCapturing());
		// A restart for changed settings keeps the same device instance; only a new device hash,
		// as below, moves to another.
		EXPECT_EQ(input_of(source)->GetInstance(), instance);
		EXPECT_EQ(decklink_sim_input_state(card).starts, s.starts);
		EXPECT_EQ(decklink_sim_input_state(card).mode, s.mode);
	}

	const int other = plug(capture_card("DeckLink Mini Recorder", 42));
	update(source, "{\"device_hash\": \"42_DeckLink Mini Recorder\"}");
	EXPECT_TRUE(input_of(source)->IsCapturing());
	ASSERT_NE(input_of(source)->GetInstance(), nullptr);
	EXPECT_EQ(input_of(source)->GetInstance()->GetDevice()->DeviceHash(),
		  "42_DeckLink Mini Recorder");
	// Checking both cards shows that the first was stopped, not just that the second was started.
	EXPECT_FALSE(decklink_sim_input_state(card).streaming);
	EXPECT_TRUE(decklink_sim_input_state(other).streaming);
}

TEST_F(SourceLifeTest, AMissingDeviceIsListedFirstDisabledAndCapturesWhenItArrives)
{
	plug(capture_card(kModel, kId));
	// No plugged card has this hash. The input stays idle and does not fall back to the card that
	// is present.
	zub_source_t *source = make_input(
	    "{\"device_hash\": \"9_Gone\", \"device_name\": \"Gone Card\", \"mode_id\": 2, "
	    "\"mode_name\": \"1080p50\"}");
	ASSERT_NE(source, nullptr);
	EXPECT_FALSE(input_of(source)->IsCapturing());

	zub_properties_t *props = zub_source_properties(source);
	ASSERT_NE(props, nullptr);
	/* The form's own copy: what the user picks is not saved yet. */
	zub_data_t *saved = zub_source_get_settings(source);
	zub_data_t *settings = zub_data_create();
	zub_data_apply(settings, saved);
	zub_data_release(saved);
	zub_property_t *devices = zub_properties_get(props, "device_hash");
	// The callback run here fills the mode, format and connection lists for the device held in the
	// settings passed in.
	EXPECT_TRUE(zub_property_modified(devices, settings));
	const std::vector<std::pair<std::string, bool>> want_devices = {
	    {"Gone Card=9_Gone", true}, {std::string(kModel) + "=41_" + kModel, false}};
	EXPECT_EQ(items(devices), want_devices);
	// With no device to ask, the saved mode_name and mode_id supply the single entry, disabled
	// like the device itself.
	const std::vector<std::pair<std::string, bool>> want_modes = {{"1080p50=2", true}};
	EXPECT_EQ(items(zub_properties_get(props, "mode_id")), want_modes);
	EXPECT_EQ(items(zub_properties_get(props, "channel_format")).size(), 2u);
	EXPECT_TRUE(items(zub_properties_get(props, "video_connection")).empty());

	/* The present device fills the lists from what it offers. */
	zub_data_set_string(settings, "device_hash", (std::to_string(kId) + "_" + kModel).c_str());
	EXPECT_TRUE(zub_property_modified(devices, settings));
	const std::vector<std::pair<std::string, bool>> want_video = {{"SDI=1", false},
								      {"HDMI=2", false}};
	EXPECT_EQ(items(zub_properties_get(props, "video_connection")), want_video);
	const std::vector<std::pair<std::string, bool>> want_audio = {{"Embedded=1", false},
								      {"Analog=4", false}};
	EXPECT_EQ(items(zub_properties_get(props, "audio_connection")), want_audio);
	const auto modes = items(zub_properties_get(props, "mode_id"));
	// This check is fatal because the lines below index into the vector.
	ASSERT_EQ(modes.size(), 6u);
	EXPECT_EQ(modes[0].first, "Auto=-1");
	EXPECT_EQ(modes[1].first, "1080p59.94=1");
	EXPECT_EQ(items(zub_properties_get(props, "channel_format")).size(), 7u);

	// Auto (-1) hides the pixel format and offers the 10-bit choice; a fixed mode such as 2 does
	// the reverse.
	for (long long id : {-1ll, 2ll}) {
		zub_data_set_int(settings, "mode_id", id);
		zub_property_modified(zub_properties_get(props, "mode_id"), settings);
		EXPECT_EQ(zub_property_visible(zub_properties_get(props, "pixel_format")),
			  id != -1);
		EXPECT_EQ(zub_property_visible(zub_properties_get(props, "allow_10_bit")),
			  id == -1);
	}
	zub_data_release(settings);
	zub_properties_destroy(props);

	// Id 9 and model "Gone" give the saved hash "9_Gone".
	DeckLinkSimDevice gone = capture_card("Gone", 9);
	gone.display = "Gone Card";
	const int card = plug(gone);
	// No update is sent in between: the arrival alone starts capture, in the mode saved as id 2.
	ASSERT_TRUE(input_of(source)->IsCapturing());
	EXPECT_EQ(decklink_sim_input_state(card).mode, dl_fourcc("Hp50"));
}
