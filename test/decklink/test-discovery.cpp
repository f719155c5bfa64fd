/* Device discovery and devices: what a device reads when it arrives (modes and their ids,
 * identity hash, channels, connections, keying), finding and listing devices, change
 * callbacks across plugging and unplugging, and a missing driver. */
#include "decklink-test.h"

#include <memory>

namespace
{

// Records the hash while the callback runs and keeps no device pointer, so the list can still be
// read after a device has been removed.
struct Changes {
	std::vector<std::pair<std::string, bool>> seen;
	static void record(void *param, DeckLinkDevice *device, bool added)
	{
		static_cast<Changes *>(param)->seen.push_back({device->DeviceHash(), added});
	}
};

class DiscoveryTest : public ::testing::Test
{
      protected:
	void SetUp() override
	{
		// The driver has to be enabled before the search starts, as StartSearch fails without it.
		decklink_sim_enable(true);
		discovery = new DeckLinkDeviceDiscovery();
		ASSERT_TRUE(discovery->StartSearch());
	}
	void TearDown() override
	{
		// The discovery goes first, while the simulated driver it is searching with is still
		// there.
		discovery->Release();
		decklink_sim_reset();
	}
	// A device that is found comes with a reference, which the caller must give back with Release;
	// an unknown hash gives null.
	DeckLinkDevice *find(const std::string &hash)
	{
		return discovery->FindDeviceByHash(hash.c_str());
	}

	LogCapture log;
	DeckLinkDeviceDiscovery *discovery = nullptr;
};

// One row of the arrival table: change edits a fresh base_card before it is plugged, and the other
// fields are what the resulting device must report.
struct ArrivalCase {
	const char *name;
	std::function<void(DeckLinkSimDevice &)> change;
	std::string hash;
	std::vector<std::pair<long long, std::string>> inputs; /* id, name */
	// Output modes are numbered from 1 on their own, so this stays 1 even where the inputs begin
	// with Auto at -1.
	long long first_output;
	int channels;
	int64_t video_connections;
	bool external_keying;
};

// Starting point of the discovery tests. Its values are picked so that a fallback shows: 16
// channels differ from the fallback of 2, and the connections 1 | 2 | 32 = 35 differ from 0.
DeckLinkSimDevice base_card()
{
	DeckLinkSimDevice d;
	d.model = "DeckLink Duo";
	d.display = "DeckLink Duo (1)";
	d.persistent_id = 7;
	d.format_detection = false;
	d.max_audio_channels = 16;
	d.video_connections = 1 | 2 | 32;
	d.external_keying = true;
	d.output = true;
	d.input_modes = {decklink_sim_mode_1080p5994(), decklink_sim_mode_720p60()};
	d.output_modes = {decklink_sim_mode_1080p50(), decklink_sim_mode_1080p60()};
	return d;
}

// Ids count from 1 in the order the card lists its modes, and settings refer to modes by these
// ids.
const std::vector<std::pair<long long, std::string>> kPlainInputs = {{1, "1080p59.94"},
								     {2, "720p60"}};

// The hash is the id, an underscore and the model name. The persistent id is tried first, then the
// topological one, and without either the display name alone is used. An attribute that has been
// reset stands for a read that fails.
const ArrivalCase kArrivals[] = {
    {"persistent id", [](DeckLinkSimDevice &) {}, "7_DeckLink Duo", kPlainInputs, 1, 16, 35, true},
    {"format detection lists Auto first",
     [](DeckLinkSimDevice &d) { d.format_detection = true; },
     "7_DeckLink Duo",
     {{-1, "Auto"}, {1, "1080p59.94"}, {2, "720p60"}},
     1,
     16,
     35,
     true},
    {"a failed detection read lists no Auto",
     [](DeckLinkSimDevice &d) { d.format_detection.reset(); }, "7_DeckLink Duo", kPlainInputs, 1,
     16, 35, true},
    {"topological id when the persistent id fails",
     [](DeckLinkSimDevice &d) {
	     d.persistent_id.reset();
	     d.topological_id = -3;
     },
     "-3_DeckLink Duo", kPlainInputs, 1, 16, 35, true},
    {"display name without ids", [](DeckLinkSimDevice &d) { d.persistent_id.reset(); },
     "DeckLink Duo (1)", kPlainInputs, 1, 16, 35, true},
    {"Intensity Shuttle Thunderbolt has 8 channels unasked",
     [](DeckLinkSimDevice &d) {
	     // The channel count cannot be read here either, yet the result is 8 and not the usual 2:
	     // this model name is enough to decide.
	     d.model = "Intensity Shuttle Thunderbolt";
	     d.max_audio_channels.reset();
     },
     "7_Intensity Shuttle Thunderbolt", kPlainInputs, 1, 8, 35, true},
    {"a failed channel read gives 2", [](DeckLinkSimDevice &d) { d.max_audio_channels.reset(); },
     "7_DeckLink Duo", kPlainInputs, 1, 2, 35, true},
    {"a null mode uses no id",
     [](DeckLinkSimDevice &d) {
	     // The null entry comes first in the list. If it used up an id, 1080p59.94 would become 2
	     // and saved settings would point at the wrong mode.
	     DeckLinkSimMode null_mode;
	     null_mode.null_entry = true;
	     d.input_modes.insert(d.input_modes.begin(), null_mode);
     },
     "7_DeckLink Duo", kPlainInputs, 1, 16, 35, true},
    {"no attributes: no connections, no keying, 2 channels",
     [](DeckLinkSimDevice &d) {
	     // Detection is switched on but cannot be read without the attributes, so no Auto appears.
	     // The ids are out of reach as well, which is why the hash falls back to the display name.
	     d.attributes = false;
	     d.format_detection = true;
     },
     "DeckLink Duo (1)", kPlainInputs, 1, 2, 0, false},
};

} // namespace

