// The muxing program's command line as the program receives it after the pipe's
// splitter: track tokens, colour tokens, quoting of paths, names and settings, and the
// key kept off the command line.
#include "mux-test.h"

#include "zub-video.h"

namespace
{

using Tokens = std::vector<std::string>;

// Joins token lists in the order given, which lets the expected command lines share the video
// block while the track parts vary.
Tokens concat(std::initializer_list<Tokens> parts)
{
	Tokens out;
	for (const Tokens &p : parts)
		out.insert(out.end(), p.begin(), p.end());
	return out;
}

} // namespace

// Compares the whole argument list the program received. After the target come a video flag and
// the number of audio tracks, then the video block if there is one, then the audio codec once,
// followed by name, bitrate, rate, frame size and channels for each track.
TEST_F(MuxTest, CommandLineDescribesTheTracks)
{
	struct Case {
		const char *what;
		Tracks tracks;
		Tokens expected; /* after the target */
	};
	Tracks no_video;
	no_video.video = false;
	no_video.audio = 2;
	no_video.audio_id = "mux_opus";
	Tracks three;
	three.audio = 3;
	three.speakers = SPEAKERS_5POINT1;
	Tracks video_only;
	video_only.audio = 0;
	Tracks ntsc;
	// The frame rate is passed as numerator and denominator, so 30000/1001 arrives exactly instead
	// of as a rounded 29.97.
	ntsc.fps_num = 30000;
	ntsc.fps_den = 1001;

	// Codec, bitrate, width and height, five colour tokens, then the two parts of the frame rate.
	const Tokens video = {"h264", "2500", "64", "36", "1", "1", "1", "1", "0", "30", "1"};
	// A single track is called "Track"; with several, a number is appended. The bitrates 128, 160
	// and 192 differ so that swapped tracks would show.
	const Case cases[] = {
	    {"video and one AAC track", Tracks(),
	     concat({{"1", "1"}, video, {"aac", "Track", "128", "48000", "1024", "2"}})},
	    {"no video, two Opus tracks",
	     no_video,
	     {"0", "2", "opus", "Track1", "128", "48000", "1024", "2", "Track2", "160", "48000",
	      "1024", "2"}},
	    {"three tracks of 5.1", three,
	     concat({{"1", "3"},
		     video,
		     {"aac", "Track1", "128", "48000", "1024", "6", "Track2", "160", "48000",
		      "1024", "6", "Track3", "192", "48000", "1024", "6"}})},
	    {"video only", video_only, concat({{"1", "0"}, video})},
	    {"fractional frame rate", ntsc,
	     concat({{"1", "1"},
		     {"h264", "2500", "64", "36", "1", "1", "1", "1", "0", "30000", "1001"},
		     {"aac", "Track", "128", "48000", "1024", "2"}})},
	};

	for (const Case &c : cases) {
		SCOPED_TRACE(c.what);
		zub_output_t *output = make_output("ffmpeg_muxer", nullptr, c.tracks);
		ASSERT_TRUE(mux_start_pipe(instance(output), "/tmp/out.mp4"));
		// The pipe is closed before the recording is read, and the pointer is cleared so that the
		// instance does not keep a destroyed pipe.
		os_process_pipe_destroy(instance(output)->pipe);
		instance(output)->pipe = nullptr;

		std::vector<Recording> runs = recordings();
		ASSERT_FALSE(runs.empty());
		// The last two tokens are present even when empty; the final one carries the muxer
		// settings.
		Tokens expected = concat({{"/tmp/out.mp4"}, c.expected, {"", ""}});
		EXPECT_EQ(runs.back().args, expected);
	}
}

// Checks the five colour tokens for each colour space. An unknown space gives 2 for primaries,
// transfer and matrix; the range is 2 for full and 1 otherwise, the default included.
TEST_F(MuxTest, ColourTokensFollowThePipeline)
{
	struct Case {
		int space; /* a number: the last case is no colour space */
		enum video_range_type range;
		Tokens colour; /* primaries, transfer, matrix, range, peak */
	};
	// The fraction tells cutting from rounding: 1000.7 has to arrive as 1000. Only the PQ and HLG
	// cases carry this peak, the others send 0.
	zub_set_video_levels(300.0f, 1000.7f);
	const Case cases[] = {
	    {VIDEO_CS_DEFAULT, VIDEO_RANGE_PARTIAL, {"1", "1", "1", "1", "0"}},
	    {VIDEO_CS_709, VIDEO_RANGE_FULL, {"1", "1", "1", "2", "0"}},
	    {VIDEO_CS_601, VIDEO_RANGE_DEFAULT, {"6", "6", "6", "1", "0"}},
	    {VIDEO_CS_SRGB, VIDEO_RANGE_PARTIAL, {"1", "13", "1", "1", "0"}},
	    {VIDEO_CS_2100_PQ, VIDEO_RANGE_PARTIAL, {"9", "16", "9", "1", "1000"}},
	    {VIDEO_CS_2100_HLG, VIDEO_RANGE_FULL, {"9", "18", "9", "2", "1000"}},
	    {42, VIDEO_RANGE_PARTIAL, {"2", "2", "2", "1", "0"}},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(testing::Message() << "colour space " << c.space);
		Tracks tracks;
		tracks.colorspace = c.space;
		tracks.range = c.range;
		zub_output_t *output = make_output("ffmpeg_muxer", nullptr, tracks);
		ASSERT_TRUE(mux_start_pipe(instance(output), "/tmp/out.mkv"));
		os_process_pipe_destroy(instance(output)->pipe);
		instance(output)->pipe = nullptr;

		const Tokens args = recordings().back().args;
		// Fatal, because the slice below reaches up to index 12.
		ASSERT_GE(args.size(), 12u);
		// Index 0 is the target, 1 and 2 the track counts, 3 to 6 codec, bitrate, width and
		// height, so the colour tokens take 7 to 11.
		EXPECT_EQ(Tokens(args.begin() + 7, args.begin() + 12), c.colour);
	}
}

