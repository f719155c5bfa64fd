/* The property sheet of "dshow_input" over scripted devices: its order, kinds, labels and
 * items, the resolution list, a stored device that is gone, the frame interval snapped to
 * the table, formats the device lacks, the size type, the activate label and the audio
 * properties. */
#include "source-test.h"

#include "dshow-test.h"
#include "zub-internal.h"
#include "zub-properties.h"
#include "zub-source-internal.h"
#include "zub-source-object.h"

#include <fstream>
#include <set>

using dshow_script::Device;

namespace
{

/* A camera with one YUY2 capability of 640x480 to 1920x1080 at the interval range. */
Device RangeCamera(const std::wstring &name, long long minInterval, long long maxInterval)
{
	// The type is 1280x720 at the shortest interval, while its capability spans a range. 1280x720
	// therefore is a size the camera accepts although it is neither end of that range.
	dshow_script::MediaType type = dshow_test::VideoType("YUY2", 1280, 720, minInterval);
	dshow_script::set_video_caps(type, 640, 480, 1920, 1080, 1, 1, minInterval, maxInterval);
	// The path is derived from the name, so cameras with different names get different ids.
	return Camera(name, L"usb#" + name, {dshow_test::CapturePin(L"Capture", {type})});
}

// One row of an integer list. Comparing whole rows makes a wrong disabled mark fail just like a
// wrong name or value.
struct Item {
	std::string name;
	long long value;
	bool disabled;
	bool operator==(const Item &o) const
	{
		return name == o.name && value == o.value && disabled == o.disabled;
	}
};

// Reads the rows in list order, so comparing the result with an expected vector checks the order
// and the number of rows too.
std::vector<Item> IntItems(zub_properties_t *props, const char *name)
{
	zub_property_t *p = zub_properties_get(props, name);
	std::vector<Item> items;
	for (size_t i = 0; i < zub_property_list_item_count(p); i++)
		items.push_back({zub_property_list_item_name(p, i),
				 zub_property_list_item_int(p, i),
				 zub_property_list_item_disabled(p, i)});
	return items;
}

// Collects the stored values, not the names shown: for a device list these are the encoded ids.
std::vector<std::string> StringValues(zub_properties_t *props, const char *name)
{
	zub_property_t *p = zub_properties_get(props, name);
	std::vector<std::string> values;
	for (size_t i = 0; i < zub_property_list_item_count(p); i++)
		values.push_back(zub_property_list_item_string(p, i));
	return values;
}

// Holds one sheet and the settings it is checked against. Build overwrites both pointers, so a
// test that builds again must first free them and set them to null, as the loop over the rate
// cases does.
class SheetTest : public SourceTest
{
      protected:
	// The sheet and settings go before the base class shuts the core down. The null checks cover
	// tests that never call Build, or that freed both already.
	void TearDown() override
	{
		if (props)
			zub_properties_destroy(props);
		if (settings)
			zub_data_release(settings);
		SourceTest::TearDown();
	}

	/* The type's sheet over the current script, and settings from json. */
	void Build(const std::string &json)
	{
		// Asked of the type, not of a source, so no camera is opened. The lists that depend on a
		// device are filled later, when Modified runs the callback of the device list.
		props = zub_get_source_properties("dshow_input");
		settings = zub_data_create_from_json(json.c_str());
		zub_data_t *defaults = zub_get_source_defaults("dshow_input");
		// The parsed settings are laid over the defaults, so keys in the text win and the rest
		// keep their default: with "{}", res_type stays 0 and frame_interval stays -1. The merged
		// object then becomes the one the test owns.
		zub_data_apply(defaults, settings);
		zub_data_release(settings);
		settings = defaults;
	}

	// Runs the property's change callback with the current settings, as a dialog would after an
	// edit. The result tells whether the sheet has to be shown anew.
	bool Modified(const char *name)
	{
		return zub_property_modified(zub_properties_get(props, name), settings);
	}

	zub_properties_t *props = nullptr;
	zub_data_t *settings = nullptr;
};

} // namespace