TEST_F(DiscoveryTest, ArrivingDevicesReadTheirModesIdentityAndAttributes)
{
	for (const ArrivalCase &c : kArrivals) {
		SCOPED_TRACE(c.name);
		DeckLinkSimDevice card = base_card();
		c.change(card);
		const int number = decklink_sim_plug(card);
		// The simulator must settle after plugging and unplugging, before the lookup, so that the
		// discovery has dealt with the change.
		decklink_sim_settle();

		DeckLinkDevice *device = find(c.hash);
		ASSERT_NE(device, nullptr);
		std::vector<std::pair<long long, std::string>> inputs;
		for (DeckLinkDeviceMode *mode : device->InputModeList()) {
			inputs.push_back({mode->GetId(), mode->GetName()});
			// Looking up an id must give the very object in the list, not an equal copy; this
			// holds for Auto at -1 too.
			EXPECT_EQ(device->InputModeById(mode->GetId()), mode);
		}
		EXPECT_EQ(inputs, c.inputs);
		ASSERT_FALSE(device->OutputModeList().empty());
		EXPECT_EQ(device->OutputModeList()[0]->GetId(), c.first_output);
		EXPECT_EQ(device->OutputModeById(2)->GetName(), "1080p60");
		// The card has two output modes, so 3 is the first id past the end and must give null.
		EXPECT_EQ(device->OutputModeById(3), nullptr);
		EXPECT_EQ(device->MaxAudioChannels(), c.channels);
		EXPECT_EQ(device->VideoInputConnections(), c.video_connections);
		EXPECT_EQ(device->HasExternalKeying(), c.external_keying);
		EXPECT_FALSE(device->HasInternalKeying());
		EXPECT_EQ(device->DisplayName(), card.display);
		// The test's own reference is returned before the card is unplugged, so the lookup
		// afterwards shows that the discovery has let go of the device.
		device->Release();

		decklink_sim_unplug(number);
		decklink_sim_settle();
		EXPECT_EQ(find(c.hash), nullptr);
	}
}

