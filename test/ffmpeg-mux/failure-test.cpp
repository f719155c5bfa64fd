// How the muxer outputs end when the muxing program fails: the stop code from its exit
// code and the output kind, its error text as the last error, and the stops that do not
// come from the program.
#include "mux-test.h"

#include <cstdlib>
#include <mutex>

namespace
{

struct StopWatch {
	std::mutex mutex;
	std::vector<long long> codes;

	static void on_stop(void *param, calldata_t *cd)
	{
		StopWatch *w = static_cast<StopWatch *>(param);
		std::lock_guard<std::mutex> lock(w->mutex);
		w->codes.push_back(calldata_int(cd, "code"));
	}
	std::vector<long long> snapshot()
	{
		std::lock_guard<std::mutex> lock(mutex);
		return codes;
	}
};

} // namespace

TEST_F(MuxTest, FailedWritesStopWithTheProgramsCode)
{
	struct Case {
		const char *what;
		const char *id;
		const char *exit_code; /* of the stand-in after it stopped reading */
		const char *error;     /* its standard error */
		long long stop_code;
		const char *last_error;
	};
	const Case cases[] = {
	    {"file, unsupported combination", "ffmpeg_muxer", "-2", "no such codec", -6,
	     "no such codec"},
	    {"file, other failure", "ffmpeg_muxer", "1", "disk gone", -8, "disk gone"},
	    {"MPEG-TS, other failure", "ffmpeg_mpegts_muxer", "1", "connection refused", -5,
	     "connection refused"},
	    {"MPEG-TS, unsupported combination", "ffmpeg_mpegts_muxer", "254", "bad pair", -6,
	     "bad pair"},
	    {"no error text", "ffmpeg_muxer", "3", nullptr, -8,
	     "zub-ffmpeg-mux ended with exit status 3"},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.what);
		log.clear();
		/* The stand-in takes the key block only, then ends. */
		setenv("MUX_RECORD_LIMIT", "4", 1);
		setenv("MUX_RECORD_EXIT", c.exit_code, 1);
		if (c.error)
			setenv("MUX_RECORD_ERROR", c.error, 1);
		else
			unsetenv("MUX_RECORD_ERROR");

		zub_data_t *settings = zub_data_create();
		zub_data_set_string(settings, "path", path("fail.mp4").c_str());
		zub_output_t *output = make_output(c.id, settings);
		zub_data_release(settings);
		set_service(output, "udp://127.0.0.1:9/?pkt_size=1316", "");
		/* No reconnect, so that -5 reaches the "stop" signal. */
		zub_output_set_reconnect_settings(output, 0, 0);
		StopWatch stops;
		signal_handler_connect(zub_output_get_signal_handler(output), "stop",
				       StopWatch::on_stop, &stops);

		struct ffmpeg_mux_instance *stream = instance(output);
		ASSERT_TRUE(mux_start_target(stream));
		/* Larger than a pipe's buffer: the write cannot succeed without a reader. */
		struct encoder_packet big = make_video(0, 0, true, 3, 1 << 20);
		feed(ffmpeg_mux_encoded_packet, stream, big);

		EXPECT_FALSE(stream->active);
		EXPECT_FALSE(stream->capturing);
		EXPECT_EQ(stream->pipe, nullptr);
		EXPECT_EQ(stops.snapshot(), std::vector<long long>{c.stop_code});
		const char *last = zub_output_get_last_error(output);
		EXPECT_STREQ(last ? last : "", c.last_error);
		EXPECT_TRUE(
		    log.has(LOG_WARNING,
			    std::string("[ffmpeg muxer: 'mux test'] ffmpeg-mux: ") + c.last_error));
		signal_handler_disconnect(zub_output_get_signal_handler(output), "stop",
					  StopWatch::on_stop, &stops);
	}
}

TEST_F(MuxTest, StopsThatDoNotComeFromTheProgram)
{
	struct Case {
		const char *what;
		bool missing_packet; /* else: a stop with ts 0 */
		std::vector<long long> codes;
	};
	const Case cases[] = {
	    {"encoder failure", true, {-8}},
	    {"stop with ts 0 ends at the next packet", false, {0}},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.what);
		zub_data_t *settings = zub_data_create();
		zub_data_set_string(settings, "path", path("stop.mkv").c_str());
		zub_output_t *output = make_output("ffmpeg_muxer", settings);
		zub_data_release(settings);
		StopWatch stops;
		signal_handler_connect(zub_output_get_signal_handler(output), "stop",
				       StopWatch::on_stop, &stops);
		struct ffmpeg_mux_instance *stream = instance(output);
		ASSERT_TRUE(mux_start_target(stream));

		struct encoder_packet first = make_video(0, 0, true);
		feed(ffmpeg_mux_encoded_packet, stream, first);
		if (c.missing_packet) {
			ffmpeg_mux_encoded_packet(stream, nullptr);
		} else {
			ffmpeg_mux_stop(stream, 0);
			EXPECT_TRUE(stream->stopping);
			EXPECT_TRUE(stream->active);
			struct encoder_packet next = make_video(1, 1, false);
			feed(ffmpeg_mux_encoded_packet, stream, next);
		}
		EXPECT_FALSE(stream->active);
		EXPECT_EQ(stops.snapshot(), c.codes);
		/* Headers and the first packet only: the packet that ended the run is not written.
		 */
		const auto files = media_by_file(recordings().back(), 2);
		ASSERT_EQ(files.size(), 1u);
		EXPECT_EQ(files[0].size(), 1u);
		signal_handler_disconnect(zub_output_get_signal_handler(output), "stop",
					  StopWatch::on_stop, &stops);
	}
}
