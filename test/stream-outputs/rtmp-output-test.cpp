// The RTMP output in the core: a stream to nginx-rtmp that ffprobe reads back, in each
// socket loop; a closed port that fails with "connect failed"; the status reports in
// their order; a stream that comes back after nginx restarts; a slow uplink that makes
// the output drop frames or lower the bitrate; and no stream key in any log line.  Also
// the custom service's encoder settings, which the output's host applies before a stream.
#include "stream-outputs-test.h"
#include "log-capture.h"
#include "nginx-rtmp.h"
#include "pacing-relay.h"
#include "peer-process.h"

#include "rtmp-stream.h"
#include "stream-outputs.h"
#include "zub-service.h"
#include "zub-stream-status.h"

#include <arpa/inet.h>
#include <memory>
#include <mutex>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace
{

const char kKey[] = "k3yS3cretPlayPath";

/* Records the status reports in order as "ip:<text>", "duration", "error:<n>",
 * "status:<n>" and "size" (one entry per run of size reports). */
struct StatusRecorder {
	std::mutex mutex;
	std::vector<std::string> events;
	struct rtmp_status_callbacks callbacks = {};

	StatusRecorder()
	{
		callbacks.param = this;
		callbacks.on_ip = [](const char *ip, void *p) {
			self(p)->add("ip:" + std::string(ip));
		};
		callbacks.on_connect_duration = [](uint32_t, void *p) { self(p)->add("duration"); };
		callbacks.on_total_size = [](uint32_t, void *p) { self(p)->add("size"); };
		callbacks.on_connect_status = [](int status, void *p) {
			self(p)->add("status:" + std::to_string(status));
		};
		callbacks.on_error = [](int code, void *p) {
			self(p)->add("error:" + std::to_string(code));
		};
		zub_add_rtmp_status_callback(&callbacks);
	}
	~StatusRecorder() { zub_remove_rtmp_status_callback(this); }

	static StatusRecorder *self(void *p) { return static_cast<StatusRecorder *>(p); }
	void add(const std::string &event)
	{
		std::lock_guard<std::mutex> lock(mutex);
		if (event == "size" && !events.empty() && events.back() == "size")
			return;
		events.push_back(event);
	}
	std::vector<std::string> snapshot()
	{
		std::lock_guard<std::mutex> lock(mutex);
		return events;
	}
};

zub_service_t *custom_service(const std::string &server, const char *key)
{
	zub_data_t *settings = zub_data_create();
	zub_data_set_string(settings, "server", server.c_str());
	zub_data_set_string(settings, "key", key);
	zub_service_t *service =
	    zub_service_create("rtmp_custom", "test service", settings, nullptr);
	zub_data_release(settings);
	return service;
}

zub_output_t *rtmp_output(RecordSession &session, zub_service_t *service, zub_data_t *settings)
{
	zub_output_t *output = session.create_output("rtmp_output", "rtmp test", settings);
	zub_output_set_service(output, service);
	return output;
}

int closed_port()
{
	const int fd = socket(AF_INET, SOCK_STREAM, 0);
	struct sockaddr_in addr = {};
	addr.sin_family = AF_INET;
	addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
	bind(fd, (struct sockaddr *)&addr, sizeof(addr));
	socklen_t len = sizeof(addr);
	getsockname(fd, (struct sockaddr *)&addr, &len);
	close(fd);
	return ntohs(addr.sin_port);
}

/* Waits (bounded) for the output's "stop" signal. */
bool wait_until_code(RecordSession &session)
{
	for (int i = 0; i < 1000 && session.stop_code() == 1; i++)
		usleep(10000);
	return session.stop_code() != 1;
}

void expect_no_key(const LogCapture &log)
{
	const std::string all = log.dump();
	EXPECT_EQ(all.find(kKey), std::string::npos) << all;
}

/* Pushes pictures in half-second steps until done() holds or max_frames went through. */
template <typename Done> bool push_until(RecordSession &session, int max_frames, Done done)
{
	for (int pushed = 0; pushed < max_frames && !done(); pushed += 15)
		if (!session.push_frames(15)) {
			ADD_FAILURE() << "no more pictures after " << pushed;
			return false;
		}
	return done();
}

/* The codec names ffprobe finds in a recording, with frames counted. */
std::string recorded_streams(const std::string &path)
{
	return peer::probe_json(path, "stream=codec_name,nb_read_frames", {"-count_frames"});
}

const char kPublished[] = "publish: name=";

} // namespace