TEST_F(DiscoveryTest, ADeviceWhoseNamesCannotBeReadIsNeverListed)
{
	for (bool model : {true, false}) {
		DeckLinkSimDevice card = base_card();
		// Exactly one of the two names fails per round: the model first, then the display name.
		// The first card stays plugged, so the second round expects neither of them in the list.
		card.model_fails = model;
		card.display_fails = !model;
		decklink_sim_plug(card);
		decklink_sim_settle();
		zub_property_t *list = nullptr;
		zub_properties_t *props = zub_properties_create();
		list = zub_properties_add_list(props, "device_hash", "Device", ZUB_COMBO_TYPE_LIST,
					       ZUB_COMBO_FORMAT_STRING);
		discovery->FillDeviceList(list);
		EXPECT_EQ(zub_property_list_item_count(list), 0u);
		zub_properties_destroy(props);
	}
}

TEST_F(DiscoveryTest, FindsOnlyExactHashesAndListsDevicesInArrivalOrder)
{
	DeckLinkSimDevice first = base_card();
	DeckLinkSimDevice second = base_card();
	// Both cards share a model, and 7 is a prefix of 77. A search that matched part of a hash
	// could return the wrong card.
	second.persistent_id = 77;
	second.display = "DeckLink Duo (2)";
	decklink_sim_plug(first);
	decklink_sim_plug(second);
	decklink_sim_settle();

	EXPECT_EQ(find("7_DeckLink"), nullptr);
	EXPECT_EQ(find("7_DeckLink Duo "), nullptr);
	DeckLinkDevice *device = find("77_DeckLink Duo");
	ASSERT_NE(device, nullptr);
	EXPECT_EQ(device->DisplayName(), "DeckLink Duo (2)");
	device->Release();

	zub_properties_t *props = zub_properties_create();
	zub_property_t *list = zub_properties_add_list(
	    props, "device_hash", "Device", ZUB_COMBO_TYPE_LIST, ZUB_COMBO_FORMAT_STRING);
	discovery->FillDeviceList(list);
	ASSERT_EQ(zub_property_list_item_count(list), 2u);
	EXPECT_STREQ(zub_property_list_item_name(list, 0), "DeckLink Duo (1)");
	// The list shows the display name but stores the hash, which is the value that find and the
	// settings work with.
	EXPECT_STREQ(zub_property_list_item_string(list, 0), "7_DeckLink Duo");
	EXPECT_STREQ(zub_property_list_item_string(list, 1), "77_DeckLink Duo");
	zub_properties_destroy(props);
}

TEST_F(DiscoveryTest, ChangeCallbacksFollowPluggingOncePerPair)
{
	Changes changes, other;
	discovery->AddChangeCallback(Changes::record, &changes);
	// Adding the same function and parameter again must have no effect, or each change would be
	// recorded twice. The same function with another parameter is a separate entry and is called
	// too.
	discovery->AddChangeCallback(Changes::record, &changes);
	discovery->AddChangeCallback(Changes::record, &other);
	// The fixture has already started the search, and a second start is refused.
	EXPECT_FALSE(discovery->StartSearch());

	const int number = decklink_sim_plug(base_card());
	decklink_sim_settle();
	// Removed after the arrival, so other keeps that one entry while changes goes on to record the
	// removal and the return.
	discovery->RemoveChangeCallback(Changes::record, &other);
	decklink_sim_unplug(number);
	decklink_sim_settle();
	decklink_sim_replug(number);
	decklink_sim_settle();

	const std::vector<std::pair<std::string, bool>> want = {
	    {"7_DeckLink Duo", true}, {"7_DeckLink Duo", false}, {"7_DeckLink Duo", true}};
	EXPECT_EQ(changes.seen, want);
	EXPECT_EQ(other.seen.size(), 1u);
	discovery->RemoveChangeCallback(Changes::record, &changes);
}

