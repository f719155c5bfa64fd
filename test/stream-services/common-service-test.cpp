// The common service through its registration record: update and recommendations,
// encoder settings, limits, the settings form and the plain getters.
#include "services-test.h"

#include <vector>

namespace
{

// Drives the common service through the function pointers of its registration record, against a
// small catalogue that mixes usable and malformed entries. For each test, SetUp writes the
// catalogue, clears the simulated video and installs test_video_format; a test that needs a
// running video calls run_video before it asks for caps or settings. Instance tests compare the
// getters and the settings objects the service changes. Form tests fire the modified callbacks
// through Form and then read the resulting lists with items. Both kinds also look for the expected
// warnings in the log.
const char *const catalogue = R"({"format_version": 3, "services": [
 {"name": "Twitch", "common": true,
  "servers": [{"name": "NY", "url": "rtmp://jfk/app"}, {"name": "SF", "url": "rtmp://sfo/app"}],
  "recommended": {"keyint": 2, "max video bitrate": 6000}},
 {"name": "Main", "common": true, "alt_names": ["Old Main"],
  "more_info_link": "https://info.example", "stream_key_link": "https://key.example",
  "servers": [{"name": "Primary", "url": "rtmp://primary/live"}, {"name": "No url"},
              {"url": "rtmp://nameless"}, {"name": "Backup", "url": "rtmp://backup/live"}],
  "recommended": {"keyint": 2, "profile": "high", "max video bitrate": 5000,
    "max audio bitrate": 128, "bframes": 2, "x264opts": "scenecut=0", "output": "ftl_output",
    "supported resolutions": ["1920x1080", "0x720", "abc"], "max fps": 60,
    "bitrate matrix": [{"res": "1280x720", "fps": 30, "max bitrate": 3000}]}},
 {"name": "Facebook Live",
  "servers": [{"name": "A", "url": "rtmps://fb-a/rtmp/"}, {"name": "B", "url": "rtmps://fb-b/rtmp/"}],
  "recommended": {}},
 {"name": "Bare", "servers": [], "recommended": {"x264opts": ""}},
 {"name": "Nothing recommended", "servers": []},
 {"name": "No servers", "common": true},
 "junk",
 {"common": true, "servers": []},
 {"name": "Nimo TV", "servers": [{"name": "G", "url": "rtmp://nimo/live"}]}
]})";

// The callback receives no context pointer, so the simulated video has to live outside the
// fixture.
services_video_format video_format_now;
bool have_video_format = false;

// The format is written in either case; the return value alone says whether a video is running.
bool test_video_format(services_video_format *format)
{
	*format = video_format_now;
	return have_video_format;
}

class CommonService : public ServicesTest
{
      protected:
	void SetUp() override
	{
		ServicesTest::SetUp();
		write_catalogue(catalogue);
		// This variable outlives the fixture object, so without the reset a run_video call in one
		// test would carry over into the next.
		have_video_format = false;
		stream_services_options options = {};
		options.video_format = test_video_format;
		set_options(options);
	}

	// The parameters are plain ints so that table rows can be passed on directly, and the casts
	// keep the braced assignment free of narrowing errors.
	static void run_video(int num, int den, int cx, int cy)
	{
		video_format_now = {(uint32_t)num, (uint32_t)den, (uint32_t)cx, (uint32_t)cy};
		have_video_format = true;
	}
};