TEST_F(SheetTest, TheSheetListsItsPropertiesInOrderWithTheirKindsAndLabels)
{
	const Device cam = RangeCamera(L"Cam", 333333, 666666);
	// The audio device is needed for the last two rows of the table below; without one the sheet
	// leaves them out.
	const Device mic = dshow_test::AudioDevice(L"Line In", L"wave:2", {PcmPin(2, 48000, "")});
	Script({cam, mic});
	Build("{}");

	const struct {
		const char *name;
		enum zub_property_type type;
		const char *label;
	} want[] = {
	    {"video_device_id", ZUB_PROPERTY_LIST, "Device"},
	    {"activate", ZUB_PROPERTY_BUTTON, "Activate"},
	    {"video_config", ZUB_PROPERTY_BUTTON, "ConfigureVideo"},
	    {"xbar_config", ZUB_PROPERTY_BUTTON, "ConfigureCrossbar"},
	    {"deactivate_when_not_showing", ZUB_PROPERTY_BOOL, "DeactivateWhenNotShowing"},
	    {"res_type", ZUB_PROPERTY_LIST, "ResFPSType"},
	    {"resolution", ZUB_PROPERTY_LIST, "Resolution"},
	    {"frame_interval", ZUB_PROPERTY_LIST, "FPS"},
	    {"video_format", ZUB_PROPERTY_LIST, "VideoFormat"},
	    {"color_space", ZUB_PROPERTY_LIST, "ColorSpace"},
	    {"color_range", ZUB_PROPERTY_LIST, "ColorRange"},
	    {"buffering", ZUB_PROPERTY_LIST, "Buffering"},
	    {"flip_vertically", ZUB_PROPERTY_BOOL, "FlipVertically"},
	    {"autorotation", ZUB_PROPERTY_BOOL, "Autorotation"},
	    {"hw_decode", ZUB_PROPERTY_BOOL, "HardwareDecode"},
	    {"audio_output_mode", ZUB_PROPERTY_LIST, "AudioOutputMode"},
	    {"use_custom_audio_device", ZUB_PROPERTY_BOOL, "UseCustomAudioDevice"},
	    {"audio_device_id", ZUB_PROPERTY_LIST, "AudioDevice"},
	};
	zub_property_t *p = zub_properties_first(props);
	for (const auto &w : want) {
		ASSERT_NE(p, nullptr) << w.name;
		EXPECT_STREQ(zub_property_name(p), w.name);
		EXPECT_EQ(zub_property_get_type(p), w.type) << w.name;
		EXPECT_STREQ(zub_property_description(p), w.label);
		zub_property_next(&p);
	}
	// The walk must end with the table, so an extra property at the end of the sheet fails here.
	EXPECT_EQ(p, nullptr);

	// The resolution is the editable one, since a size between the listed ends, such as 1280x720,
	// has to be typed in.
	const struct {
		const char *name;
		enum zub_combo_type type;
		enum zub_combo_format format;
	} lists[] = {
	    {"video_device_id", ZUB_COMBO_TYPE_LIST, ZUB_COMBO_FORMAT_STRING},
	    {"res_type", ZUB_COMBO_TYPE_LIST, ZUB_COMBO_FORMAT_INT},
	    {"resolution", ZUB_COMBO_TYPE_EDITABLE, ZUB_COMBO_FORMAT_STRING},
	    {"frame_interval", ZUB_COMBO_TYPE_LIST, ZUB_COMBO_FORMAT_INT},
	    {"video_format", ZUB_COMBO_TYPE_LIST, ZUB_COMBO_FORMAT_INT},
	    {"color_space", ZUB_COMBO_TYPE_LIST, ZUB_COMBO_FORMAT_STRING},
	    {"audio_device_id", ZUB_COMBO_TYPE_LIST, ZUB_COMBO_FORMAT_STRING},
	};
	for (const auto &l : lists) {
		zub_property_t *list = zub_properties_get(props, l.name);
		EXPECT_EQ(zub_property_list_type(list), l.type) << l.name;
		EXPECT_EQ(zub_property_list_format(list), l.format) << l.name;
	}

	// With one camera and one microphone scripted, a device that strayed into the other list would
	// show up as a second entry.
	EXPECT_EQ(StringValues(props, "video_device_id"), std::vector<std::string>{IdOf(cam)});
	EXPECT_EQ(StringValues(props, "audio_device_id"), std::vector<std::string>{IdOf(mic)});
	EXPECT_EQ(StringValues(props, "color_space"),
		  (std::vector<std::string>{"default", "709", "601", "2100PQ", "2100HLG"}));
	EXPECT_EQ(StringValues(props, "color_range"),
		  (std::vector<std::string>{"default", "partial", "full"}));
	EXPECT_EQ(IntItems(props, "buffering"),
		  (std::vector<Item>{{"Buffering.AutoDetect", 0, false},
				     {"Buffering.Enable", 1, false},
				     {"Buffering.Disable", 2, false}}));
	EXPECT_STREQ(zub_property_long_description(zub_properties_get(props, "buffering")),
		     "Buffering.ToolTip");
	// These numbers are what the settings store: res_type 1 is what the later tests set to make
	// size, rate and format selectable.
	EXPECT_EQ(IntItems(props, "res_type"),
		  (std::vector<Item>{{"ResFPSType.DevPreferred", 0, false},
				     {"ResFPSType.Custom", 1, false}}));
	EXPECT_EQ(IntItems(props, "audio_output_mode"),
		  (std::vector<Item>{{"AudioOutputMode.Capture", 0, false},
				     {"AudioOutputMode.DirectSound", 1, false},
				     {"AudioOutputMode.WaveOut", 2, false}}));

	/* The custom audio toggle shows and hides the audio device list. */
	zub_data_set_bool(settings, "use_custom_audio_device", false);
	// The callback, not the setting alone, changes the visibility, so it has to run after each new
	// value before the list is looked at.
	EXPECT_TRUE(Modified("use_custom_audio_device"));
	EXPECT_FALSE(zub_property_visible(zub_properties_get(props, "audio_device_id")));
	zub_data_set_bool(settings, "use_custom_audio_device", true);
	Modified("use_custom_audio_device");
	EXPECT_TRUE(zub_property_visible(zub_properties_get(props, "audio_device_id")));
}

