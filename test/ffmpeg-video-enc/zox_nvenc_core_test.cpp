/* "zox_nvenc" through the core on the Direct3D 11 module with an NVIDIA adapter scripted:
 * the core's shared NV12 textures reach the direct encoder through its GPU encode path, a
 * 5-second run is recorded with "flv_output" and read by ffprobe, and the keyed mutexes
 * pass from the core to the encoder and back each frame, through a second texture encoder
 * when one runs beside it. */
#include "texture-encoder-core.h"

#include "fake-sysfs.h"
#include "nvenc-standin.h"
#include "thread-sanitizer.h"
#include "win-compat.h"

namespace
{

/* The direct encoder is offered from Windows 8 on; the version is read at the first
 * start-up. */
const bool windows_10 = [] {
	const struct win_compat_version version = {10, 0, 19045, 0};
	win_compat_set_rtl_version(&version);
	return true;
}();

/* Hand-overs through the key a run is sure to have: ThreadSanitizer's graphics thread draws
 * slower than real time, so nearly every picture is a repeat there. */
#if defined(UNDER_THREAD_SANITIZER)
const int sure_hand_overs = 1;
#else
const int sure_hand_overs = 5;
#endif

struct ZoxNvencCore : texture_encoder_core {
	FakeSysfs sysfs{{{"0x030000", "0x10de", "0x1b80"}}};
	ScopedEnv root{"TAVI_SYSFS_ROOT", sysfs.root()};
	ScopedEnv runtime{"TAVI_NVENC_RUNTIME", NVENC_STANDIN_RUNTIME};

	void SetUp() override
	{
		nvenc_standin_reset();
		StartCore(0x10de, {{FFMPEG_MEDIA_MODULE, FFMPEG_MEDIA_DATA},
				   {STREAM_OUTPUTS_MODULE, STREAM_OUTPUTS_DATA}});
		if (!HasFatalFailure())
			zub_data_set_int(settings, "keyint_sec", 1);
	}
};

} // namespace

/* The core releases each picture with key 1; the encoder takes it with 1 and, being the
 * only texture encoder, gives it back with 0, which the core takes for the next picture. */
TEST_F(ZoxNvencCore, FiveSecondsOfTheProgramRecordedWithTheKeysHandedOverEachFrame)
{
	ASSERT_TRUE(Record("zox_nvenc", false));
	EXPECT_TRUE(log.has(LOG_INFO, "NV12 texture support enabled"));

	/* A picture the core repeats (the encoder fell behind) goes out again with key 0. */
	const std::map<std::string, int> steps =
	    CheckedSteps({"R1 A1", "A1 R0", "R0 A0", "A0 R1", "A0 R0"});
	/* A busy machine repeats pictures, which go out with key 0, so only a few hand-overs
	 * through key 1 are sure; the order holds for every one. */
	EXPECT_GE(StepCount(steps, "R1 A1"), sure_hand_overs) << "the encoder took the pictures";
	EXPECT_EQ(StepCount(steps, "A1 R0"), StepCount(steps, "R1 A1"))
	    << "and handed every one back";

	nvenc_standin_record rec;
	nvenc_standin_get_record(&rec);
	EXPECT_EQ(rec.sessions_opened, 1);
	EXPECT_EQ(rec.sessions_destroyed, 1);
	EXPECT_GE(rec.pictures, 120);

	std::vector<double> keys;
	int pictures = 0;
	EXPECT_EQ(ReadVideo(&keys, &pictures), "h264,1280,720");
	/* 150 pictures less those still in the encoder's pipeline when it stopped. */
	EXPECT_GE(pictures, 120);
	EXPECT_LE(pictures, 155);
	ASSERT_GE(keys.size(), 4u);
	for (size_t i = 1; i < keys.size(); i++)
		EXPECT_NEAR(keys[i] - keys[i - 1], 1.0, 0.05) << "keyframe " << i;
	EXPECT_EQ(probe_output({"-select_streams", "a", "-show_entries", "stream=codec_name", "-of",
				"csv=p=0", RecordingPath()}),
		  "aac\n");
	EXPECT_EQ(log.texts_at(LOG_ERROR), std::vector<std::string>());
}

/* With a second texture encoder after it, the direct encoder gives the picture on with key
 * 2 and the second one gives it back with 0. */
TEST_F(ZoxNvencCore, KeysPassThroughASecondTextureEncoderInOrder)
{
	ASSERT_TRUE(Record("zox_nvenc", true));
	/* Alone (before the relay starts and after it stops) or with the relay. */
	const std::map<std::string, int> steps =
	    CheckedSteps({"R1 A1", "A1 R0", "A1 R2", "R2 A2", "A2 R0", "R0 A0", "A0 R1", "A0 R0"});
	/* A busy machine repeats pictures, which go out with key 0 (the relay's "A1 R0"), so
	 * only a few hand-overs through key 2 are sure; the order holds for every one. */
	EXPECT_GE(StepCount(steps, "A1 R2"), sure_hand_overs)
	    << "the direct encoder handed on to the relay";
	EXPECT_EQ(StepCount(steps, "R2 A2"), StepCount(steps, "A1 R2"));
	EXPECT_EQ(StepCount(steps, "A2 R0"), StepCount(steps, "R2 A2")) << "the relay handed back";
	EXPECT_EQ(log.texts_at(LOG_ERROR), std::vector<std::string>());
}