TEST(RtmpOutput, ClosedPortFailsWithConnectFailed)
{
	/* The stream name that the failed attempt keeps for a retry goes with the output. */
	const long blocks_before = bnum_allocs();
	LogCapture log;
	auto session_ptr = std::make_unique<RecordSession>();
	RecordSession &session = *session_ptr;
	start_session(session);
	ASSERT_TRUE(session.open_media(small_config()));
	StatusRecorder status;
	zub_service_t *service =
	    custom_service("rtmp://127.0.0.1:" + std::to_string(closed_port()) + "/live", kKey);
	zub_output_t *output = rtmp_output(session, service, nullptr);

	ASSERT_TRUE(zub_output_start(output));
	ASSERT_TRUE(session.wait_inactive(10000));
	ASSERT_TRUE(wait_until_code(session));
	EXPECT_EQ(session.stop_code(), ZUB_OUTPUT_CONNECT_FAILED);
	EXPECT_EQ(status.snapshot(), (std::vector<std::string>{"ip:", "duration", "error:10061"}));
	EXPECT_TRUE(log.has_prefix(LOG_INFO, "[rtmp stream: 'rtmp test'] Connection to "
					     "rtmp://127.0.0.1:"));
	expect_no_key(log);

	session.release_output();
	zub_service_release(service);
	session_ptr.reset();
	EXPECT_EQ(bnum_allocs(), blocks_before);
}

TEST(RtmpOutput, SecureUrlsKeepTheBlockingSendLoop)
{
	struct Case {
		const char *scheme;
		bool disabled; /* the network optimisations are turned off */
	};
	const Case cases[] = {{"rtmps", true}, {"RTMPS", false}, {"rtmp", false}};
	const std::string rest = "://127.0.0.1:" + std::to_string(closed_port()) + "/live";
	for (const Case &c : cases) {
		SCOPED_TRACE(c.scheme);
		LogCapture log;
		RecordSession session;
		start_session(session);
		ASSERT_TRUE(session.open_media(small_config()));
		zub_service_t *service = custom_service(c.scheme + rest, kKey);
		zub_data_t *settings = zub_data_create();
		zub_data_set_bool(settings, "new_socket_loop_enabled", true);
		zub_output_t *output = rtmp_output(session, service, settings);
		zub_data_release(settings);

		ASSERT_TRUE(zub_output_start(output));
		ASSERT_TRUE(wait_until_code(session));
		EXPECT_EQ(log.has(LOG_WARNING, "[rtmp stream: 'rtmp test'] Disabling network "
					       "optimizations, not compatible with RTMPS"),
			  c.disabled);
		session.release_output();
		zub_service_release(service);
	}
}