// Sends paths, track names and settings through quoting and splitting and expects them back byte
// for byte.
TEST_F(MuxTest, QuotedTokensSurviveThePipeSplitter)
{
	struct Case {
		const char *what;
		const char *path;
		const char *track_name;
		const char *muxer_settings;
	};
	const Case cases[] = {
	    {"spaces", "/tmp/my videos/a b.mp4", "Mic and desktop", "movflags=faststart"},
	    {"quotes", "/tmp/say \"hi\".mp4", "The \"good\" mic", "title=\"a b\""},
	    {"backslashes before quotes", "/tmp/dir\\\\\"x\\.mp4", "end\\", "a=\\\" b=c\\"},
	    {"empty settings, a lone quote", "/tmp/plain.mp4", "\"", ""},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.what);
		zub_data_t *settings = zub_data_create();
		zub_data_set_string(settings, "muxer_settings", c.muxer_settings);
		Tracks tracks;
		tracks.audio_name = c.track_name;
		zub_output_t *output = make_output("ffmpeg_muxer", settings, tracks);
		zub_data_release(settings);
		ASSERT_TRUE(mux_start_pipe(instance(output), c.path));
		os_process_pipe_destroy(instance(output)->pipe);
		instance(output)->pipe = nullptr;

		const Tokens args = recordings().back().args;
		// The exact count catches a value that was split at a space or an empty one that vanished:
		// 1 target, 2 counts, 11 video, 6 audio and 2 final tokens make 22.
		ASSERT_EQ(args.size(), 22u);
		EXPECT_EQ(args[0], c.path);
		// The audio codec is at 14, right after the video block, so the track name follows at 15.
		EXPECT_EQ(args[15], c.track_name);
		EXPECT_EQ(args[20], "");
		EXPECT_EQ(args[21], c.muxer_settings);
	}
}

// The key must reach the program through the pipe while the arguments and the log stay free of it.
// The URL keeps its {stream_key} placeholder unreplaced on the command line.
TEST_F(MuxTest, HlsKeyTravelsOnThePipeOnly)
{
	struct Case {
		const char *url;
		// A nonzero value adds hls_time to the settings; with 0 the option is left out.
		int keyint_sec;
		const char *settings;
	};
	const Case cases[] = {
	    {"http://127.0.0.1:1/hls/{stream_key}/index.m3u8", 2,
	     "method=PUT http_persistent=1 ignore_io_errors=1 http_user_agent=libzub/0.0.1.1 "
	     "hls_time=2"},
	    {"http://127.0.0.1:1/hls/index.m3u8", 0,
	     "method=PUT http_persistent=1 ignore_io_errors=1 http_user_agent=libzub/0.0.1.1"},
	};
	const char *key = "s3cr3t-key";
	for (const Case &c : cases) {
		SCOPED_TRACE(c.url);
		// Cleared for each case so that the log checks below see this run alone.
		log.clear();
		Tracks tracks;
		tracks.keyint_sec = c.keyint_sec;
		zub_output_t *output = make_output("ffmpeg_hls_muxer", nullptr, tracks);
		set_service(output, c.url, key);
		struct ffmpeg_mux_instance *stream = instance(output);
		ASSERT_TRUE(ffmpeg_hls_mux_start_pipe(stream));
		// Ends the run before its recording is read.
		mux_deactivate(stream, 0);

		const Recording run = recordings().back();
		EXPECT_EQ(run.args[0], c.url);
		// This slot stays empty although a key is set.
		EXPECT_EQ(run.args[run.args.size() - 2], "");
		EXPECT_EQ(run.args.back(), c.settings);
		EXPECT_EQ(run.key, key);
		for (const LogCapture::Line &line : log.lines())
			EXPECT_EQ(line.second.find(key), std::string::npos) << line.second;
		// Also shows that the path line was logged at all, so the search for the key did not pass
		// on an empty log.
		EXPECT_TRUE(log.has(
		    LOG_INFO, std::string("[ffmpeg hls muxer: 'mux test'] Writing to path '") +
				  c.url + "'..."));
	}
}