TEST_F(DiscoveryTest, RemovingAnUnlistedDeviceChangesNothing)
{
	Changes changes;
	discovery->AddChangeCallback(Changes::record, &changes);
	decklink_sim_plug(base_card());
	// The model name of this card cannot be read, so the discovery never lists it although the
	// driver does.
	DeckLinkSimDevice unnamed = base_card();
	unnamed.model_fails = true;
	decklink_sim_plug(unnamed);
	decklink_sim_settle();

	/* The iterator reaches the card the discovery refused. */
	IDeckLinkIterator *iterator = nullptr;
	ASSERT_EQ(decklink_create_instance(CLSID_CDeckLinkIterator, IID_IDeckLinkIterator,
					   (void **)&iterator),
		  S_OK);
	IDeckLink *listed = nullptr, *unlisted = nullptr;
	// The iterator returns the cards in the order they were plugged, so the second is the refused
	// one. Each Next hands over a reference, released at the end of the test.
	ASSERT_EQ(iterator->Next(&listed), S_OK);
	ASSERT_EQ(iterator->Next(&unlisted), S_OK);
	iterator->Release();

	// The removal is delivered by hand for a card without an entry. It must succeed, leave the
	// listed device alone and call nobody: the one recorded change is the arrival of the first
	// card.
	EXPECT_EQ(discovery->DeckLinkDeviceRemoved(unlisted), S_OK);
	EXPECT_EQ(changes.seen.size(), 1u);
	DeckLinkDevice *device = find("7_DeckLink Duo");
	EXPECT_NE(device, nullptr);
	if (device)
		device->Release();
	listed->Release();
	unlisted->Release();
	// changes is local while the discovery lives until TearDown, so the callback must not outlast
	// this function.
	discovery->RemoveChangeCallback(Changes::record, &changes);
}

// A plain test, because the fixture's SetUp insists that the search starts.
TEST(DiscoveryWithoutDriver, LogsAndCannotStart)
{
	LogCapture log;
	decklink_sim_enable(false);
	auto *discovery = new DeckLinkDeviceDiscovery();
	EXPECT_FALSE(discovery->StartSearch());
	EXPECT_TRUE(log.has(LOG_INFO, "No blackmagic support"));
	EXPECT_TRUE(log.has(LOG_DEBUG, "Failed to start search for DeckLink devices"));
	discovery->Release();
}

TEST_F(DiscoveryTest, ModesCompareFrameRatesExactly)
{
	decklink_sim_plug(base_card());
	decklink_sim_settle();
	DeckLinkDevice *device = find("7_DeckLink Duo");
	ASSERT_NE(device, nullptr);
	// Rates are compared as fractions: 120/2 equals 60/1, whereas 60000/1001, about 59.94, must
	// not pass for 60.
	const struct {
		long long output_id;
		uint32_t num, den;
		bool same;
	} cases[] = {{1, 50, 1, true},
		     {1, 60, 1, false},
		     {2, 60, 1, true},
		     {2, 120, 2, true},
		     {2, 60000, 1001, false}};
	for (const auto &c : cases) {
		SCOPED_TRACE(std::to_string(c.output_id) + " at " + std::to_string(c.num) + "/" +
			     std::to_string(c.den));
		EXPECT_EQ(device->OutputModeById(c.output_id)->HasFrameRate(c.num, c.den), c.same);
	}
	EXPECT_TRUE(device->InputModeById(1)->HasFrameRate(60000, 1001));
	EXPECT_EQ(device->InputModeById(1)->GetWidth(), 1920);

	// A mode made from a name and an id alone, as used for Auto, has no card mode behind it. It
	// therefore matches no frame rate, and its size is zero.
	DeckLinkDeviceMode automatic("Auto", -1);
	EXPECT_FALSE(automatic.HasFrameRate(60, 1));
	EXPECT_EQ(automatic.GetDisplayMode(), kModeUnknown);
	EXPECT_EQ(automatic.GetWidth(), 0);
	device->Release();
}