TEST(RtmpOutput, StopAndDestroyWhileASilentServerHoldsTheConnect)
{
	/* A listener that never accepts: the TCP connect succeeds in the kernel, and the
	 * handshake then waits for an answer that never comes. */
	const int listener = socket(AF_INET, SOCK_STREAM, 0);
	struct sockaddr_in addr = {};
	addr.sin_family = AF_INET;
	addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
	ASSERT_EQ(bind(listener, (struct sockaddr *)&addr, sizeof(addr)), 0);
	ASSERT_EQ(listen(listener, 4), 0);
	socklen_t len = sizeof(addr);
	getsockname(listener, (struct sockaddr *)&addr, &len);
	const std::string url =
	    "rtmp://127.0.0.1:" + std::to_string(ntohs(addr.sin_port)) + "/live";

	for (bool destroy : {false, true}) {
		SCOPED_TRACE(destroy ? "destroy" : "stop");
		LogCapture log;
		RecordSession session;
		start_session(session);
		ASSERT_TRUE(session.open_media(small_config()));
		zub_service_t *service = custom_service(url, kKey);
		zub_output_t *output = rtmp_output(session, service, nullptr);
		ASSERT_TRUE(zub_output_start(output));
		for (int i = 0; i < 500 && !log.has_prefix(LOG_INFO, "[rtmp stream: 'rtmp test'] "
								     "Connecting to RTMP URL");
		     i++)
			usleep(10000);
		usleep(100000); /* well inside the handshake by now */

		if (destroy) {
			session.release_output();
		} else {
			/* The core hands a stop to an output still connecting only when forced. */
			zub_output_force_stop(output);
			ASSERT_TRUE(session.wait_inactive(10000));
			ASSERT_TRUE(wait_until_code(session));
			EXPECT_EQ(session.stop_code(), ZUB_OUTPUT_SUCCESS);
			session.release_output();
		}
		zub_service_release(service);
		expect_no_key(log);
	}
	close(listener);
}

TEST(RtmpOutput, ThirdAudioTrackFailsEveryAttempt)
{
	NginxRtmp nginx;
	ASSERT_TRUE(nginx.start());
	LogCapture log;
	RecordSession session;
	start_session(session);
	ASSERT_TRUE(session.open_media(small_config()));
	StatusRecorder status;
	zub_service_t *service = custom_service(nginx.url(), kKey);
	zub_output_t *output = rtmp_output(session, service, nullptr);
	zub_encoder_t *extra[2];
	for (size_t i = 0; i < 2; i++) {
		extra[i] = zub_audio_encoder_create("ffmpeg_aac", "extra aac", nullptr, 0, nullptr);
		zub_encoder_set_audio(extra[i], session.audio());
		zub_output_set_audio_encoder(output, extra[i], i + 1);
	}
	/* A disconnect reconnects by default; every attempt fails the same way, so this run
	 * is asked to end at the first. */
	zub_output_set_reconnect_settings(output, 0, 0);

	ASSERT_TRUE(zub_output_start(output));
	ASSERT_TRUE(wait_until_code(session));
	EXPECT_EQ(session.stop_code(), ZUB_OUTPUT_DISCONNECTED);
	EXPECT_EQ(status.snapshot(), (std::vector<std::string>{"ip:", "duration", "error:109"}));
	EXPECT_TRUE(log.has(LOG_WARNING,
			    "[rtmp stream: 'rtmp test'] Additional audio streams not supported"));
	ASSERT_TRUE(session.wait_inactive(10000));

	session.release_output();
	for (zub_encoder_t *e : extra)
		zub_encoder_release(e);
	zub_service_release(service);
	expect_no_key(log);
}

