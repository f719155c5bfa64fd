// The FTL output in the core with x264 and Opus, against the test ingest: a stream whose
// H.264 ffprobe reads back with parameter sets before every keyframe, a refused key, an
// ingest that drops the link, and a destruction in the middle of a stream.
#include "stream-outputs-test.h"
#include "ftl-ingest.h"
#include "log-capture.h"
#include "peer-process.h"

#include "zub-service.h"

#include <unistd.h>

#include <atomic>

#include "time-scale.h"

namespace
{

const char kKey[] = "ftlS3cretKey-42";

zub_service_t *ftl_service(int port, const char *key)
{
	zub_data_t *settings = zub_data_create();
	const std::string server = "ftl://127.0.0.1:" + std::to_string(port);
	zub_data_set_string(settings, "server", server.c_str());
	zub_data_set_string(settings, "key", key);
	zub_service_t *service =
	    zub_service_create("rtmp_custom", "ftl service", settings, nullptr);
	zub_data_release(settings);
	return service;
}

RecordConfig opus_config()
{
	RecordConfig config = small_config();
	config.audio_encoder_id = "ffmpeg_opus";
	config.audio_kbps = 96;
	return config;
}

/* What the test ingest takes: the test's key, the H.264 it receives written to h264. */
FtlIngestOptions ingest_options(const TempPath &h264)
{
	FtlIngestOptions options;
	options.key = kKey;
	options.h264_path = h264.c_str();
	return options;
}

/* Starts the session with x264 and Opus and gives it an FTL output to the ingest at port
 * with key; the service goes to *service (the caller releases it).  Null, with a failure,
 * when the media does not open. */
zub_output_t *ftl_output(RecordSession &session, int port, const char *key, zub_service_t **service)
{
	start_session(session);
	if (!session.open_media(opus_config())) {
		ADD_FAILURE() << "the media did not open";
		return nullptr;
	}
	*service = ftl_service(port, key);
	zub_output_t *output = session.create_output("ftl_output", "ftl test", nullptr);
	zub_output_set_service(output, *service);
	return output;
}

bool wait_for(const std::function<bool()> &done, int timeout_ms)
{
	for (int waited = 0; waited < scaled_ms(timeout_ms) && !done(); waited += 10)
		usleep(10000);
	return done();
}

/* Per frame of an Annex B H.264 stream: whether it is an IDR frame and whether an SPS
 * and a PPS came since the frame before. */
struct FrameHeaders {
	bool idr;
	bool sps;
	bool pps;
};

std::vector<FrameHeaders> frame_headers(const std::vector<uint8_t> &data)
{
	std::vector<FrameHeaders> frames;
	bool sps = false, pps = false;
	for (size_t i = 0; i + 4 < data.size(); i++) {
		if (data[i] != 0 || data[i + 1] != 0 || data[i + 2] != 0 || data[i + 3] != 1)
			continue;
		const int type = data[i + 4] & 0x1f;
		if (type == 7)
			sps = true;
		else if (type == 8)
			pps = true;
		else if (type == 1 || type == 5) {
			frames.push_back({type == 5, sps, pps});
			sps = pps = false;
		}
		i += 3;
	}
	return frames;
}

} // namespace

TEST(FtlOutput, StreamsH264AndOpusToTheIngest)
{
	TempPath h264(".h264");
	FtlIngest ingest(ingest_options(h264));
	ASSERT_TRUE(ingest.start());

	LogCapture log;
	RecordSession session;
	zub_service_t *service = nullptr;
	zub_output_t *output = ftl_output(session, ingest.port(), kKey, &service);
	ASSERT_NE(output, nullptr);
	/* FTL carries no B-frames: the start turns off what the encoder was asked for. */
	zub_encoder_t *video = zub_output_get_video_encoder(output);
	zub_data_t *bframes = zub_data_create();
	zub_data_set_int(bframes, "bf", 2);
	zub_encoder_update(video, bframes);
	zub_data_release(bframes);

	ASSERT_TRUE(zub_output_start(output)) << zub_output_get_last_error(output);
	ASSERT_TRUE(wait_for([&] { return zub_output_active(output); }, 10000)) << log.dump();
	zub_data_t *settings = zub_encoder_get_settings(video);
	EXPECT_EQ(zub_data_get_int(settings, "bf"), 0);
	zub_data_release(settings);
	ASSERT_TRUE(session.push_frames(300));
	ASSERT_TRUE(session.stop_and_wait(15000));
	EXPECT_EQ(session.stop_code(), ZUB_OUTPUT_SUCCESS);
	EXPECT_GT(zub_output_get_total_bytes(output), 10000u);
	/* The core renders on its own clock and repeats pictures when it lags, so the output
	 * may take in more frames than were drawn; the ingest gets none it did not hand out. */
	const int handed_out = zub_output_get_total_frames(output);
	session.release_output();
	zub_service_release(service);
	ASSERT_TRUE(ingest.wait_sessions_ended(1, 10000));
	ingest.stop();

	EXPECT_EQ(ingest.sessions(), 1);
	EXPECT_EQ(ingest.goodbyes(), 1);
	EXPECT_GE(ingest.video_frames(), 280);
	EXPECT_LE(ingest.video_frames(), handed_out);
	/* 20 ms Opus frames over the same ten seconds. */
	EXPECT_GE(ingest.opus_packets(), 450);
	EXPECT_TRUE(log.has_prefix(LOG_INFO, "[ftl stream: 'ftl test'] Speed test completed: User "
					     "desired bitrate 2500, Peak kbps "));
	EXPECT_TRUE(log.has(LOG_INFO, "[ftl kit] peak rate 3000 kb/s"));
	EXPECT_TRUE(log.has(LOG_INFO, "[ftl stream: 'ftl test'] User stopped the stream"));
	EXPECT_EQ(log.dump().find(kKey), std::string::npos);

	const std::string probe =
	    peer::probe_json(h264.c_str(), "stream=codec_name,nb_read_frames", {"-count_frames"});
	EXPECT_NE(probe.find("\"h264\""), std::string::npos) << probe;
	EXPECT_NE(
	    probe.find("\"nb_read_frames\": \"" + std::to_string(ingest.video_frames()) + "\""),
	    std::string::npos)
	    << probe;

	const auto frames = frame_headers(read_file(h264.c_str()));
	EXPECT_EQ((long long)frames.size(), ingest.video_frames());
	int keyframes = 0;
	for (size_t i = 0; i < frames.size(); i++) {
		if (!frames[i].idr)
			continue;
		keyframes++;
		EXPECT_TRUE(frames[i].sps && frames[i].pps) << "keyframe at frame " << i;
	}
	EXPECT_GE(keyframes, 9) << "one a second";
}