// "Old Main" exists only as an alternative name of "Main", so each recommendation checked here
// proves that the lookup went through alt_names.
TEST_F(CommonService, AlternativeNameSelectsTheEntryAndItsRecommendations)
{
	DataPtr settings(R"({"service": "Old Main", "server": "rtmp://primary/live", "key": "k"})");
	Instance service(common, settings);

	EXPECT_STREQ(common->get_output_type(service.data()), "ftl_output");
	zub_service_resolution *res = nullptr;
	size_t count = 0;
	common->get_supported_resolutions(service.data(), &res, &count);
	// Of the three listed resolutions, "0x720" and "abc" are dropped, which leaves one.
	ASSERT_EQ(count, 1u);
	EXPECT_EQ(res[0].cx, 1920);
	EXPECT_EQ(res[0].cy, 1080);
	// The array is handed over to the caller, who must free it.
	bfree(res);
	int fps = -1;
	common->get_max_fps(service.data(), &fps);
	EXPECT_EQ(fps, 60);

	/* The instance now uses the entry's name; the setting stays until the form runs. */
	int video = -1, audio = -1;
	common->get_max_bitrate(service.data(), &video, &audio);
	// No video is running, so the 1280x720 matrix entry cannot apply and the general cap of 5000
	// is returned instead of 3000.
	EXPECT_EQ(video, 5000);
	EXPECT_EQ(audio, 128);
	EXPECT_STREQ(zub_data_get_string(settings, "service"), "Old Main");
	EXPECT_STREQ(service.url(), "rtmp://primary/live");
	EXPECT_STREQ(service.key(), "k");
	// The common service reports null credentials, not empty strings.
	EXPECT_EQ(service.username(), nullptr);
	EXPECT_EQ(service.password(), nullptr);
}

// Five different causes must lead to the same defaults: rtmp_output, no resolutions, a frame rate
// limit of 0 and untouched bitrates. The saved server address still works, so a user can keep
// streaming with a service the catalogue does not know.
TEST_F(CommonService, WithoutCatalogueOrEntryNothingIsRecommended)
{
	struct {
		const char *name;
		const char *catalogue; // null: no file at all
		const char *service;
	} cases[] = {
	    {"no_file", nullptr, "Main"},
	    {"broken_file", "{", "Main"},
	    {"old_format", R"({"format_version": 2, "services": []})", "Main"},
	    {"unknown_service", catalogue, "Gone"},
	    {"no_recommended", catalogue, "Nothing recommended"},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.name);
		// SetUp or the previous row has left a catalogue behind; without the removal the "no_file"
		// row would still find one.
		fs::remove(config_file("services.json"));
		if (c.catalogue)
			write_catalogue(c.catalogue);
		DataPtr settings;
		zub_data_set_string(settings, "service", c.service);
		zub_data_set_string(settings, "server", "rtmp://saved/live");
		Instance service(common, settings);

		EXPECT_STREQ(common->get_output_type(service.data()), "rtmp_output");
		zub_service_resolution *res = nullptr;
		// The 7 proves that the count is written as 0, while the -1 values below prove that the
		// bitrates are left alone.
		size_t count = 7;
		common->get_supported_resolutions(service.data(), &res, &count);
		EXPECT_EQ(count, 0u);
		bfree(res);
		int fps = -1, video = -1, audio = -1;
		common->get_max_fps(service.data(), &fps);
		EXPECT_EQ(fps, 0);
		common->get_max_bitrate(service.data(), &video, &audio);
		EXPECT_EQ(video, -1);
		EXPECT_EQ(audio, -1);
		EXPECT_STREQ(service.url(), "rtmp://saved/live");

		DataPtr vsettings(R"({"bitrate": 9000})");
		common->apply_encoder_settings(service.data(), vsettings, nullptr);
		// Both sides pass through the same JSON writer, so spacing cannot cause a difference. The
		// temporary settings live until the whole statement ends, long enough for the text to be
		// compared.
		EXPECT_STREQ(zub_data_get_json(vsettings),
			     zub_data_get_json(DataPtr(R"({"bitrate": 9000})")));
	}
	// This comes from the row whose catalogue loads but has no entry "Gone".
	EXPECT_TRUE(
	    logged(LOG_WARNING, "rtmp-common: [initialize_output] Could not find service 'Gone'"));
}

TEST_F(CommonService, FacebookServerMovesToTheFirstListedOneUnlessStillListed)
{
	// The comparison ignores case, and a match keeps the saved spelling. A retired or empty
	// address becomes the first listed server, fb-a.
	struct {
		const char *saved;
		const char *server;
	} cases[] = {
	    {"rtmps://fb-b/rtmp/", "rtmps://fb-b/rtmp/"},
	    {"RTMPS://FB-B/rtmp/", "RTMPS://FB-B/rtmp/"},
	    {"rtmps://retired/rtmp/", "rtmps://fb-a/rtmp/"},
	    {"", "rtmps://fb-a/rtmp/"},
	};
	for (const auto &c : cases) {
		DataPtr settings(R"({"service": "Facebook Live"})");
		zub_data_set_string(settings, "server", c.saved);
		Instance service(common, settings);
		EXPECT_STREQ(service.url(), c.server) << c.saved;
		// The replacement is also written back to the caller's settings object, not just kept in
		// the instance.
		EXPECT_STREQ(zub_data_get_string(settings, "server"), c.server) << c.saved;
	}
}

