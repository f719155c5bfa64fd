// The FFmpeg NVENC encoder: settings written into FFmpeg's codec context, the composed
// last error of a failed open (no NVIDIA GPU here, so every open fails), and the form.
#include "video-enc-test.h"
#include "ffmpeg-nvenc.h"
#include "nvenc-settings.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/opt.h>
}

#include <string>

namespace
{

/* The value of a named constant of an FFmpeg option unit ("preset" "hq"). */
int64_t named_value(void *priv, const char *unit, const char *name)
{
	// With a unit given, av_opt_find looks up a named constant of that unit instead of an option,
	// and the constant's number is in default_val.
	const AVOption *opt = av_opt_find(priv, name, unit, 0, 0);
	return opt ? opt->default_val.i64 : -1000;
}

int64_t int_option(void *priv, const char *name)
{
	// Stays at -1000 if the option cannot be read, a value that no row of the table expects.
	int64_t value = -1000;
	av_opt_get_int(priv, name, 0, &value);
	return value;
}

// The fields down to fps_num go in; the rest is what must be found on the codec context and in the
// log.
struct NvencCase {
	const char *name;
	const char *rate_control;
	const char *preset;
	int keyint_sec;
	uint32_t fps_num;
	/* expected */
	const char *ffmpeg_preset;
	int two_pass;
	int cbr;
	// In bits per second, while the setting is in thousands: 3000 becomes 3000000. CQP and
	// lossless rows expect 0.
	int64_t bit_rate;
	// Only the CBR rows expect a maximum, equal to the bitrate; the VBR row sets none and expects
	// 0.
	int64_t max_rate;
	int global_quality;
	// Seconds times the frame rate, so 2 at 60 fps gives 120 and 1 at 30 fps gives 30; 0 seconds
	// gives 250.
	int gop;
	const char *logged;
};

class NvencSettings : public VideoEncTest, public ::testing::WithParamInterface<NvencCase>
{
};

TEST_P(NvencSettings, LandOnTheCodecContext)
{
	const NvencCase &c = GetParam();
	VideoFormat format;
	format.fps_num = c.fps_num;
	open_video(format);

	zub_data_t *settings = zub_data_create();
	nvenc_defaults(settings);
	zub_data_set_string(settings, "rate_control", c.rate_control);
	zub_data_set_string(settings, "preset", c.preset);
	zub_data_set_int(settings, "keyint_sec", c.keyint_sec);
	// Bitrate and cqp are set in every case, so a 0 expected for either shows that the mode left
	// it out.
	zub_data_set_int(settings, "bitrate", 3000);
	zub_data_set_int(settings, "cqp", 23);
	zub_data_set_int(settings, "gpu", 1);
	zub_encoder_t *encoder = encoder_on_video(settings);

	const AVCodec *codec = avcodec_find_encoder_by_name("h264_nvenc");
	ASSERT_NE(codec, nullptr);
	// The context is allocated but not opened, which is why these checks need no GPU.
	AVCodecContext *context = avcodec_alloc_context3(codec);
	EXPECT_EQ(nvenc_apply_settings(context, settings, encoder, true), 1);

	// The encoder's own options sit in priv_data, which avcodec_alloc_context3 sets up because it
	// is given the codec.
	void *priv = context->priv_data;
	// Both sides are looked up in FFmpeg's own table, so the test does not depend on the number
	// behind a preset name.
	EXPECT_EQ(int_option(priv, "preset"), named_value(priv, "preset", c.ffmpeg_preset));
	EXPECT_EQ(int_option(priv, "2pass"), c.two_pass);
	EXPECT_EQ(int_option(priv, "cbr"), c.cbr);
	EXPECT_EQ(int_option(priv, "gpu"), 1);
	// The test asks for neither adaptive quantization nor a profile nor B-frames, so these values
	// must come without being set here.
	EXPECT_EQ(int_option(priv, "spatial-aq"), 1);
	EXPECT_EQ(int_option(priv, "temporal-aq"), 1);
	EXPECT_EQ(int_option(priv, "profile"), named_value(priv, "profile", "high"));
	EXPECT_EQ(context->bit_rate, c.bit_rate);
	EXPECT_EQ(context->rc_max_rate, c.max_rate);
	EXPECT_EQ(context->global_quality, c.global_quality);
	EXPECT_EQ(context->gop_size, c.gop);
	EXPECT_EQ(context->max_b_frames, 2);
	EXPECT_EQ(context->pix_fmt, AV_PIX_FMT_YUV420P);
	EXPECT_EQ(context->width, 160);
	EXPECT_EQ(context->time_base.den, (int)c.fps_num);
	EXPECT_TRUE(logged(c.logged)) << c.logged;

	avcodec_free_context(&context);
	zub_data_release(settings);
}

// Modes are matched in either case. The mq preset becomes hq with two passes; in lossless mode hp
// and llhp both become losslesshp, and hq becomes lossless.
INSTANTIATE_TEST_SUITE_P(
    Modes, NvencSettings,
    ::testing::Values(
	NvencCase{"mq_is_hq_in_two_passes", "CBR", "mq", 0, 30, "hq", 1, 1, 3000000, 3000000, 0,
		  250,
		  "\tpreset:       hq\n\tprofile:      high\n\twidth:        160\n\theight:       "
		  "96\n\t2-pass:       true\n"},
	NvencCase{"hq_in_one_pass", "cbr", "hq", 2, 60, "hq", 0, 1, 3000000, 3000000, 0, 120,
		  "\t2-pass:       false\n"},
	NvencCase{"lossless_llhp", "lossless", "llhp", 0, 30, "losslesshp", 0, 0, 0, 0, 0, 250,
		  "\tbitrate:      0\n"},
	NvencCase{"lossless_hp", "LOSSLESS", "hp", 0, 30, "losslesshp", 0, 0, 0, 0, 0, 250,
		  "\trate_control: LOSSLESS\n"},
	NvencCase{"lossless_hq", "lossless", "hq", 0, 30, "lossless", 0, 0, 0, 0, 0, 250,
		  "\tkeyint:       250\n"},
	NvencCase{"cqp", "CQP", "hq", 1, 30, "hq", 0, 0, 0, 0, 23, 30, "\tcqp:          23\n"},
	NvencCase{"vbr", "VBR", "ll", 0, 30, "ll", 0, 0, 3000000, 0, 0, 250,
		  "\tbitrate:      3000\n"}),
    [](const ::testing::TestParamInfo<NvencCase> &info) { return std::string(info.param.name); });

class NvencOpen : public VideoEncTest
{
};

TEST_F(NvencOpen, AFailedOpenComposesTheLastErrorFromTheGpuAndFfmpegsError)
{
	/* Without an NVIDIA driver FFmpeg's open fails before any device is touched; its
	 * error is not the external-library one, so index 0 points at the drivers. */
	const struct {
		// The index picks the closing hint: 2 gets the text that this GPU is not there, 0 the one
		// about the drivers.
		int gpu;
		const char *preset_error; /* set before create; null for none */
		// Only the end is fixed, because FFmpeg's own error text stands in the middle.
		std::string ends_with;
	} cases[] = {
	    {2, nullptr, std::string("\r\n\r\nGPU 2 is not there")},
	    {0, nullptr, std::string("\r\n\r\n") + kCheckDriversText},
	    {2, "set by the direct encoder", "set by the direct encoder"},
	};
	for (const auto &c : cases) {
		zub_data_t *settings = zub_data_create();
		nvenc_defaults(settings);
		zub_data_set_int(settings, "gpu", c.gpu);
		zub_encoder_release(encoder_);
		zub_encoder_t *encoder = encoder_on_video(settings);
		// An error that is already on the encoder must still end the text after the failed open,
		// instead of the GPU 2 hint that the first row gets.
		if (c.preset_error)
			zub_encoder_set_last_error(encoder, c.preset_error);
		// The warning is counted below, so lines from the previous pass have to go.
		log.clear();

		// A failed create returns no instance, so there is nothing to destroy in this test.
		EXPECT_EQ(ffmpeg_nvenc_create(settings, encoder), nullptr);
		const char *error = zub_encoder_get_last_error(encoder);
		ASSERT_NE(error, nullptr);
		const std::string text = error;
		if (!c.preset_error) {
			// rfind from position 0 can match only at the start, so this asks whether the text
			// begins with the prefix.
			EXPECT_EQ(text.rfind("NVENC failed: ", 0), 0u) << text;
		}
		// Stops the test before the subtraction below could wrap around and make substr throw.
		ASSERT_GE(text.size(), c.ends_with.size());
		EXPECT_EQ(text.substr(text.size() - c.ends_with.size()), c.ends_with) << text;

		/* Psycho-visual tuning was on: one more try without it. */
		EXPECT_EQ(log.count(LOG_WARNING, "[NVENC encoder] nvenc_create_internal failed, "
						 "trying again without Psycho Visual Tuning"),
			  1);
		EXPECT_TRUE(log.has_prefix("[NVENC encoder: 'enc'] Failed to open NVENC codec: "));
		zub_data_release(settings);
	}
}

TEST(NvencForm, LosslessLeavesOnlyTheMqAndHpPresetsAndHidesTheBitrate)
{
	const struct {
		const char *mode;
		bool bitrate, max_bitrate, cqp;
		// One flag per item in list order; lossless keeps items 0 and 3 alone.
		bool presets_enabled[7];
	} cases[] = {
	    {"lossless", false, false, false, {true, false, false, true, false, false, false}},
	    {"CQP", false, false, true, {true, true, true, true, true, true, true}},
	    {"vbr", true, true, false, {true, true, true, true, true, true, true}},
	    {"CBR", true, false, false, {true, true, true, true, true, true, true}},
	};
	for (const auto &c : cases) {
		zub_properties_t *props = nvenc_properties_internal(false);
		// The FFmpeg form has no look-ahead entry; the direct encoder's form at the end of the
		// test must have one.
		EXPECT_EQ(zub_properties_get(props, "lookahead"), nullptr);
		zub_data_t *settings = zub_data_create();
		zub_data_set_string(settings, "rate_control", c.mode);
		zub_property_t *rc = zub_properties_get(props, "rate_control");
		// Calls the change handler by hand, as a form does when the user picks a mode. Visibility
		// and disabled items are read only after it, since the handler sets them.
		EXPECT_TRUE(zub_property_modified(rc, settings));
		EXPECT_EQ(zub_property_visible(zub_properties_get(props, "bitrate")), c.bitrate);
		EXPECT_EQ(zub_property_visible(zub_properties_get(props, "max_bitrate")),
			  c.max_bitrate);
		EXPECT_EQ(zub_property_visible(zub_properties_get(props, "cqp")), c.cqp);
		zub_property_t *preset = zub_properties_get(props, "preset");
		// Has to hold before the loop, which reads seven items and seven flags.
		ASSERT_EQ(zub_property_list_item_count(preset), 7u);
		for (size_t i = 0; i < 7; i++)
			EXPECT_EQ(!zub_property_list_item_disabled(preset, i), c.presets_enabled[i])
			    << c.mode << " item " << i;
		zub_data_release(settings);
		zub_properties_destroy(props);
	}

	zub_properties_t *direct = nvenc_properties_internal(true);
	EXPECT_NE(zub_properties_get(direct, "lookahead"), nullptr);
	EXPECT_FALSE(zub_property_visible(zub_properties_get(direct, "repeat_headers")));
	zub_properties_destroy(direct);
}

} // namespace