TEST_F(SheetTest, WithoutAudioDevicesThereAreNoAudioDeviceProperties)
{
	Script({RangeCamera(L"Cam", 333333, 666666)});
	Build("{}");
	// The output mode concerns the camera's own sound as well, so it remains while the choice of a
	// separate audio device goes.
	EXPECT_NE(zub_properties_get(props, "audio_output_mode"), nullptr);
	EXPECT_EQ(zub_properties_get(props, "use_custom_audio_device"), nullptr);
	EXPECT_EQ(zub_properties_get(props, "audio_device_id"), nullptr);
}

TEST_F(SheetTest, ResolutionsAreListedLargestFirst)
{
	const Device cam = RangeCamera(L"Cam", 333333, 666666);
	Script({cam});
	// The id is "Cam:usb#22Cam". It holds no quote or backslash, so it can be pasted into the JSON
	// text without escaping.
	Build("{\"video_device_id\": \"" + IdOf(cam) + "\"}");
	EXPECT_TRUE(Modified("video_device_id"));
	// The camera has one capability from 640x480 to 1920x1080, and its two ends are what the list
	// offers.
	EXPECT_EQ(StringValues(props, "resolution"),
		  (std::vector<std::string>{"1920x1080", "640x480"}));
	// The callback writes the chosen device into the settings under a second key, so a later call
	// can tell a new device from the same one.
	EXPECT_STREQ(zub_data_get_string(settings, "last_video_device_id"), IdOf(cam).c_str());
	/* res_type 0: the dependent lists are disabled. */
	EXPECT_FALSE(zub_property_enabled(zub_properties_get(props, "resolution")));
	EXPECT_FALSE(zub_property_enabled(zub_properties_get(props, "frame_interval")));
	EXPECT_FALSE(zub_property_enabled(zub_properties_get(props, "video_format")));
}

TEST_F(SheetTest, AStoredDeviceThatIsGoneShowsDisabledUntilTheNextChange)
{
	const Device cam = RangeCamera(L"Cam", 333333, 666666);
	// Never put into the script; it serves to form the id of a camera that was once chosen.
	const Device gone = RangeCamera(L"Old Cam", 333333, 666666);
	Script({cam});
	Build("{\"video_device_id\": \"" + IdOf(gone) + "\", \"frame_interval\": 333333}");
	/* The list changed, but the device is not there: "no refresh". */
	EXPECT_FALSE(Modified("video_device_id"));
	zub_property_t *list = zub_properties_get(props, "video_device_id");
	ASSERT_EQ(zub_property_list_item_count(list), 2u);
	// The name can come from nothing but the stored id, whose part before the colon is decoded, as
	// the device is not there to be asked.
	EXPECT_STREQ(zub_property_list_item_name(list, 1), "Old Cam");
	EXPECT_STREQ(zub_property_list_item_string(list, 1), IdOf(gone).c_str());
	// Disabled, the entry keeps the stored choice visible without offering it for selection.
	EXPECT_TRUE(zub_property_list_item_disabled(list, 1));
	/* The rate list shrinks to the stored value, disabled. */
	EXPECT_TRUE(Modified("frame_interval"));
	EXPECT_EQ(IntItems(props, "frame_interval"), (std::vector<Item>{{"30", 333333, true}}));
	// The list already has this form, so a second run changes nothing and asks for no refresh.
	EXPECT_FALSE(Modified("frame_interval"));

	/* The next change (here to the present camera) drops the disabled entry. */
	zub_data_set_string(settings, "video_device_id", IdOf(cam).c_str());
	EXPECT_TRUE(Modified("video_device_id"));
	EXPECT_EQ(StringValues(props, "video_device_id"), std::vector<std::string>{IdOf(cam)});
}

