/* The QuickSync module through the core on the Direct3D 11 module with an Intel adapter
 * scripted and the stand-in runtime: "zub_qsv11_soft" records 5 s of the program with
 * "flv_output", and "zub_qsv11" takes the core's shared NV12 textures, passing the keys on
 * in order to a second texture encoder. */
#include "texture-encoder-core.h"

#include "mfx-standin.h"
#include "win-compat.h"

#include <cstdlib>

namespace
{

struct QsvCore : texture_encoder_core {
	void SetUp() override
	{
		/* Windows 10: the Direct3D 11 path. */
		const struct win_compat_version ten = {10, 0, 19045, 0};
		win_compat_set_rtl_version(&ten);
		setenv("TAVI_QSV_RUNTIME", TAVI_MFX_STANDIN, 1);
		mfx_standin_reset();
		StartCore(0x8086, {{QUICKSYNC_MODULE, QUICKSYNC_DATA},
				   {FFMPEG_MEDIA_MODULE, FFMPEG_MEDIA_DATA},
				   {STREAM_OUTPUTS_MODULE, STREAM_OUTPUTS_DATA}});
	}
	void TearDown() override
	{
		texture_encoder_core::TearDown();
		EXPECT_EQ(mfx_standin_live_sessions(), 0);
		unsetenv("TAVI_QSV_RUNTIME");
	}
};

} // namespace

TEST_F(QsvCore, MemoryEncoderRecordsFiveSecondsWithAKeyframeEveryThree)
{
	ASSERT_TRUE(Record("zub_qsv11_soft", false));
	std::vector<double> keys;
	int pictures = 0;
	EXPECT_EQ(ReadVideo(&keys, &pictures), "h264,1280,720");
	EXPECT_GE(pictures, 120);
	EXPECT_LE(pictures, 155);
	ASSERT_EQ(keys.size(), 2u) << "at 0 s and 3 s";
	EXPECT_NEAR(keys[1] - keys[0], 3.0, 0.05);
	EXPECT_EQ(log.texts_at(LOG_ERROR), std::vector<std::string>());
}

/* The texture encoder takes each picture with key 1 and hands it on with 2 to the key
 * relay, which gives it back to the core with 0. */
TEST_F(QsvCore, TextureEncoderTakesTheCoreTexturesAndPassesTheKeysOn)
{
	ASSERT_TRUE(Record("zub_qsv11", true));
	EXPECT_TRUE(log.has(LOG_INFO, ">>> new qsv encoder"));
	const std::map<std::string, int> steps =
	    CheckedSteps({"R1 A1", "A1 R0", "A1 R2", "R2 A2", "A2 R0", "R0 A0", "A0 R1", "A0 R0"});
	/* A busy machine repeats pictures, which go out with key 0 (the relay's "A1 R0"), so
	 * only a few hand-overs through key 2 are sure; the order holds for every one. */
	EXPECT_GE(StepCount(steps, "A1 R2"), 5) << "the QuickSync encoder handed on to the relay";
	EXPECT_EQ(StepCount(steps, "R2 A2"), StepCount(steps, "A1 R2"));
	EXPECT_EQ(StepCount(steps, "A2 R0"), StepCount(steps, "R2 A2")) << "the relay handed back";
	std::vector<double> keys;
	int pictures = 0;
	EXPECT_EQ(ReadVideo(&keys, &pictures), "h264,1280,720");
	EXPECT_GE(pictures, 120);
	EXPECT_EQ(log.texts_at(LOG_ERROR), std::vector<std::string>());
}