// A null input means that no such settings object is passed to the service, and the matching
// expected text is then not read.
struct ApplyCase {
	const char *name;
	const char *service;
	int fps_num, fps_den, cx, cy; // fps_num 0: no running video
	const char *video_in;
	const char *video_out;
	const char *audio_in;
	const char *audio_out;
};

// In "matrix_30" the bitrate of 6000 exceeds the matrix cap, so bitrate and buffer_size both
// become 3000; at 2500 nothing is lowered and no buffer_size appears. The profile is replaced only
// where a string is already set: "main" becomes "high", 5 stays, and an absent one is not added.
// Recommended x264opts are appended after a space, which is why an empty recommendation turns
// "a=1" into "a=1 ". An empty "recommended" object still forces CBR, while a missing one changes
// nothing.
const ApplyCase apply_cases[] = {
    {"matrix_30", "Main", 30, 1, 1280, 720, R"({"bitrate": 6000})",
     R"({"bitrate": 3000, "keyint_sec": 2, "rate_control": "CBR", "buffer_size": 3000, "bf": 2, "x264opts": "scenecut=0"})",
     R"({"bitrate": 160})", R"({"bitrate": 128})"},
    {"matrix_ntsc", "Main", 30000, 1001, 1280, 720, R"({"bitrate": 6000})",
     R"({"bitrate": 3000, "keyint_sec": 2, "rate_control": "CBR", "buffer_size": 3000, "bf": 2, "x264opts": "scenecut=0"})",
     R"({"bitrate": 96})", R"({"bitrate": 96})"},
    {"matrix_not_at_60", "Main", 60, 1, 1280, 720, R"({"bitrate": 6000})",
     R"({"bitrate": 5000, "keyint_sec": 2, "rate_control": "CBR", "buffer_size": 5000, "bf": 2, "x264opts": "scenecut=0"})",
     nullptr, nullptr},
    {"below_cap_untouched", "Main", 30, 1, 1280, 720,
     R"({"bitrate": 2500, "profile": "main", "x264opts": "a=1"})",
     R"({"bitrate": 2500, "profile": "high", "x264opts": "a=1 scenecut=0", "keyint_sec": 2, "rate_control": "CBR", "bf": 2})",
     nullptr, nullptr},
    {"profile_of_other_type_kept", "Main", 0, 0, 0, 0, R"({"profile": 5})",
     R"({"profile": 5, "keyint_sec": 2, "rate_control": "CBR", "bf": 2, "x264opts": "scenecut=0"})",
     nullptr, nullptr},
    {"empty_recommendation_still_cbr", "Facebook Live", 0, 0, 0, 0, R"({"bitrate": 9000})",
     R"({"bitrate": 9000, "rate_control": "CBR"})", R"({"bitrate": 320})", R"({"bitrate": 320})"},
    {"empty_x264opts_adds_space", "Bare", 0, 0, 0, 0, R"({"x264opts": "a=1"})",
     R"({"x264opts": "a=1 ", "rate_control": "CBR"})", nullptr, nullptr},
    {"empty_x264opts_on_empty", "Bare", 0, 0, 0, 0, R"({})",
     R"({"x264opts": "", "rate_control": "CBR"})", nullptr, nullptr},
    {"nothing_recommended", "Nothing recommended", 0, 0, 0, 0, R"({"bitrate": 9000})",
     R"({"bitrate": 9000})", R"({"bitrate": 320})", R"({"bitrate": 320})"},
    {"audio_without_video", "Main", 0, 0, 0, 0, nullptr, nullptr, R"({"bitrate": 160})",
     R"({"bitrate": 128})"},
};

void PrintTo(const ApplyCase &c, std::ostream *os)
{
	*os << c.name;
}

// CommonService already brings the GoogleTest base class, so only the parameter interface is
// added; TestWithParam would bring in that base a second time.
class CommonApply : public CommonService, public ::testing::WithParamInterface<ApplyCase>
{
};

