// The property lists: golden item lists of every list builder per model, the selection
// filter with channels held elsewhere, the order of formats, and the format and transport
// callbacks.
#include "aja-test.h"

#include "aja-props.h"
#include "routing-test.h"

#include <fstream>

using namespace aja;

namespace
{

// The golden test plugs these models in this order, and the order also fixes the sequence of
// "[model]" sections compared with lists.txt, so a new model needs its section at the matching
// place.
const char *kModels[] = {"Kona 1",     "KONA LHi",  "KONA LHe+",   "Kona HDMI", "KONA 3G",
			 "IoXT",       "Io4K",      "Io4K UFC",    "Io4K+",     "KONA 4",
			 "KONA 4 UFC", "KONA 5",    "KONA 5 8KMK", "KONA 5 8K", "KONA 5 2x4K",
			 "IoX3",       "T-TAP Pro", "Corvid HB-R"};

/* "name=value" items, a "!" before disabled ones. */
std::string items(zub_property_t *list)
{
	// A disabled item "SDI 1" with value 0 after "IOSelect" gives "IOSelect=22, !SDI 1=0"; an
	// empty list gives an empty string.
	std::string out;
	for (size_t i = 0; i < zub_property_list_item_count(list); i++) {
		out += i ? ", " : "";
		out += zub_property_list_item_disabled(list, i) ? "!" : "";
		out += std::string(zub_property_list_item_name(list, i)) + "=" +
		       std::to_string(zub_property_list_item_int(list, i));
	}
	return out;
}

struct Props {
	Props() : props(zub_properties_create()) {}
	~Props() { zub_properties_destroy(props); }
	// Returns the list of that name, creating it empty on the first call. Repeated calls therefore
	// reach the same property, which lets a test fill a list and read it back by name alone.
	zub_property_t *list(const char *name)
	{
		zub_property_t *p = zub_properties_get(props, name);
		return p ? p
			 : zub_properties_add_list(props, name, name, ZUB_COMBO_TYPE_LIST,
						   ZUB_COMBO_FORMAT_INT);
	}
	zub_properties_t *props;
};

TEST_F(AjaTest, EveryListBuilderGivesItsGoldenItemsOnEveryModel)
{
	std::string text;
	for (const char *model : kModels) {
		// Each model is tested alone, so cards and entries of the model before it cannot leak into
		// its lists.
		reset();
		CardEntryPtr entry = plug(model, "G");
		ASSERT_TRUE(entry) << model;
		NTV2DeviceID id = entry->GetDeviceID();
		Props p;
		// Captures by reference, so each call appends one labelled line to the text shared by all
		// models.
		auto line = [&](const char *what, zub_property_t *list) {
			text += std::string("  ") + what + ": " + items(list) + "\n";
		};
		text += std::string("[") + model + "]\n";
		FillInputSelections(entry->GetCardID(), "src", id, p.list("in"));
		line("inputs", p.list("in"));
		FillOutputSelections(entry->GetCardID(), "out", id, p.list("out"));
		line("outputs", p.list("out"));
		FillVideoFormats(id, p.list("fmt_src"), NTV2_FORMAT_UNKNOWN, true);
		line("source formats", p.list("fmt_src"));
		FillVideoFormats(id, p.list("fmt_out"), NTV2_FORMAT_UNKNOWN, false);
		line("output formats", p.list("fmt_out"));
		// The constant counts fields and the label counts frames: 50 fields per second are 25
		// interlaced frames, hence "1080i25".
		FillVideoFormats(id, p.list("fmt_filtered"), NTV2_FORMAT_1080i_5000, false);
		line("formats beside 1080i25", p.list("fmt_filtered"));
		FillPixelFormats(id, p.list("pix"));
		line("pixel formats", p.list("pix"));
		FillSdiTransports(p.list("sdi_auto"), id, true);
		line("transports with auto", p.list("sdi_auto"));
		FillSdiTransports(p.list("sdi"), id, false);
		line("transports", p.list("sdi"));
		FillSdi4kTransports(p.list("sdi4k"));
		line("4K transports", p.list("sdi4k"));
	}
	const std::string golden = ReadGolden("lists.txt");
	// The whole text is saved before the check fails, because a mismatch over this many lists is
	// easier to study by comparing the two files than in the test's message.
	if (text != golden)
		std::ofstream("aja-lists.actual.txt") << text;
	EXPECT_EQ(text, golden) << "actual lists written to aja-lists.actual.txt";
}

TEST_F(AjaTest, TTapProOffersOnlySdiAndHdmiBesideIOSelect)
{
	CardEntryPtr entry = plug("T-TAP Pro", "T");
	Props p;
	FillOutputSelections(entry->GetCardID(), "out", entry->GetDeviceID(), p.list("out"));
	// Value 19 is named "HDMI OUT" on a KONA 5 but "SDI & HDMI" here: the name depends on the
	// model while the number stays the same.
	EXPECT_EQ(items(p.list("out")), "IOSelect=22, SDI & HDMI=19");
}

TEST_F(AjaTest, SelectionsWhoseChannelsAreHeldElsewhereAreDisabledAndSaidSo)
{
	CardEntryPtr entry = plug("KONA 5", "F");
	// "cam" takes channels 3 and 4 and "out" takes channel 1, which leaves channel 2 as the only
	// one free for "src".
	ASSERT_TRUE(entry->AcquireInputSelection(IOSelection::SDI3_4, entry->GetDeviceID(), "cam"));
	ASSERT_TRUE(entry->AcquireChannel(NTV2_CHANNEL1, NTV2_MODE_DISPLAY, "out"));
	// Drops whatever the acquisitions logged, since the debug lines are later compared as a
	// complete list.
	log_.clear();
	Props p;
	FillInputSelections(entry->GetCardID(), "src", entry->GetDeviceID(), p.list("in"));
	// One held channel is enough to disable a selection: "SDI 1 & 2" is off although channel 2 is
	// free.
	EXPECT_EQ(items(p.list("in")), "IOSelect=22, !SDI 1=0, SDI 2=1, !SDI 3=2, !SDI 4=3, "
				       "!SDI 1 & 2=8, !SDI 3 & 4=9, !SDI 1-4=12");
	std::vector<std::string> lines;
	for (const auto &l : log_.lines())
		if (l.first == LOG_DEBUG)
			lines.push_back(l.second);
	// Eight items give seven lines, because "IOSelect" is passed over without a message.
	EXPECT_EQ(lines, (std::vector<std::string>{
			     "IOSelection SDI 1 = disabled", "IOSelection SDI 2 = enabled",
			     "IOSelection SDI 3 = disabled", "IOSelection SDI 4 = disabled",
			     "IOSelection SDI 1 & 2 = disabled", "IOSelection SDI 3 & 4 = disabled",
			     "IOSelection SDI 1-4 = disabled"}));

	/* The owner itself may keep what it holds; "IOSelect" stays enabled even when a
	 * caller disabled it. */
	zub_property_list_item_disable(p.list("in"), 0, true);
	// The same list is filtered again for another owner, so the filter has to enable items as well
	// as disable them. SDI 3, SDI 4 and their pair come back for "cam", while "SDI 1-4" stays off
	// because "out" holds channel 1.
	filter_io_selection_input_list(entry->GetCardID(), "cam", p.list("in"));
	EXPECT_EQ(items(p.list("in")),
		  "IOSelect=22, !SDI 1=0, SDI 2=1, SDI 3=2, SDI 4=3, !SDI 1 & 2=8, "
		  "SDI 3 & 4=9, !SDI 1-4=12");

	Props q;
	FillOutputSelections(entry->GetCardID(), "out", entry->GetDeviceID(), q.list("out"));
	// "out" may reuse its own channel 1 and take the free channel 2. HDMI OUT is off because it
	// needs channel 4 on this model, and "cam" holds that.
	EXPECT_EQ(items(q.list("out")),
		  "IOSelect=22, SDI 1=0, SDI 2=1, !SDI 3=2, !SDI 4=3, SDI 1 & 2=8, "
		  "!SDI 3 & 4=9, !SDI 1-4=12, !HDMI OUT=19");

	log_.clear();
	// "nobody" stands in the place of the card ID, not the owner. With no such entry, each filter
	// logs its own name and the ID.
	filter_io_selection_output_list("nobody", "out", q.list("out"));
	filter_io_selection_input_list("nobody", "out", q.list("out"));
	EXPECT_TRUE(log_.has(LOG_DEBUG,
			     "filter_io_selection_output_list: Card Entry not found for nobody"));
	EXPECT_TRUE(
	    log_.has(LOG_DEBUG, "filter_io_selection_input_list: Card Entry not found for nobody"));
}

TEST(AjaLists, FormatsAreGroupedByStandardInTheAskedOrderAndSortedByName)
{
	std::vector<std::string> names;
	for (NTV2VideoFormat f : SortedFormatsForStandards(
		 DEVICE_ID_KONA5, {NTV2_STANDARD_720, NTV2_STANDARD_525, NTV2_STANDARD_1080}))
		names.push_back(NTV2VideoFormatToString(f));
	// Groups follow the order of the request, so 720 comes before 525. Inside a group the names
	// compare as text: "1080i60" precedes "1080psf23.98" because "i" sorts before "p".
	EXPECT_EQ(names,
		  (std::vector<std::string>{"720p50", "720p59.94", "720p60", "525i59.94",
					    "525psf23.98", "525psf24", "525psf29.97", "1080i50",
					    "1080i59.94", "1080i60", "1080psf23.98", "1080psf24",
					    "1080psf25", "1080psf29.97", "1080psf30"}));
	/* A model without the standard's formats gives an empty group. */
	EXPECT_TRUE(SortedFormatsForStandards(DEVICE_ID_KONAHDMI, {NTV2_STANDARD_525}).empty());
	EXPECT_TRUE(SortedFormatsForStandards(DEVICE_ID_KONA5, {NTV2_STANDARD_7680}).empty());
	// The standard does have formats, so the empty result just above comes from the KONA 5 not
	// supporting them.
	EXPECT_EQ(SortedFormatsForStandards(DEVICE_ID_KONA5_8K, {NTV2_STANDARD_7680}).size(), 11u);
}

TEST(AjaLists, AStoredFormatTheListLacksStaysAsADisabledEmptyItemOnTop)
{
	Props p;
	zub_property_t *formats = p.list("ui_prop_vid_fmt");
	zub_property_t *transport4k = p.list("ui_prop_sdi_transport_4k");
	FillVideoFormats(DEVICE_ID_KONA1, formats, NTV2_FORMAT_UNKNOWN, false);
	// Taken before the callback runs, so a listed format can be shown to add no item.
	const size_t count = zub_property_list_item_count(formats);
	zub_data_t *settings = zub_data_create();

	// Only 24 is in the KONA 1 list. The show4k value is read for listed formats alone, so it has
	// no effect in the other two rows.
	const struct {
		int stored;
		bool listed, show4k;
	} cases[] = {{24, true, false}, {211, false, false}, {-1, false, false}};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.stored);
		zub_data_set_int(settings, "ui_prop_vid_fmt", c.stored);
		// Starts visible, so that a hidden property afterwards can only be the callback's doing.
		zub_property_set_visible(transport4k, true);
		EXPECT_TRUE(OnVideoFormatModified(p.props, formats, settings));
		if (c.listed) {
			EXPECT_EQ(zub_property_list_item_count(formats), count);
			EXPECT_EQ(zub_property_visible(transport4k), c.show4k);
		} else {
			EXPECT_STREQ(zub_property_list_item_name(formats, 0), "");
			EXPECT_EQ(zub_property_list_item_int(formats, 0), c.stored);
			EXPECT_TRUE(zub_property_list_item_disabled(formats, 0));
			// Removes the placeholder, so the next round starts from the original list.
			zub_property_list_item_remove(formats, 0);
		}
		// The callback changes the list but not the setting: a stored 211 is still 211 although
		// this card cannot offer it.
		EXPECT_EQ(zub_data_get_int(settings, "ui_prop_vid_fmt"), c.stored);
	}
	/* A listed 4K format shows the 4K transport. */
	Props q;
	FillVideoFormats(DEVICE_ID_KONA5, q.list("ui_prop_vid_fmt"), NTV2_FORMAT_UNKNOWN, true);
	zub_data_set_int(settings, "ui_prop_vid_fmt", 211);
	// Starts hidden, the reverse of the loop above, so the callback must show it. The call also
	// creates the property, which this set did not have yet.
	zub_property_set_visible(q.list("ui_prop_sdi_transport_4k"), false);
	OnVideoFormatModified(q.props, q.list("ui_prop_vid_fmt"), settings);
	EXPECT_TRUE(zub_property_visible(q.list("ui_prop_sdi_transport_4k")));
	zub_data_release(settings);
}

