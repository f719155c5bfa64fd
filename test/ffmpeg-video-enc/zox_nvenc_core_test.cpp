/* "zox_nvenc" through the core on the Direct3D 11 module with an NVIDIA adapter scripted:
 * the core's shared NV12 textures reach the direct encoder through its GPU encode path, a
 * 5-second run is recorded with "flv_output" and read by ffprobe, and the keyed mutexes
 * pass from the core to the encoder and back each frame, through a second texture encoder
 * when one runs beside it. */
#include "video-core-fixture.h"

#include "d3d11-standin.h"
#include "fake-sysfs.h"
#include "key-relay-encoder.h"
#include "nvenc-standin.h"
#include "peer-process.h"
#include "win-compat.h"
#include "zub-encoder.h"
#include "zub-encoder-internal.h"
#include "zub-module.h"
#include "zub-output.h"
#include "zub-video.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <sstream>
#include <thread>
#include <unistd.h>

namespace
{

/* The direct encoder is offered from Windows 8 on; the version is read at the first
 * start-up. */
const bool windows_10 = [] {
	const struct win_compat_version version = {10, 0, 19045, 0};
	win_compat_set_rtl_version(&version);
	return true;
}();

struct ZoxNvencCore : video_core_test {
	FakeSysfs sysfs{{{"0x030000", "0x10de", "0x1b80"}}};
	ScopedEnv root{"TAVI_SYSFS_ROOT", sysfs.root()};
	ScopedEnv runtime{"TAVI_NVENC_RUNTIME", NVENC_STANDIN_RUNTIME};
	std::string dir;

	void SetUp() override
	{
		d3d11_standin_reset();
		nvenc_standin_reset();
		struct d3d11_standin_adapter adapter;
		d3d11_standin_adapter_defaults(&adapter); /* NVIDIA's vendor id, NV12 */
		d3d11_standin_add_adapter(&adapter);
		video_core_test::SetUp();
		for (const auto &m : {std::make_pair(FFMPEG_MEDIA_MODULE, FFMPEG_MEDIA_DATA),
				      std::make_pair(STREAM_OUTPUTS_MODULE, STREAM_OUTPUTS_DATA)}) {
			zub_module_t *module = nullptr;
			ASSERT_EQ(zub_open_module(&module, m.first, m.second), 0) << m.first;
			ASSERT_TRUE(zub_init_module(module)) << m.first;
		}
		register_key_relay_encoder();

		struct zub_video_info ovi = small_video(1280, 720);
		ovi.graphics_module = TAVI_GFX_D3D11_MODULE;
		ovi.fps_num = 30;
		ASSERT_EQ(zub_reset_video(&ovi), ZUB_VIDEO_SUCCESS);
		struct zub_audio_info ai = {48000, SPEAKERS_STEREO};
		ASSERT_TRUE(zub_reset_audio(&ai));
		char tmpl[] = "/tmp/tavi-zox-core-XXXXXX";
		ASSERT_NE(mkdtemp(tmpl), nullptr);
		dir = tmpl;
	}

	void TearDown() override
	{
		video_core_test::TearDown();
		d3d11_standin_reset();
		if (!dir.empty()) {
			unlink((dir + "/run.flv").c_str());
			rmdir(dir.c_str());
		}
	}

	/* Records 5 s with "zox_nvenc" and "ffmpeg_aac"; with_relay starts the key relay on
	 * the same picture once the output runs.  False when the output did not start. */
	bool record(const std::string &path, bool with_relay)
	{
		zub_data_t *vs = zub_data_create();
		zub_data_set_int(vs, "bitrate", 2500);
		zub_data_set_int(vs, "keyint_sec", 1);
		zub_encoder_t *video = zub_video_encoder_create("zox_nvenc", "nvenc", vs, nullptr);
		zub_encoder_t *relay =
		    zub_video_encoder_create("key_relay_encoder", "relay", nullptr, nullptr);
		zub_data_release(vs);
		zub_encoder_t *audio = zub_audio_encoder_create("ffmpeg_aac", "aac", nullptr, 0, nullptr);
		zub_data_t *os = zub_data_create();
		zub_data_set_string(os, "path", path.c_str());
		zub_output_t *output = zub_output_create("flv_output", "record", os, nullptr);
		zub_data_release(os);
		bool ran = false;
		if (video && relay && audio && output) {
			zub_encoder_set_video(video, zub_get_video());
			zub_encoder_set_video(relay, zub_get_video());
			zub_encoder_set_audio(audio, zub_get_audio());
			zub_output_set_video_encoder(output, video);
			zub_output_set_audio_encoder(output, audio, 0);
			d3d11_standin_journal_clear();
			ran = zub_output_start(output);
			const bool relaying = ran && with_relay && encoder_prepare_instance(relay);
			if (relaying)
				zub_encoder_start(relay, drop_packet, nullptr);
			if (ran) {
				std::this_thread::sleep_for(std::chrono::seconds(5));
				if (relaying)
					zub_encoder_stop(relay, drop_packet, nullptr);
				zub_output_stop(output);
				for (int i = 0; i < 200 && zub_output_active(output); i++)
					std::this_thread::sleep_for(std::chrono::milliseconds(50));
			}
		}
		zub_output_release(output);
		zub_encoder_release(video);
		zub_encoder_release(relay);
		zub_encoder_release(audio);
		return ran;
	}