/* Compares settings by content, whatever the order of their items. */
void expect_same(zub_data_t *actual, const char *expected)
{
	DataPtr want(expected);
	// Names are collected first and compared once, so a failure lists all differing items
	// together.
	std::string missing, extra;
	for (zub_data_item_t *item = zub_data_first(want); item; zub_data_item_next(&item)) {
		const char *name = zub_data_item_get_name(item);
		zub_data_item_t *other = zub_data_item_byname(actual, name);
		// An item of the wrong type counts as missing, which keeps the value comparison below from
		// converting between types.
		if (!other || zub_data_item_gettype(other) != zub_data_item_gettype(item))
			missing += std::string(" ") + name;
		// The lookup by name hands out a reference, which has to be given back in each round.
		zub_data_item_release(&other);
	}
	// The reverse pass finds items the service added unasked, such as a buffer_size where no cap
	// was applied.
	for (zub_data_item_t *item = zub_data_first(actual); item; zub_data_item_next(&item))
		if (!zub_data_has_user_value(want, zub_data_item_get_name(item)))
			extra += std::string(" ") + zub_data_item_get_name(item);
	EXPECT_EQ(missing, "");
	EXPECT_EQ(extra, "");
	// Values that are not strings are compared as integers, which suffices because the expected
	// texts hold nothing but strings and whole numbers.
	for (zub_data_item_t *item = zub_data_first(want); item; zub_data_item_next(&item)) {
		const char *name = zub_data_item_get_name(item);
		if (zub_data_item_gettype(item) == ZUB_DATA_VALUE_STRING)
			EXPECT_STREQ(zub_data_get_string(actual, name),
				     zub_data_item_get_string(item))
			    << name;
		else
			EXPECT_EQ(zub_data_get_int(actual, name), zub_data_item_get_int(item))
			    << name;
	}
}

TEST_P(CommonApply, RecommendationsReachTheEncoderSettings)
{
	const ApplyCase &c = GetParam();
	// With fps_num 0 the video stays off as SetUp left it, so only the general caps can apply.
	if (c.fps_num)
		run_video(c.fps_num, c.fps_den, c.cx, c.cy);
	DataPtr settings;
	zub_data_set_string(settings, "service", c.service);
	Instance service(common, settings);

	zub_data_t *video = c.video_in ? zub_data_create_from_json(c.video_in) : nullptr;
	zub_data_t *audio = c.audio_in ? zub_data_create_from_json(c.audio_in) : nullptr;
	common->apply_encoder_settings(service.data(), video, audio);
	if (video)
		expect_same(video, c.video_out);
	if (audio)
		expect_same(audio, c.audio_out);
	// These are raw references, unlike the DataPtr objects, and must be released by hand.
	zub_data_release(video);
	zub_data_release(audio);
}

INSTANTIATE_TEST_SUITE_P(Table, CommonApply, ::testing::ValuesIn(apply_cases),
			 [](const auto &info) { return std::string(info.param.name); });

TEST_F(CommonService, MaxBitrateFollowsTheMatrixForTheRunningVideo)
{
	DataPtr settings(R"({"service": "Main"})");
	// One instance serves all rows, which shows that the cap is worked out at each call from the
	// current video and not stored at creation.
	Instance service(common, settings);
	struct {
		int num, den, cx, cy;
		int video;
	} cases[] = {
	    {0, 0, 0, 0, 5000},       {30, 1, 1280, 720, 3000},  {30000, 1001, 1280, 720, 3000},
	    {60, 1, 1280, 720, 5000}, {30, 1, 1920, 1080, 5000},
	};
	for (const auto &c : cases) {
		// Each row starts without a video, so a row with num 0 cannot inherit the format of an
		// earlier one.
		have_video_format = false;
		if (c.num)
			run_video(c.num, c.den, c.cx, c.cy);
		int video = -1;
		common->get_max_bitrate(service.data(), &video, nullptr);
		EXPECT_EQ(video, c.video) << c.num << "/" << c.den;
	}

	// An empty "recommended" object writes 0 for video and leaves audio at -1, whereas a missing
	// object leaves both untouched.
	DataPtr empty(R"({"service": "Facebook Live"})");
	Instance facebook(common, empty);
	int video = -1, audio = -1;
	common->get_max_bitrate(facebook.data(), &video, &audio);
	EXPECT_EQ(video, 0);
	EXPECT_EQ(audio, -1);
}