TEST(FtlOutput, RefusedKeyAndDroppedLinkEndTheStream)
{
	struct Case {
		const char *what;
		const char *key;
		int drop_after_frames;
		int code;
		const char *line;
	};
	const Case cases[] = {
	    {"refused key", "not-the-key", 0, ZUB_OUTPUT_INVALID_STREAM,
	     "Invalid Key (invalid stream key)"},
	    {"link dropped", kKey, 30, ZUB_OUTPUT_DISCONNECTED, "Reconnecting to Ingest"},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.what);
		TempPath h264(".h264");
		FtlIngestOptions options = ingest_options(h264);
		options.drop_after_frames = c.drop_after_frames;
		FtlIngest ingest(options);
		ASSERT_TRUE(ingest.start());

		LogCapture log;
		RecordSession session;
		zub_service_t *service = nullptr;
		zub_output_t *output = ftl_output(session, ingest.port(), c.key, &service);
		ASSERT_NE(output, nullptr);
		zub_output_set_reconnect_settings(output, 0, 0);
		std::atomic<int> stops{0};
		auto count_stop = [](void *param, calldata_t *) {
			++*static_cast<std::atomic<int> *>(param);
		};
		signal_handler_t *signals = zub_output_get_signal_handler(output);
		signal_handler_connect(signals, "stop", count_stop, &stops);

		ASSERT_TRUE(zub_output_start(output));
		for (int i = 0; i < 20 && session.stop_code() == 1; i++)
			ASSERT_TRUE(session.push_frames(15));
		ASSERT_TRUE(session.wait_inactive(10000));
		EXPECT_EQ(session.stop_code(), c.code) << log.dump();
		EXPECT_EQ(stops.load(), 1) << "one end, reported once";
		signal_handler_disconnect(signals, "stop", count_stop, &stops);
		EXPECT_GE(log.count(c.code == ZUB_OUTPUT_INVALID_STREAM ? LOG_ERROR : LOG_WARNING,
				    c.line),
			  1);
		session.release_output();
		zub_service_release(service);
		EXPECT_EQ(log.dump().find(kKey), std::string::npos);
	}
}

TEST(FtlOutput, DestroyWhileStreamingEndsEveryThread)
{
	TempPath h264(".h264");
	FtlIngest ingest(ingest_options(h264));
	ASSERT_TRUE(ingest.start());

	LogCapture log;
	RecordSession session;
	zub_service_t *service = nullptr;
	zub_output_t *output = ftl_output(session, ingest.port(), kKey, &service);
	ASSERT_NE(output, nullptr);

	ASSERT_TRUE(zub_output_start(output));
	ASSERT_TRUE(wait_for([&] { return zub_output_active(output); }, 10000)) << log.dump();
	ASSERT_TRUE(session.push_frames(30));
	/* Returns only once the send and status threads have ended and the kit is gone. */
	session.release_output();
	zub_service_release(service);

	EXPECT_TRUE(log.has(LOG_INFO, "[ftl stream: 'ftl test'] ingest disconnect"));
	EXPECT_TRUE(log.has(LOG_INFO, "[ftl stream: 'ftl test'] ingest destroy"));
	EXPECT_TRUE(log.has(LOG_DEBUG, "status_thread:  Exited"));
	ASSERT_TRUE(ingest.wait_sessions_ended(1, 10000));
	EXPECT_EQ(ingest.goodbyes(), 1);
	EXPECT_GT(ingest.video_frames(), 0);
}
