/* Settings of the media source: the input format forced for SRT and RIST inputs, RIST
 * inputs that never restart on activation, the speed range, and the form that shows the
 * fields of the chosen kind of input. */
#include "source-test.h"

#include "peer-process.h"

namespace
{

/* A network URL on a local port nobody listens on. */
std::string closed_url(const std::string &scheme)
{
	return scheme + "://127.0.0.1:" + std::to_string(peer::free_port());
}

struct FormatCase {
	const char *scheme;
	const char *format_setting; /* "input_format" as given */
	const char *expected;       /* the setting afterwards, and what the engine gets */
};

void PrintTo(const FormatCase &c, std::ostream *os)
{
	*os << c.scheme << " with \"" << c.format_setting << "\"";
}

class InputFormat : public MediaSourceTest, public ::testing::WithParamInterface<FormatCase>
{
};

std::string case_name(const ::testing::TestParamInfo<FormatCase> &info)
{
	std::string format = *info.param.format_setting ? info.param.format_setting : "empty";
	return std::string(info.param.scheme) + "_" + format;
}

} // namespace

TEST_P(InputFormat, SrtAndRistAreOpenedAsMpegTs)
{
	const FormatCase &c = GetParam();
	zub_source_t *source =
	    create("{\"is_local_file\":false,\"input\":" + quoted(closed_url(c.scheme)) +
		   ",\"input_format\":" + quoted(c.format_setting) + "}");
	ASSERT_NE(source, nullptr);

	zub_data_t *settings = zub_source_get_settings(source);
	EXPECT_STREQ(zub_data_get_string(settings, "input_format"), c.expected);
	zub_data_release(settings);

	ffmpeg_source_instance *s = instance(source);
	ASSERT_TRUE(s->media_valid);
	const char *engine_format =
	    s->media.load()->format_name ? s->media.load()->format_name : "";
	EXPECT_STREQ(engine_format, c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Schemes, InputFormat,
    ::testing::Values(FormatCase{"srt", "", "mpegts"}, FormatCase{"SRT", "", "mpegts"},
		      FormatCase{"rist", "", "mpegts"}, FormatCase{"Rist", "flv", "mpegts"},
		      FormatCase{"udp", "", ""}, FormatCase{"tcp", "flv", "flv"}),
    case_name);

/* Activation restarts a network input only when its setting says so, and a RIST input
 * never, since restarting drops the RIST session's receiver state. */
TEST_F(MediaSourceTest, RistNeverRestartsOnActivation)
{
	struct Case {
		const char *scheme;
		bool restart_on_activate;
		int restarts;
	};
	const Case cases[] = {{"srt", true, 1}, {"srt", false, 0}, {"rist", true, 0}};
	for (const Case &c : cases) {
		SCOPED_TRACE(std::string(c.scheme) + (c.restart_on_activate ? " restart" : ""));
		zub_source_t *source =
		    create(std::string("{\"is_local_file\":false,\"input\":") +
			   quoted(closed_url(c.scheme)) + ",\"restart_on_activate\":" +
			   (c.restart_on_activate ? "true" : "false") + "}");
		ASSERT_NE(source, nullptr);
		int restarts = 0;
		signal_handler_connect(
		    zub_source_get_signal_handler(source), "media_restart",
		    [](void *data, calldata_t *) { ++*static_cast<int *>(data); }, &restarts);

		zub_source_inc_active(source);
		zub_source_video_tick(source, 0.0f);
		EXPECT_EQ(restarts, c.restarts);
		EXPECT_EQ(instance(source)->restart_on_activate,
			  c.restart_on_activate && std::string(c.scheme) != "rist");
		zub_source_dec_active(source);
		zub_source_video_tick(source, 0.0f);
		release(source);
	}
}

/* Speeds outside 1..200 play at 100; network inputs always play at 100. */
TEST_F(MediaSourceTest, SpeedOutsideRangeBecomes100)
{
	const std::string file = counter_mp4(1.0);
	ASSERT_FALSE(file.empty());
	struct Case {
		bool local;
		int setting;
		int source_speed;
		int engine_speed;
	};
	const Case cases[] = {{true, 50, 50, 50},
			      {true, 200, 200, 200},
			      {true, 0, 100, 100},
			      {true, 201, 100, 100},
			      {false, 50, 50, 100}};
	for (const Case &c : cases) {
		SCOPED_TRACE(std::to_string(c.setting) + (c.local ? " local" : " network"));
		std::string json =
		    c.local ? "{\"local_file\":" + quoted(file)
			    : "{\"is_local_file\":false,\"input\":" + quoted(closed_url("tcp"));
		json += ",\"speed_percent\":" + std::to_string(c.setting) + "}";
		zub_source_t *source = create(json);
		ASSERT_NE(source, nullptr);
		EXPECT_EQ(instance(source)->speed_percent, c.source_speed);
		EXPECT_EQ(instance(source)->media.load()->speed, c.engine_speed);
		release(source);
	}
}

/* The form shows the local-file fields or the network fields, never both. */
TEST_F(MediaSourceTest, FormShowsFieldsOfTheInputKind)
{
	const char *local[] = {"local_file", "looping", "speed_percent"};
	const char *network[] = {"input", "input_format", "buffering_mb", "seekable",
				 "reconnect_delay_sec"};
	zub_properties_t *props = zub_get_source_properties("ffmpeg_source");
	ASSERT_NE(props, nullptr);
	EXPECT_EQ(zub_properties_get_flags(props), (uint32_t)ZUB_PROPERTIES_DEFER_UPDATE);
	for (bool is_local : {false, true}) {
		SCOPED_TRACE(is_local ? "local" : "network");
		Settings settings(std::string("{\"is_local_file\":") +
				  (is_local ? "true" : "false") + "}");
		zub_property_modified(zub_properties_get(props, "is_local_file"), settings);
		for (const char *name : local)
			EXPECT_EQ(zub_property_visible(zub_properties_get(props, name)), is_local)
			    << name;
		for (const char *name : network)
			EXPECT_EQ(zub_property_visible(zub_properties_get(props, name)), !is_local)
			    << name;
	}
	zub_properties_destroy(props);
}

/* The settings line names the input with its secrets masked: stream keys, passwords and
 * query values never reach the log. */
TEST_F(MediaSourceTest, SettingsLineRedactsTheInput)
{
	const int port = peer::free_port();
	const std::string host = "127.0.0.1:" + std::to_string(port);
	struct Case {
		std::string input;
		std::string shown;
		const char *secret;
	};
	const Case cases[] = {
	    {"rtmp://" + host + "/live/streamkey42", "rtmp://" + host + "/live/***", "streamkey42"},
	    {"srt://" + host + "?passphrase=hunter2hunter2", "srt://" + host + "?passphrase=***",
	     "hunter2hunter2"},
	    {"tcp://user:pa55word@" + host, "tcp://***@" + host, "pa55word"},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.shown);
		log.clear();
		zub_source_t *source =
		    create("{\"is_local_file\":false,\"input\":" + quoted(c.input) + "}");
		ASSERT_NE(source, nullptr);
		release(source);
		EXPECT_TRUE(log.has_prefix(
		    "[Media Source 'media']: settings:\n\tinput:                   " + c.shown +
		    "\n"))
		    << log.dump();
		for (const LogCapture::Line &line : log.lines())
			EXPECT_EQ(line.second.find(c.secret), std::string::npos) << line.second;
	}
}