/* The items of a list property as "text=value", disabled ones marked with "!". */
std::vector<std::string> items(zub_properties_t *props, const char *name)
{
	std::vector<std::string> out;
	zub_property_t *p = zub_properties_get(props, name);
	for (size_t i = 0; i < zub_property_list_item_count(p); i++)
		out.push_back(std::string(zub_property_list_item_disabled(p, i) ? "!" : "") +
			      zub_property_list_item_name(p, i) + "=" +
			      zub_property_list_item_string(p, i));
	return out;
}

// Builds the property list without a service instance and destroys it at scope end. changed()
// simulates the user editing one field: it runs that property's callback on the given settings and
// passes on its result.
struct Form {
	zub_properties_t *props;
	explicit Form(const zub_service_info *info) : props(info->get_properties(nullptr)) {}
	~Form() { zub_properties_destroy(props); }
	bool changed(const char *name, zub_data_t *settings)
	{
		return zub_property_modified(zub_properties_get(props, name), settings);
	}
};

TEST_F(CommonService, FormListsCommonServicesOrAllAndMarksAnUnknownOne)
{
	Form form(common);
	std::vector<std::string> names;
	for (zub_property_t *p = zub_properties_first(form.props); p; zub_property_next(&p))
		names.push_back(zub_property_name(p));
	EXPECT_EQ(names, (std::vector<std::string>{"service", "show_all", "server", "key"}));
	EXPECT_EQ(zub_property_text_type(zub_properties_get(form.props, "key")), ZUB_TEXT_PASSWORD);
	EXPECT_STREQ(zub_property_description(zub_properties_get(form.props, "server")), "Server");

	// All rows share one form, so each callback must rebuild the list rather than add to it.
	// "Bare" is not marked common but is listed while it is the saved service; "Gone" is put first
	// and disabled; "Old Main" needs no extra item because it resolves to "Main". Even with
	// show_all, "No servers" and the malformed entries stay out.
	struct {
		const char *settings;
		std::vector<std::string> services;
	} cases[] = {
	    {R"({"service": "Main"})", {"Twitch=Twitch", "Main=Main"}},
	    {R"({"service": "Bare"})", {"Twitch=Twitch", "Main=Main", "Bare=Bare"}},
	    {R"({"service": "Gone"})", {"!Gone=Gone", "Twitch=Twitch", "Main=Main"}},
	    {R"({"service": "Old Main"})", {"Twitch=Twitch", "Main=Main"}},
	    {R"({"service": "Main", "show_all": true})",
	     {"Twitch=Twitch", "Main=Main", "Facebook Live=Facebook Live", "Bare=Bare",
	      "Nothing recommended=Nothing recommended", "Nimo TV=Nimo TV"}},
	};
	for (const auto &c : cases) {
		DataPtr settings(c.settings);
		EXPECT_TRUE(form.changed("show_all", settings)) << c.settings;
		EXPECT_EQ(items(form.props, "service"), c.services) << c.settings;
	}
	EXPECT_TRUE(logged(LOG_WARNING, "rtmp-common: [add_service] service is not an object"));
	EXPECT_TRUE(logged(LOG_WARNING, "rtmp-common: [add_service] service has no name"));
	EXPECT_TRUE(
	    logged(LOG_WARNING, "rtmp-common: [add_service] service 'No servers' has no servers"));
}