	static void drop_packet(void *, struct encoder_packet *) {}

	/* Every hand-over of every shared texture follows one of the allowed steps; returns
	 * how often each step occurred. */
	static std::map<std::string, int> checked_steps(const std::vector<std::string> &allowed)
	{
		std::map<std::string, int> steps;
		for (const auto &entry : keyed_handoffs()) {
			SCOPED_TRACE(entry.first);
			EXPECT_EQ(first_unexpected_step(entry.second, allowed), "");
			for (size_t i = 1; i < entry.second.size(); i++)
				steps[entry.second[i - 1] + " " + entry.second[i]]++;
		}
		return steps;
	}
};

std::string probe(const std::vector<std::string> &args)
{
	std::vector<std::string> cmd = {"ffprobe", "-v", "error"};
	cmd.insert(cmd.end(), args.begin(), args.end());
	peer::Result r = peer::run(cmd, 120000);
	return r.ok() ? r.output : "";
}

} // namespace

/* The core releases each picture with key 1; the encoder takes it with 1 and, being the
 * only texture encoder, gives it back with 0, which the core takes for the next picture. */
TEST_F(ZoxNvencCore, FiveSecondsOfTheProgramRecordedWithTheKeysHandedOverEachFrame)
{
	const std::string path = dir + "/run.flv";
	ASSERT_TRUE(record(path, false));
	EXPECT_TRUE(log.has(LOG_INFO, "NV12 texture support enabled"));

	/* A picture the core repeats (the encoder fell behind) goes out again with key 0. */
	const std::map<std::string, int> steps =
	    checked_steps({"R1 A1", "A1 R0", "R0 A0", "A0 R1", "A0 R0"});
	const auto count = [&](const char *step) {
		auto found = steps.find(step);
		return found == steps.end() ? 0 : found->second;
	};
	EXPECT_GE(count("R1 A1"), 140) << "the encoder took every picture";
	EXPECT_GE(count("A1 R0"), 140) << "and handed every one back";

	nvenc_standin_record rec;
	nvenc_standin_get_record(&rec);
	EXPECT_EQ(rec.sessions_opened, 1);
	EXPECT_EQ(rec.sessions_destroyed, 1);
	EXPECT_GE(rec.pictures, 140);

	EXPECT_EQ(probe({"-select_streams", "v", "-show_entries", "stream=codec_name,width,height",
			 "-of", "csv=p=0", path}),
		  "h264,1280,720\n");
	std::istringstream frames(probe({"-select_streams", "v", "-show_entries",
					 "frame=key_frame,pts_time", "-of", "csv=p=0", path}));
	std::vector<double> keys;
	int pictures = 0;
	for (std::string line; std::getline(frames, line); pictures++) {
		int key = 0;
		double time = 0;
		if (sscanf(line.c_str(), "%lf,%d", &time, &key) == 2 && key)
			keys.push_back(time);
	}
	/* 150 pictures less those still in the encoder's pipeline when it stopped. */
	EXPECT_GE(pictures, 130);
	EXPECT_LE(pictures, 155);
	ASSERT_GE(keys.size(), 4u);
	for (size_t i = 1; i < keys.size(); i++)
		EXPECT_NEAR(keys[i] - keys[i - 1], 1.0, 0.05) << "keyframe " << i;
	EXPECT_NE(probe({"-select_streams", "a", "-show_entries", "stream=codec_name", "-of",
			 "csv=p=0", path}),
		  "");
	EXPECT_EQ(log.texts_at(LOG_ERROR), std::vector<std::string>());
}

/* With a second texture encoder after it, the direct encoder gives the picture on with key
 * 2 and the second one gives it back with 0. */
TEST_F(ZoxNvencCore, KeysPassThroughASecondTextureEncoderInOrder)
{
	const std::string path = dir + "/run.flv";
	ASSERT_TRUE(record(path, true));
	/* Alone (before the relay starts and after it stops) or with the relay. */
	const std::map<std::string, int> steps = checked_steps(
	    {"R1 A1", "A1 R0", "A1 R2", "R2 A2", "A2 R0", "R0 A0", "A0 R1", "A0 R0"});
	const auto count = [&](const char *step) {
		auto found = steps.find(step);
		return found == steps.end() ? 0 : found->second;
	};
	EXPECT_GE(count("A1 R2"), 120) << "the direct encoder handed on to the relay";
	EXPECT_GE(count("A2 R0"), 120) << "the relay handed back to the core";
	EXPECT_EQ(count("A2 R0"), count("R2 A2"));
	EXPECT_EQ(log.texts_at(LOG_ERROR), std::vector<std::string>());
}
