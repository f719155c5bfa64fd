// The custom service through its registration record: getters, credentials, encoder
// settings for non-RTMP servers and the form's authentication switch.
#include "services-test.h"

namespace
{

using CustomService = ServicesTest;

// Calls the custom service through its registration record and checks how saved settings turn into
// connection values, encoder flags and form fields. An Instance is built from JSON settings, and
// the getters or apply_encoder_settings are then run on it. Two switches decide most results:
// use_auth controls the credentials, and the start of the server address controls the encoder
// flags. The form test needs no instance and works on the property list alone.
TEST_F(CustomService, GettersFollowTheSettingsAndTheAuthenticationSwitch)
{
	// Without use_auth the credentials are null even when they are saved, as in the second row.
	// With it, missing ones become empty strings, so null means "no authentication" and not
	// "nothing entered".
	struct {
		const char *settings;
		const char *url, *key, *username, *password;
	} cases[] = {
	    {R"({"server": "rtmp://ingest/live", "key": "k"})", "rtmp://ingest/live", "k", nullptr,
	     nullptr},
	    {R"({"server": "rtmp://a", "key": "k", "username": "u", "password": "p"})", "rtmp://a",
	     "k", nullptr, nullptr},
	    {R"({"server": "rtmp://a", "use_auth": true})", "rtmp://a", "", "", ""},
	    {R"({"use_auth": true, "username": "u", "password": "p"})", "", "", "u", "p"},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.settings);
		DataPtr settings(c.settings);
		Instance service(custom, settings);
		EXPECT_EQ(text_or_null(service.url()), text_or_null(c.url));
		EXPECT_EQ(text_or_null(service.key()), text_or_null(c.key));
		EXPECT_EQ(text_or_null(service.username()), text_or_null(c.username));
		EXPECT_EQ(text_or_null(service.password()), text_or_null(c.password));
	}

	/* update replaces all five values at once. */
	DataPtr first(R"({"server": "rtmp://a", "key": "k", "use_auth": true, "username": "u"})");
	Instance service(custom, first);
	DataPtr second(R"({"server": "rtmp://b"})");
	// The second settings object has no key, so "k" must give way to an empty string; use_auth is
	// absent too, which turns the username back into null.
	service.update(second);
	EXPECT_STREQ(service.url(), "rtmp://b");
	EXPECT_STREQ(service.key(), "");
	EXPECT_EQ(service.username(), nullptr);
	// These entries of the record are left null, so a caller has to test them before calling.
	EXPECT_EQ(custom->get_output_type, nullptr);
	EXPECT_EQ(custom->get_defaults, nullptr);
}

TEST_F(CustomService, NonRtmpServersRepeatHeaders)
{
	struct {
		const char *server; // null: server setting left out
		bool changed;
	} cases[] = {
	    {"rtmp://a/live", false}, {"rtmps://a:443/live", false}, {"rtmpx", false},
	    {"RTMP://a/live", true},  {"srt://a:9000", true},        {"", true},
	    {nullptr, true},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.server ? c.server : "(none)");
		DataPtr settings;
		if (c.server)
			zub_data_set_string(settings, "server", c.server);
		Instance service(custom, settings);
		DataPtr video(R"({"bitrate": 2500})"), audio(R"({"bitrate": 160})");
		custom->apply_encoder_settings(service.data(), video, audio);
		// For RTMP the item must not be written at all, not even as false, hence the check for a
		// user value beside the one for its content.
		EXPECT_EQ(zub_data_has_user_value(video, "repeat_headers"), c.changed);
		EXPECT_EQ(zub_data_get_bool(video, "repeat_headers"), c.changed);
		EXPECT_EQ(zub_data_get_bool(audio, "set_to_ADTS"), c.changed);
		EXPECT_EQ(zub_data_get_int(video, "bitrate"), 2500);

		/* Without video settings nothing changes; without audio only video does. */
		DataPtr audio_only(R"({})");
		custom->apply_encoder_settings(service.data(), nullptr, audio_only);
		EXPECT_FALSE(zub_data_has_user_value(audio_only, "set_to_ADTS"));
		DataPtr video_only(R"({})");
		custom->apply_encoder_settings(service.data(), video_only, nullptr);
		EXPECT_EQ(zub_data_get_bool(video_only, "repeat_headers"), c.changed);
	}
}

TEST_F(CustomService, FormTogglesExactlyTheCredentialFields)
{
	zub_properties_t *props = custom->get_properties(nullptr);
	struct {
		const char *name;
		const char *label;
		zub_text_type text;
	} fields[] = {
	    {"server", "URL", ZUB_TEXT_DEFAULT},
	    {"key", "Stream Key", ZUB_TEXT_PASSWORD},
	    {"use_auth", "Use authentication", ZUB_TEXT_DEFAULT},
	    {"username", "Username", ZUB_TEXT_DEFAULT},
	    {"password", "Password", ZUB_TEXT_PASSWORD},
	};
	size_t i = 0;
	for (zub_property_t *p = zub_properties_first(props); p; zub_property_next(&p), i++) {
		// This stops the test before an unexpected extra property would index past the end of
		// fields.
		ASSERT_LT(i, std::size(fields));
		EXPECT_STREQ(zub_property_name(p), fields[i].name);
		EXPECT_STREQ(zub_property_description(p), fields[i].label);
		// use_auth is not a text property, so the text type in its row is only a filler and is not
		// compared.
		if (zub_property_get_type(p) == ZUB_PROPERTY_TEXT) {
			EXPECT_EQ(zub_property_text_type(p), fields[i].text) << fields[i].name;
		}
	}
	// The loop alone would not notice properties missing at the end.
	EXPECT_EQ(i, std::size(fields));

	zub_property_t *use_auth = zub_properties_get(props, "use_auth");
	// Going off, on and off again on one form shows that the callback also hides fields it has
	// shown before.
	for (bool on : {false, true, false}) {
		DataPtr settings;
		zub_data_set_bool(settings, "use_auth", on);
		EXPECT_TRUE(zub_property_modified(use_auth, settings));
		for (const auto &f : fields) {
			bool credential =
			    std::string(f.name) == "username" || std::string(f.name) == "password";
			// Only username and password follow the switch; the other three, use_auth included,
			// must stay visible.
			EXPECT_EQ(zub_property_visible(zub_properties_get(props, f.name)),
				  credential ? on : true)
			    << f.name << " " << on;
		}
	}
	zub_properties_destroy(props);
}

} // namespace