TEST(RtmpOutput, StreamsToNginxInEachSocketLoop)
{
	struct Case {
		const char *what;
		bool new_loop;
		bool low_latency;
	};
	const Case cases[] = {
	    {"blocking sends", false, false},
	    {"socket thread", true, false},
	    {"socket thread in low latency mode", true, true},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.what);
		NginxRtmp nginx;
		ASSERT_TRUE(nginx.start());
		LogCapture log;
		{
			RecordSession session;
			start_session(session);
			RecordConfig config = small_config();
			config.width = 320;
			config.height = 180;
			ASSERT_TRUE(session.open_media(config));
			StatusRecorder status;
			zub_service_t *service = custom_service(nginx.url(), kKey);
			zub_data_t *settings = zub_data_create();
			zub_data_set_bool(settings, "new_socket_loop_enabled", c.new_loop);
			zub_data_set_bool(settings, "low_latency_mode_enabled", c.low_latency);
			zub_output_t *output = rtmp_output(session, service, settings);
			zub_data_release(settings);

			ASSERT_TRUE(zub_output_start(output));
			ASSERT_TRUE(session.push_frames(75));
			EXPECT_TRUE(zub_output_active(output)) << log.dump();
			ASSERT_TRUE(session.stop_and_wait(15000));
			EXPECT_EQ(session.stop_code(), ZUB_OUTPUT_SUCCESS) << nginx.error_log();
			EXPECT_GT(zub_output_get_total_bytes(output), 10000u);

			const auto events = status.snapshot();
			ASSERT_GE(events.size(), 5u);
			EXPECT_EQ(std::vector<std::string>(events.begin(), events.begin() + 5),
				  (std::vector<std::string>{"ip:", "duration", "error:0",
							    "status:1", "size"}));
			EXPECT_EQ(log.has(LOG_INFO, "[rtmp stream: 'rtmp test'] New socket loop "
						    "enabled by user"),
				  c.new_loop);
			if (c.new_loop)
				EXPECT_TRUE(
				    log.has(LOG_INFO, "socket_thread_windows: Normal exit"));

			session.release_output();
			zub_service_release(service);
		}
		ASSERT_TRUE(nginx.wait_sessions_ended(1));
		nginx.stop();
		expect_no_key(log);

		const std::string recording = nginx.recording(kKey);
		const std::string streams =
		    peer::probe_json(recording, "stream=codec_name", {"-count_frames"});
		EXPECT_NE(streams.find("\"h264\""), std::string::npos) << streams;
		EXPECT_NE(streams.find("\"aac\""), std::string::npos) << streams;
	}
}

TEST(RtmpOutput, StreamComesBackAfterNginxRestart)
{
	for (bool new_loop : {false, true}) {
		SCOPED_TRACE(new_loop ? "socket thread" : "blocking sends");
		NginxRtmp nginx;
		ASSERT_TRUE(nginx.start());
		LogCapture log;
		const long blocks_before = bnum_allocs();
		{
			RecordSession session;
			start_session(session);
			ASSERT_TRUE(session.open_media(small_config()));
			zub_service_t *service = custom_service(nginx.url(), kKey);
			zub_data_t *settings = zub_data_create();
			zub_data_set_bool(settings, "new_socket_loop_enabled", new_loop);
			zub_output_t *output = rtmp_output(session, service, settings);
			zub_data_release(settings);
			zub_output_set_reconnect_settings(output, 10, 1);

			ASSERT_TRUE(zub_output_start(output));
			ASSERT_TRUE(push_until(session, 300, [&] {
				return nginx.log_count(kPublished) >= 1;
			})) << log.dump();
			ASSERT_TRUE(session.push_frames(15));

			/* The server keeps appending to its log: one more publish is the
			 * output's return. */
			const int published = nginx.log_count(kPublished);
			ASSERT_TRUE(nginx.restart());
			ASSERT_TRUE(push_until(session, 450, [&] {
				return nginx.log_count(kPublished) > published;
			})) << log.dump();
			EXPECT_TRUE(
			    log.has_prefix(LOG_INFO, "Output 'rtmp test':  Reconnecting in"));
			ASSERT_TRUE(session.push_frames(45));
			EXPECT_TRUE(zub_output_active(output));
			ASSERT_TRUE(session.stop_and_wait(15000));
			EXPECT_EQ(session.stop_code(), ZUB_OUTPUT_SUCCESS) << nginx.error_log();

			session.release_output();
			zub_service_release(service);
		}
		/* Each connect attempt's stream name is freed, not only the last one. */
		EXPECT_EQ(bnum_allocs(), blocks_before);
		ASSERT_TRUE(nginx.wait_sessions_ended(1));
		nginx.stop();
		expect_no_key(log);

		/* Recording starts afresh with the new publish. */
		const std::string streams = recorded_streams(nginx.recording(kKey));
		EXPECT_NE(streams.find("\"h264\""), std::string::npos) << streams;
		EXPECT_NE(streams.find("\"aac\""), std::string::npos) << streams;
	}
}