TEST_F(SheetTest, AnUnsupportedRateIsSnappedToTheTableAsAnAutoselectValue)
{
	// The request is 333333 each time. It lies above the first two ranges and is clamped to their
	// upper ends. 200000 is 50 frames a second and has a row. 180000 is about 55.6, which has
	// none, so the value falls back to 0, "FPS.Highest". The third range contains the request and
	// needs no correction.
	struct {
		long long minInterval, maxInterval;
		// -2 can mark "none" because -1 and 0 are themselves entries of the rate list.
		long long autoselect; /* -2: none */
	} cases[] = {
	    {166666, 200000, 200000}, /* best 200000 is the row "50" */
	    {170000, 180000, 0},      /* 180000 is within 19 of no row */
	    {300000, 400000, -2},     /* supported: no autoselect value */
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.minInterval);
		const Device cam = RangeCamera(L"Cam", c.minInterval, c.maxInterval);
		Script({cam});
		Build("{\"video_device_id\": \"" + IdOf(cam) +
		      "\", \"res_type\": 1, \"resolution\": \"1280x720\", \"frame_interval\": "
		      "333333}");
		EXPECT_TRUE(Modified("video_device_id"));
		// Choosing the device also stores the size in use, which serves as the fallback when a
		// later size does not fit.
		EXPECT_STREQ(zub_data_get_string(settings, "last_resolution"), "1280x720");
		if (c.autoselect == -2) {
			EXPECT_FALSE(zub_data_has_autoselect_value(settings, "frame_interval"));
		} else {
			EXPECT_TRUE(zub_data_has_autoselect_value(settings, "frame_interval"));
			EXPECT_EQ(zub_data_get_autoselect_int(settings, "frame_interval"),
				  c.autoselect);
		}
		// res_type 1 enables the list even when the stored rate had to be corrected, so another
		// rate can be picked.
		EXPECT_TRUE(zub_property_enabled(zub_properties_get(props, "frame_interval")));

		/* Back to the device's own format: the correction goes. */
		zub_data_set_int(settings, "res_type", 0);
		EXPECT_TRUE(Modified("res_type"));
		// With res_type 0 the device picks the mode, so a corrected rate left behind would have no
		// meaning.
		EXPECT_FALSE(zub_data_has_autoselect_value(settings, "frame_interval"));
		EXPECT_FALSE(zub_property_enabled(zub_properties_get(props, "frame_interval")));
		// The next pass builds a new sheet over the same pointers. Freeing here avoids a leak, and
		// the nulls keep TearDown from freeing twice after the last pass.
		zub_properties_destroy(props);
		props = nullptr;
		zub_data_release(settings);
		settings = nullptr;
	}
}

TEST_F(SheetTest, RateAndFormatListsFollowTheDevice)
{
	const Device cam = RangeCamera(L"Cam", 333333, 666666);
	Script({cam});
	/* NV12 is not offered at this size: it stays, disabled. */
	Build("{\"video_device_id\": \"" + IdOf(cam) +
	      "\", \"res_type\": 1, \"resolution\": \"1280x720\", \"frame_interval\": 333333, "
	      "\"video_format\": 201}");
	// Run for its effect: it fills the size, rate and format lists from the chosen camera.
	Modified("video_device_id");
	EXPECT_EQ(IntItems(props, "video_format"),
		  (std::vector<Item>{
		      {"VideoFormat.Any", 0, false}, {"NV12", 201, true}, {"YUY2", 301, false}}));
	EXPECT_EQ(IntItems(props, "frame_interval"), (std::vector<Item>{{"FPS.Matching", -1, false},
									{"FPS.Highest", 0, false},
									{"30", 333333, true}}))
	    << "the format NV12 agrees with no capability";

	// 301 is the YUY2 row, which the camera does offer at 1280x720, so its interval range now
	// decides the rates.
	zub_data_set_int(settings, "video_format", 301);
	EXPECT_TRUE(Modified("video_format"));
	const std::vector<Item> rates = IntItems(props, "frame_interval");
	// The first two rows are "FPS.Matching" and "FPS.Highest". The other six are the table's rates
	// between 333333 and 666666, for example 25 at 400000 and 20 at 500000.
	ASSERT_EQ(rates.size(), 2u + 6u); /* 30, 29.97, 25, 24, 20 and 15 */
	// Index 2 is the first row after the two fixed ones. It was disabled while NV12 was chosen and
	// is selectable again.
	EXPECT_EQ(rates[2], (Item{"30", 333333, false}));
	EXPECT_EQ(rates.back(), (Item{"15", 666666, false}));

	/* A resolution the device cannot take: the last one is the autoselect value. */
	zub_data_set_string(settings, "resolution", "4000x3000");
	EXPECT_TRUE(Modified("resolution"));
	// 4000x3000 exceeds the 1920x1080 limit. 1280x720 is the size remembered when the device was
	// chosen above.
	EXPECT_STREQ(zub_data_get_autoselect_string(settings, "resolution"), "1280x720");
}