TEST_F(CommonService, SelectingAServiceFillsItsServersAndLinks)
{
	Form form(common);
	DataPtr settings(R"({"service": "Old Main", "server": "rtmp://backup/live"})");
	EXPECT_TRUE(form.changed("service", settings));
	// Unlike creating an instance, running the form replaces the alternative name in the settings
	// with the entry's own name.
	EXPECT_STREQ(zub_data_get_string(settings, "service"), "Main");
	// Of the four server entries, the one without a url and the one without a name are skipped.
	EXPECT_EQ(
	    items(form.props, "server"),
	    (std::vector<std::string>{"Primary=rtmp://primary/live", "Backup=rtmp://backup/live"}));
	EXPECT_STREQ(zub_data_get_string(settings, "more_info_link"), "https://info.example");
	EXPECT_STREQ(zub_data_get_string(settings, "stream_key_link"), "https://key.example");

	/* Without two cached ingests Twitch offers "auto" before the catalogue's servers. */
	DataPtr twitch(R"({"service": "Twitch"})");
	EXPECT_TRUE(form.changed("service", twitch));
	EXPECT_EQ(items(form.props, "server"),
		  (std::vector<std::string>{"Auto (Recommended)=auto", "NY=rtmp://jfk/app",
					    "SF=rtmp://sfo/app"}));

	DataPtr nimo(R"({"service": "Nimo TV"})");
	EXPECT_TRUE(form.changed("service", nimo));
	EXPECT_EQ(items(form.props, "server"),
		  (std::vector<std::string>{"Auto (Recommended)=auto", "G=rtmp://nimo/live"}));

	DataPtr no_servers(R"({"service": "No servers"})");
	// The callback still reports a change when there are no servers, because the list of the
	// previous service has to be emptied.
	EXPECT_TRUE(form.changed("service", no_servers));
	EXPECT_TRUE(items(form.props, "server").empty());
	EXPECT_TRUE(logged(LOG_WARNING, "rtmp-common: [fill_servers] Servers for service 'No "
					"servers' not a valid object"));

	DataPtr none(R"({"service": ""})");
	// An empty service name is refused, and the callback reports no change.
	EXPECT_FALSE(form.changed("service", none));
}

TEST_F(CommonService, AnUnknownOrUncataloguedServiceShowsDisabledSavedValues)
{
	for (bool with_catalogue : {true, false}) {
		SCOPED_TRACE(with_catalogue);
		// The file goes before the form is built, so the second round runs without a catalogue
		// from the start.
		if (!with_catalogue)
			fs::remove(config_file("services.json"));
		Form form(common);
		DataPtr settings(R"({"service": "Gone", "server": "rtmp://saved/live"})");
		EXPECT_TRUE(form.changed("service", settings));
		// No show_all callback has run on this new form, so the list holds just the disabled item
		// that keeps the saved service visible.
		EXPECT_EQ(items(form.props, "service"), (std::vector<std::string>{"!Gone=Gone"}));
		EXPECT_EQ(items(form.props, "server"),
			  (std::vector<std::string>{"!rtmp://saved/live=rtmp://saved/live"}));
		// Toggling show_all has an effect only when there is a catalogue to list.
		EXPECT_EQ(form.changed("show_all", settings), with_catalogue);
	}
}

TEST_F(CommonService, ACatalogueThatIsNotAListHasNoServices)
{
	// The format check accepts "services" of any type, so an object gets as far as the form and is
	// turned down there with a warning.
	write_catalogue(R"({"format_version": 3, "services": {"name": "Main"}})");
	Form form(common);
	DataPtr settings(R"({"service": "Main"})");
	EXPECT_TRUE(form.changed("show_all", settings));
	EXPECT_TRUE(items(form.props, "service").empty());
	EXPECT_TRUE(
	    logged(LOG_WARNING, "rtmp-common: [add_services] JSON file root is not an array"));
}

TEST_F(CommonService, TheConfigurationCatalogueWinsOverTheShippedOne)
{
	ship_catalogue();
	DataPtr settings(R"({"service": "Main"})");
	{
		// "Main" with ftl_output comes from the catalogue in the configuration folder, although a
		// shipped one is present too.
		Instance service(common, settings);
		EXPECT_STREQ(common->get_output_type(service.data()), "ftl_output");
	}
	// With that file gone, a new instance has to fall back to the shipped catalogue.
	fs::remove(config_file("services.json"));
	DataPtr twitch(R"({"service": "Twitch"})");
	Instance service(common, twitch);
	int video = -1, audio = -1;
	common->get_max_bitrate(service.data(), &video, &audio);
	// Only the sign is checked, so the test does not depend on the exact figures in the shipped
	// catalogue.
	EXPECT_GT(video, 0);
	EXPECT_GT(audio, 0);
}

TEST_F(CommonService, ModuleRegistersBothTypesWithLocaleNames)
{
	std::vector<std::string> ids;
	const char *id;
	// The enumeration returns false past the last type, which ends the loop; the comparison below
	// also fixes the order of registration.
	for (size_t i = 0; zub_enum_service_types(i, &id); i++)
		ids.push_back(id);
	EXPECT_EQ(ids, (std::vector<std::string>{"rtmp_common", "rtmp_custom"}));

	EXPECT_STREQ(common->get_name(nullptr), "Streaming Services");
	EXPECT_STREQ(custom->get_name(nullptr), "Custom Streaming Server");
	EXPECT_STREQ(zub_get_module_description(module), "ZUB core RTMP services");
}

} // namespace
