/* Captions end to end with real peers: a media source plays a WAV that ffmpeg made (two
 * one-second tones a second apart), the captions tool listens to it over the speech
 * stand-in, the core streams to nginx-rtmp, and ffmpeg's caption decoder reads the
 * phrases back from the ingest's recording. */
#include "../frontend-harness/fake-main-window.h"
#include "caption-reader.h"
#include "captions-tool.h"
#include "log-capture.h"
#include "nginx-rtmp.h"
#include "peer-process.h"
#include "record-session.h"
#include "shell-tools.h"
#include "speech-script.h"
#include "zub-source-media.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "time-scale.h"

namespace
{

using Clock = std::chrono::steady_clock;

bool wait_until(const std::function<bool()> &done, int timeout_ms)
{
	const auto deadline = Clock::now() + scaled(std::chrono::milliseconds(timeout_ms));
	while (!done()) {
		if (Clock::now() > deadline)
			return false;
		std::this_thread::sleep_for(std::chrono::milliseconds(10));
	}
	return true;
}

void load_captions(FakeMainWindow *main, const char *source)
{
	zub_data_t *settings = zub_data_create();
	zub_data_t *obj = zub_data_create();
	zub_data_set_string(obj, "source", source);
	zub_data_set_bool(obj, "enabled", true);
	zub_data_set_int(obj, "lang_id", 0x0409);
	zub_data_set_obj(settings, "captions", obj);
	main->save_or_load(settings, false);
	zub_data_release(obj);
	zub_data_release(settings);
}

} // namespace

TEST(CaptionsStream, PhrasesReachTheStreamSoonAfterTheirTones)
{
	NginxRtmp nginx;
	ASSERT_TRUE(nginx.start());
	const std::string wav = nginx.dir() + "/speech.wav";
	ASSERT_TRUE(
	    peer::run({"ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
		       "aevalsrc=if(lt(mod(t\\,2)\\,1)*lt(t\\,4)\\,0.5*sin(2*PI*440*t)\\,0)"
		       ":s=48000:d=5",
		       "-ac", "2", "-c:a", "pcm_s16le", wav})
		.ok());

	for (const char *v : {"LANGUAGE", "LC_ALL", "LC_MESSAGES"})
		unsetenv(v);
	setenv("LANG", "en_US.UTF-8", 1);
	speech_script_reset();
	const uint16_t english = 0x0409;
	speech_script_set_languages(&english, 1);
	const char *script[] = {"HELLO TAVI", "SECOND LINE", "AFTER THE STREAM"};
	speech_script_set_phrases(script, 3);

	LogCapture log;
	RecordSession session;
	ASSERT_TRUE(session.start("en-US", TEST_RUN_TREE));
	RecordConfig config;
	config.width = 320;
	config.height = 180;
	config.preset = "ultrafast";
	ASSERT_TRUE(session.open_media(config));

	auto *main = new FakeMainWindow;
	zub_frontend_set_callbacks_internal(main);
	ASSERT_TRUE(zub_module_load());

	zub_data_t *service_settings = zub_data_create();
	zub_data_set_string(service_settings, "server", nginx.url().c_str());
	zub_data_set_string(service_settings, "key", "captions");
	zub_service_t *service =
	    zub_service_create("rtmp_custom", "captions service", service_settings, nullptr);
	zub_data_release(service_settings);
	zub_output_t *output = session.create_output("rtmp_output", "captions stream", nullptr);
	ASSERT_NE(nullptr, output);
	zub_output_set_service(output, service);
	main->streaming_output = output;

	ASSERT_TRUE(zub_output_start(output));
	ASSERT_TRUE(session.push_frames(30));

	zub_data_t *media = zub_data_create();
	zub_data_set_bool(media, "is_local_file", true);
	zub_data_set_string(media, "local_file", wav.c_str());
	zub_data_set_bool(media, "restart_on_activate", false);
	zub_source_t *speech = zub_source_create("ffmpeg_source", "Speech", media, nullptr);
	/* The stream's own clock: the frames the output has sent when the file starts to
	 * play. */
	const double played = zub_output_get_total_frames(output) / double(config.fps);
	load_captions(main, "Speech");
	ASSERT_NE(nullptr, captions->handler);

	ASSERT_TRUE(wait_until([] { return speech_script_recognitions() == 2; }, 15000));
	/* The second caption is on screen for two seconds. */
	ASSERT_TRUE(session.push_frames(75));
	ASSERT_TRUE(session.stop_and_wait(10000));

	/* A phrase recognised with the stream stopped goes nowhere, without a complaint. */
	log.clear();
	/* An update plays the file again (the source is not shown, so a restart would not). */
	zub_source_update(speech, media);
	zub_data_release(media);
	ASSERT_TRUE(wait_until([] { return speech_script_recognitions() == 3; }, 15000))
	    << log.dump();
	for (const auto &line : log.lines())
		EXPECT_GT(line.first, LOG_WARNING) << line.second;

	main->streaming_output = nullptr;
	zub_module_unload();
	zub_source_release(speech);
	zub_frontend_set_callbacks_internal(nullptr);
	session.release_output();
	zub_service_release(service);
	nginx.stop();

	std::vector<ShownCaption> shown = decode_captions(nginx.recording("captions"));
	ASSERT_EQ(2u, shown.size());
	const double tone_ends[] = {played + 1, played + 3};
	for (size_t i = 0; i < 2; i++) {
		SCOPED_TRACE(script[i]);
		EXPECT_EQ(script[i], shown[i].text);
		printf("caption %zu shown at %.2f s, its tone ended at %.2f s\n", i, shown[i].start,
		       tone_ends[i]);
		EXPECT_GE(shown[i].start, tone_ends[i]);
		EXPECT_LE(shown[i].start, tone_ends[i] + 2);
	}
}