TEST(RtmpOutput, SlowUplinkDropsFramesOrLowersTheBitrate)
{
	struct Case {
		const char *what;
		bool new_loop;
		bool dyn_bitrate;
	};
	const Case cases[] = {
	    {"blocking sends, drops", false, false},
	    {"socket thread, drops", true, false},
	    {"blocking sends, dynamic bitrate", false, true},
	    {"socket thread, dynamic bitrate", true, true},
	};
	const char kDecreased[] = "[rtmp stream: 'rtmp test'] bitrate decreased to: ";
	for (const Case &c : cases) {
		SCOPED_TRACE(c.what);
		NginxRtmp nginx;
		ASSERT_TRUE(nginx.start());
		/* Well below what audio alone needs, so the queue must back up. */
		PacingRelay relay(nginx.port(), 4000);
		ASSERT_TRUE(relay.start());
		LogCapture log;
		RecordSession session;
		start_session(session);
		RecordConfig config = small_config();
		config.width = 320;
		config.height = 180;
		config.video_kbps = 1000;
		config.audio_kbps = 64;
		ASSERT_TRUE(session.open_media(config));
		zub_service_t *service = custom_service(relay.rtmp_url(), kKey);
		zub_data_t *settings = zub_data_create();
		zub_data_set_bool(settings, "new_socket_loop_enabled", c.new_loop);
		zub_data_set_bool(settings, "dyn_bitrate", c.dyn_bitrate);
		zub_data_set_int(settings, "drop_threshold_ms", 200);
		zub_output_t *output = rtmp_output(session, service, settings);
		zub_data_release(settings);

		ASSERT_TRUE(zub_output_start(output));
		/* The socket thread measures its congestion on the clock: a loaded machine can
		 * take more than the first 15 s of media to show it. */
		const bool reacted = push_until(session, 1800, [&] {
			return c.dyn_bitrate ? log.has_prefix(LOG_INFO, kDecreased)
					     : zub_output_get_frames_dropped(output) > 0;
		});
		EXPECT_TRUE(reacted) << log.dump();
		if (c.dyn_bitrate)
			EXPECT_EQ(zub_output_get_frames_dropped(output), 0);
		EXPECT_GT(relay.forwarded(), 0);

		/* The socket thread sends what it holds before it ends: let the uplink
		 * recover so that does not take long. */
		relay.set_pace(50 * 1000 * 1000);
		zub_output_force_stop(output);
		ASSERT_TRUE(session.wait_inactive(10000));
		session.release_output();
		zub_service_release(service);
		relay.stop();
		expect_no_key(log);
	}
}

TEST(RtmpCustomService, NonRtmpServersRepeatHeaders)
{
	struct Case {
		const char *server;
		bool repeat;
	};
	const Case cases[] = {
	    {"rtmp://example.com/live", false},
	    {"rtmps://example.com/live", false},
	    {"RTMP://example.com/live", true},
	    {"srt://example.com:9000", true},
	    {"", true},
	};
	RecordSession session;
	start_session(session);
	for (const Case &c : cases) {
		SCOPED_TRACE(c.server);
		zub_service_t *service = custom_service(c.server, "key");
		zub_data_t *video = zub_data_create();
		zub_data_t *audio = zub_data_create();
		zub_service_apply_encoder_settings(service, video, audio);
		EXPECT_EQ(zub_data_get_bool(video, "repeat_headers"), c.repeat);
		EXPECT_EQ(zub_data_get_bool(audio, "set_to_ADTS"), c.repeat);
		EXPECT_EQ(zub_data_has_user_value(video, "repeat_headers"), c.repeat);
		zub_data_release(video);
		zub_data_release(audio);
		zub_service_release(service);
	}
}