TEST_F(SheetTest, TheActivateButtonNamesWhatItWillDo)
{
	const Device cam = RangeCamera(L"Cam", 333333, 333333);
	Script({cam});
	zub_source_t *source = Make("{\"video_device_id\": \"" + IdOf(cam) + "\"}");
	// Taken from the source, not the type, because the label depends on whether this camera is
	// running. Make has already activated it, so the button first reads "Deactivate".
	zub_properties_t *sheet = zub_source_properties(source);
	zub_property_t *button = zub_properties_get(sheet, "activate");
	EXPECT_STREQ(zub_property_description(button), "Deactivate");
	// Each click switches the state and changes the label on the same property; the true result
	// asks for the sheet to be shown anew.
	EXPECT_TRUE(zub_property_button_clicked(button, source));
	EXPECT_STREQ(zub_property_description(button), "Activate");
	// Looks at the input object behind the source, so the test shows that the camera state
	// followed the label.
	EXPECT_FALSE(static_cast<DShowInput *>(source->context.data)->Active());
	EXPECT_TRUE(zub_property_button_clicked(button, source));
	EXPECT_STREQ(zub_property_description(button), "Deactivate");
	/* The dialog buttons post their action and ask for no refresh. */
	EXPECT_FALSE(
	    zub_property_button_clicked(zub_properties_get(sheet, "video_config"), source));
	// This sheet is a local one that TearDown does not know, so it is destroyed here, while its
	// source still exists.
	zub_properties_destroy(sheet);
}

TEST_F(SheetTest, EveryTextKeyOfTheSheetHasATextInTheLocale)
{
	std::ifstream ini(DSHOW_LOCALE_FILE);
	ASSERT_TRUE(ini.good());
	std::set<std::string> keys;
	// A key is the text before the first equals sign, taken as written, blanks included. Lines
	// without that sign are skipped.
	for (std::string line; std::getline(ini, line);)
		if (line.find('=') != std::string::npos)
			keys.insert(line.substr(0, line.find('=')));
	// The scripted camera offers a known format, so this key would not turn up in the sheet and is
	// checked by itself.
	EXPECT_NE(keys.count("VideoFormat.Unknown"), 0u);

	const Device cam = RangeCamera(L"Cam", 333333, 666666);
	const Device mic = dshow_test::AudioDevice(L"Line In", L"wave:2", {PcmPin(2, 48000, "")});
	Script({cam, mic});
	Build("{\"video_device_id\": \"" + IdOf(cam) +
	      "\", \"res_type\": 1, \"resolution\": "
	      "\"1280x720\", \"frame_interval\": 333333}");
	// Without this call the lists that depend on the device would not be filled, and their item
	// names would escape the check.
	Modified("video_device_id");
	/* The test's lookup answers keys: every label and item name that is not a device, a
	 * size, a rate of the table or the literal "FPS" is a key. */
	std::set<std::string> literal = {"FPS", "Cam", "Line In", "1920x1080", "640x480"};
	// The rate names are taken from the table itself, so a row added there needs no change here.
	for (size_t i = 0; i < frameRateCount; i++)
		literal.insert(frameRateTable[i].text);
	// Starts with two texts this sheet does not show: the type's display name, and the button
	// label of a running camera.
	std::set<std::string> used = {"VideoCaptureDevice", "Deactivate"};
	for (zub_property_t *p = zub_properties_first(props); p; zub_property_next(&p)) {
		used.insert(zub_property_description(p));
		// A property without a tooltip has a null here, which must not go into a set of strings.
		if (zub_property_long_description(p))
			used.insert(zub_property_long_description(p));
		if (zub_property_get_type(p) == ZUB_PROPERTY_LIST)
			for (size_t i = 0; i < zub_property_list_item_count(p); i++)
				used.insert(zub_property_list_item_name(p, i));
	}
	// Each key without a text is reported by name, and the loop goes on, so one run shows them
	// all.
	for (const std::string &key : used)
		if (!literal.count(key))
			EXPECT_NE(keys.count(key), 0u) << key;
}