TEST(AjaLists, TransportListsAreShownForSdiSelectionsAndThe4KOneFor4KFormats)
{
	// The 4K list needs both conditions: format 211 shows it with selection 8, but not with
	// selection 19, where the plain transport list is hidden too.
	const struct {
		int io;
		NTV2VideoFormat format;
		bool sdi, sdi4k;
	} cases[] = {
	    {0, NTV2_FORMAT_1080p_5994_A, true, false},   {12, NTV2VideoFormat(101), true, true},
	    {8, NTV2VideoFormat(211), true, true},        {19, NTV2VideoFormat(211), false, false},
	    {14, NTV2_FORMAT_1080p_5994_A, false, false},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.io);
		Props p;
		// The leftover item must be gone afterwards, which proves that the update clears the list
		// before filling it.
		zub_property_list_add_int(p.list("ui_prop_sdi_transport"), "stale", 99);
		// Called only to create the property, so the update finds it in the set.
		p.list("ui_prop_sdi_transport_4k");
		UpdateSdiTransportProps(p.props, DEVICE_ID_KONA5, IOSelection(c.io), c.format);
		// The items are the same in every row, so the lists are filled even when they end up
		// hidden.
		EXPECT_EQ(items(p.list("ui_prop_sdi_transport")),
			  "SD/HD Single Link=0, HD Dual-Link=1, 3G Level-A (3Ga)=2, "
			  "3G Level-B (3Gb)=3, 6G=4");
		EXPECT_EQ(items(p.list("ui_prop_sdi_transport_4k")), "Squares=0, 2SI=1");
		EXPECT_EQ(zub_property_visible(p.list("ui_prop_sdi_transport")), c.sdi);
		EXPECT_EQ(zub_property_visible(p.list("ui_prop_sdi_transport_4k")), c.sdi4k);
	}
}

} // namespace
