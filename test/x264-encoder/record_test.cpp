/* The "zub_x264" type record driven as the core drives it, over a real raw video output:
 * record fields, raw format request, packets, headers, updates and the settings form. */
#include "zub-x264.h"
#include "x264-encoder/fake-core.h"
#include "x264-settings.h"
#include "log-capture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

// The luma plane of such a picture takes 128 x 72 = 9216 bytes, the NV12 chroma plane half of
// that, 4608.
constexpr uint32_t W = 128;
constexpr uint32_t H = 72;

// Fixture that opens an NV12 output before each test. A test that needs another format or colour
// space calls open_video() again before create(). TearDown destroys the encoder first, while the
// output and the settings it was created with still exist.
class X264Record : public ::testing::Test
{
      protected:
	void SetUp() override { open_video(VIDEO_FORMAT_NV12, VIDEO_CS_709, VIDEO_RANGE_PARTIAL); }
	void TearDown() override
	{
		// Stays null when creation was refused, and then there is nothing to destroy.
		if (data)
			x264_encoder_info.destroy(data);
		video_output_close(video);
		zub_data_release(settings);
	}

	// Replaces the current output and points the fake encoder object at the new one. An encoder
	// made earlier must be destroyed before this call, since its output is closed here. The
	// function returns void because ASSERT_EQ needs that.
	void open_video(enum video_format format, enum video_colorspace cs,
			enum video_range_type range)
	{
		video_output_close(video);
		struct video_output_info info = {};
		info.name = "test video";
		info.format = format;
		info.fps_num = 30;
		info.fps_den = 1;
		info.width = W;
		info.height = H;
		info.cache_size = 2;
		info.colorspace = cs;
		info.range = range;
		ASSERT_EQ(video_output_open(&video, &info), 0);
		encoder.video = video;
		// Width and height are held by the encoder object separately from the output, so a test
		// can change one without the other.
		encoder.width = W;
		encoder.height = H;
	}

	// Builds settings from JSON, adds the defaults and creates the encoder. The settings stay in
	// the fixture so that a test can alter them and pass them to update(). A second call
	// overwrites `data`, so the first encoder has to be destroyed beforehand. Returns null when
	// creation is refused.
	void *create(const char *json)
	{
		zub_data_release(settings);
		settings = zub_data_create_from_json(json);
		x264_encoder_info.get_defaults(settings);
		data = x264_encoder_info.create(settings, &encoder);
		return data;
	}

	/* Encodes NV12 frames until a packet comes out. */
	struct encoder_packet first_packet(bool *got)
	{
		// NV12 has a full-size luma plane and one interleaved chroma plane with half the rows at
		// full width, hence W as the line size of both. Chroma 128 is neutral grey.
		std::vector<uint8_t> y(W * H, 90), uv(W * H / 2, 128);
		struct encoder_packet packet = {};
		*got = false;
		// x264 holds pictures back for its lookahead, so the first calls may succeed without a
		// packet. The limit of 60 ends the loop with `got` false if none comes out.
		for (int n = 0; n < 60 && !*got; n++) {
			struct encoder_frame frame = {};
			frame.data[0] = y.data();
			frame.data[1] = uv.data();
			frame.linesize[0] = W;
			frame.linesize[1] = W;
			frame.frames = 1;
			frame.pts = n;
			// Changes one luma sample per picture so that the input is not constant; n stays below
			// 60 and thus within the first row of 128.
			y[n] = (uint8_t)n;
			EXPECT_TRUE(x264_encoder_info.encode(data, &frame, &packet, got));
		}
		return packet;
	}

	// Its address is handed to create(). As a member of the fixture it is still there when
	// TearDown destroys the encoder.
	struct zub_encoder encoder;
	video_t *video = nullptr;
	zub_data_t *settings = nullptr;
	void *data = nullptr;
	LogCapture log;
};

TEST_F(X264Record, RecordFields)
{
	const struct zub_encoder_info &info = x264_encoder_info;
	EXPECT_STREQ(info.id, "zub_x264");
	EXPECT_EQ(info.type, ZUB_ENCODER_VIDEO);
	EXPECT_STREQ(info.codec, "h264");
	// Compared for equality, not tested as a bit, so an additional capability flag would fail here
	// too.
	EXPECT_EQ(info.caps, (uint32_t)ZUB_ENCODER_CAP_DYN_BITRATE);
	EXPECT_STREQ(info.get_name(nullptr), "x264");
	// The callbacks have different function types, so each is reduced to a bool to fit in one
	// list.
	for (bool filled : {info.create != nullptr, info.destroy != nullptr, info.encode != nullptr,
			    info.get_defaults != nullptr, info.get_properties != nullptr,
			    info.update != nullptr, info.get_extra_data != nullptr,
			    info.get_sei_data != nullptr, info.get_video_info != nullptr})
		EXPECT_TRUE(filled);
	for (bool empty : {info.get_frame_size == nullptr, info.get_audio_info == nullptr,
			   info.type_data == nullptr, info.free_type_data == nullptr,
			   info.get_defaults2 == nullptr, info.get_properties2 == nullptr,
			   info.encode_texture == nullptr})
		EXPECT_TRUE(empty);
}

// Runs the defaults over an empty settings object, so what is read back comes from get_defaults
// alone.
TEST_F(X264Record, DefaultsOfTheSettings)
{
	zub_data_t *s = zub_data_create();
	x264_encoder_info.get_defaults(s);
	EXPECT_STREQ(zub_data_get_string(s, "rate_control"), "CBR");
	EXPECT_EQ(zub_data_get_int(s, "bitrate"), 2500);
	EXPECT_FALSE(zub_data_get_bool(s, "use_bufsize"));
	EXPECT_EQ(zub_data_get_int(s, "buffer_size"), 2500);
	EXPECT_EQ(zub_data_get_int(s, "crf"), 23);
	// Zero keeps the preset's own keyframe interval instead of setting one from seconds.
	EXPECT_EQ(zub_data_get_int(s, "keyint_sec"), 0);
	EXPECT_STREQ(zub_data_get_string(s, "preset"), "veryfast");
	EXPECT_STREQ(zub_data_get_string(s, "profile"), "");
	EXPECT_STREQ(zub_data_get_string(s, "tune"), "");
	EXPECT_STREQ(zub_data_get_string(s, "x264opts"), "");
	EXPECT_FALSE(zub_data_get_bool(s, "repeat_headers"));
	// "bf" must have no user value after the defaults, because the mapping overrides the preset's
	// B-frame count only when one is present.
	EXPECT_FALSE(zub_data_has_user_value(s, "bf"));
	zub_data_release(s);
}

// The format of the open output, the format preferred by the encoder object, and the format the
// record is expected to request.
struct RequestCase {
	enum video_format pipeline, preferred, requested;
};

void PrintTo(const RequestCase &c, std::ostream *os)
{
	*os << "pipeline " << c.pipeline << ", preferred " << c.preferred;
}

class RawFormatRequest : public X264Record, public ::testing::WithParamInterface<RequestCase>
{
};

TEST_P(RawFormatRequest, AsksTheCoreForTheChosenFormat)
{
	const RequestCase &c = GetParam();
	// SetUp has already opened an NV12 output; it is replaced before create() so that the encoder
	// sees the pipeline format of this case.
	open_video(c.pipeline, VIDEO_CS_709, VIDEO_RANGE_PARTIAL);
	encoder.preferred = c.preferred;
	ASSERT_NE(create("{}"), nullptr);
	// The request starts out with the pipeline's format. In the BGRA case a callback that left it
	// alone would be caught, since NV12 is expected.
	struct video_scale_info request = {c.pipeline, W, H, VIDEO_RANGE_PARTIAL, VIDEO_CS_709};
	x264_encoder_info.get_video_info(data, &request);
	EXPECT_EQ(request.format, c.requested);
	EXPECT_EQ(request.width, W) << "the size is left to the core";
}

// A usable preference wins over the pipeline (I444 over NV12). Without one, or with RGBA, the
// pipeline's format is kept if usable, as with I420 and I444. RGBA over BGRA leaves neither, so
// NV12 is requested.
INSTANTIATE_TEST_SUITE_P(
    Formats, RawFormatRequest,
    ::testing::Values(RequestCase{VIDEO_FORMAT_NV12, VIDEO_FORMAT_I444, VIDEO_FORMAT_I444},
		      RequestCase{VIDEO_FORMAT_I420, VIDEO_FORMAT_NONE, VIDEO_FORMAT_I420},
		      RequestCase{VIDEO_FORMAT_I444, VIDEO_FORMAT_RGBA, VIDEO_FORMAT_I444},
		      RequestCase{VIDEO_FORMAT_BGRA, VIDEO_FORMAT_RGBA, VIDEO_FORMAT_NV12}));

TEST_F(X264Record, PacketsCarryVideoTypeTimestampsAndKeyframe)
{
	ASSERT_NE(create("{\"keyint_sec\": 1}"), nullptr);
	EXPECT_TRUE(log.has(LOG_INFO, "[x264 encoder: 'enc'] ---------------------------------"));
	bool got = false;
	struct encoder_packet packet = first_packet(&got);
	ASSERT_TRUE(got);
	EXPECT_EQ(packet.type, ZUB_ENCODER_VIDEO);
	EXPECT_TRUE(packet.keyframe);
	EXPECT_EQ(packet.pts, 0);
	// Pictures can be reordered for B-frames, which may put the decoding time before the
	// presentation time, so the order is checked and not an exact value.
	EXPECT_LE(packet.dts, packet.pts);
	ASSERT_GT(packet.size, 4u);
	// The OR is zero only if both bytes are. Start codes of three and four bytes both begin with
	// two zeros, so either length passes.
	EXPECT_EQ(packet.data[0] | packet.data[1], 0) << "Annex B start code";
}

TEST_F(X264Record, HeadersAndSeiHandedOut)
{
	ASSERT_NE(create("{}"), nullptr);
	uint8_t *bytes = nullptr;
	size_t size = 0;
	ASSERT_TRUE(x264_encoder_info.get_extra_data(data, &bytes, &size));
	ASSERT_GT(size, 5u);
	// A four-byte start code puts the unit header at index 4. Its low five bits are the unit type:
	// 0x67 & 0x1f = 7.
	EXPECT_EQ(bytes[4] & 0x1f, 7) << "starts with the sequence parameter set";
	ASSERT_TRUE(x264_encoder_info.get_sei_data(data, &bytes, &size));
	ASSERT_GT(size, 5u);
	size_t header = bytes[2] == 1 ? 3 : 4; /* short or long start code */
	// Type 6 is SEI. The header is located from the start code's length because this data may
	// begin with either form.
	EXPECT_EQ(bytes[header] & 0x1f, 6);
}

// Leaves out the frame, the packet and the result flag in turn. The encoder is open, so a refusal
// cannot be put down to a failed creation.
TEST_F(X264Record, MissingFrameOrPacketIsRefused)
{
	ASSERT_NE(create("{}"), nullptr);
	struct encoder_packet packet = {};
	bool got = false;
	EXPECT_FALSE(x264_encoder_info.encode(data, nullptr, &packet, &got));
	struct encoder_frame frame = {};
	EXPECT_FALSE(x264_encoder_info.encode(data, &frame, nullptr, &got));
	EXPECT_FALSE(x264_encoder_info.encode(data, &frame, &packet, nullptr));
}

// The output is still 128 wide and only the encoder object says 0, so the failure also shows which
// of the two the picture size is read from.
TEST_F(X264Record, CreationFailsWithoutAPictureSize)
{
	encoder.width = 0;
	EXPECT_EQ(create("{}"), nullptr);
	EXPECT_TRUE(log.has(LOG_WARNING, "[x264 encoder: 'enc'] x264 failed to load"));
}

// Frames are encoded first so that the update meets an encoder already at work. The same settings
// object is altered and passed back, as create() kept it in the fixture. This checks that the
// update is accepted; the session tests check the bitrate that results.
TEST_F(X264Record, UpdateReconfiguresTheRunningEncoder)
{
	ASSERT_NE(create("{\"bitrate\": 1000}"), nullptr);
	bool got = false;
	first_packet(&got);
	zub_data_set_int(settings, "bitrate", 1500);
	EXPECT_TRUE(x264_encoder_info.update(data, settings));
}

TEST_F(X264Record, ColourOfThePipelineIsSignalled)
{
	// Must come before create(), because the colour description ends up in the parameter sets
	// written at creation.
	open_video(VIDEO_FORMAT_NV12, VIDEO_CS_SRGB, VIDEO_RANGE_FULL);
	ASSERT_NE(create("{}"), nullptr);
	uint8_t *bytes = nullptr;
	size_t size = 0;
	ASSERT_TRUE(x264_encoder_info.get_extra_data(data, &bytes, &size));
	/* the parameter sets differ from those of a Rec. 709 partial-range pipeline */
	std::vector<uint8_t> srgb(bytes, bytes + size);
	// The first encoder goes before its output is closed. Clearing the pointer keeps TearDown from
	// destroying it a second time if an assertion ends the test before the next create().
	x264_encoder_info.destroy(data);
	data = nullptr;
	open_video(VIDEO_FORMAT_NV12, VIDEO_CS_709, VIDEO_RANGE_PARTIAL);
	ASSERT_NE(create("{}"), nullptr);
	ASSERT_TRUE(x264_encoder_info.get_extra_data(data, &bytes, &size));
	EXPECT_NE(srgb, std::vector<uint8_t>(bytes, bytes + size));
}

/* ---- settings form ---- */

class X264Form : public ::testing::Test
{
      protected:
	// The form is built without an encoder instance, so the controls cannot depend on a running
	// one. It comes from `new` in zub_properties_create(), which is why a plain delete ends it.
	void SetUp() override { props = x264_encoder_info.get_properties(nullptr); }
	void TearDown() override { delete props; }

	zub_property_t *get(const char *name) { return zub_properties_get(props, name); }
	// Collects the stored values of a list, not its labels. The control has to exist, as the
	// lookup result is used directly.
	std::vector<std::string> values(const char *name)
	{
		std::vector<std::string> out;
		for (const auto &item : get(name)->items)
			out.push_back(item.second);
		return out;
	}

	zub_properties_t *props = nullptr;
};

TEST_F(X264Form, ControlsLimitsAndLabels)
{
	// Controls that take no range keep the zeros a recorded control starts with, so one table can
	// check limits for each kind.
	struct {
		const char *name, *label, *kind;
		int min, max, step;
	} controls[] = {
	    {"rate_control", "RateControl", "list", 0, 0, 0},
	    {"bitrate", "Bitrate", "int", 50, 10000000, 50},
	    {"use_bufsize", "CustomBufsize", "bool", 0, 0, 0},
	    {"buffer_size", "BufferSize", "int", 0, 10000000, 1},
	    {"crf", "CRF", "int", 0, 51, 1},
	    {"keyint_sec", "KeyframeIntervalSec", "int", 0, 20, 1},
	    {"preset", "CPUPreset", "list", 0, 0, 0},
	    {"profile", "Profile", "list", 0, 0, 0},
	    {"tune", "Tune", "list", 0, 0, 0},
	    {"x264opts", "EncoderOptions", "text", 0, 0, 0},
	    {"repeat_headers", "repeat_headers", "bool", 0, 0, 0},
	};
	// The lookups below would not notice a control missing from the table; comparing the counts
	// does.
	ASSERT_EQ(props->list.size(), std::size(controls));
	for (const auto &c : controls) {
		zub_property_t *p = get(c.name);
		ASSERT_NE(p, nullptr) << c.name;
		EXPECT_EQ(p->description, c.label);
		EXPECT_EQ(p->kind, c.kind);
		EXPECT_EQ(p->min, c.min) << c.name;
		EXPECT_EQ(p->max, c.max) << c.name;
		EXPECT_EQ(p->step, c.step) << c.name;
	}
	EXPECT_EQ(get("bitrate")->suffix, " Kbps");
	// The control exists but is hidden from the start, while its setting can still be given, for
	// example in JSON.
	EXPECT_FALSE(get("repeat_headers")->visible);
}

TEST_F(X264Form, ListItems)
{
	EXPECT_EQ(values("rate_control"), (std::vector<std::string>{"CBR", "ABR", "VBR", "CRF"}));
	EXPECT_EQ(values("preset"),
		  (std::vector<std::string>{"ultrafast", "superfast", "veryfast", "faster", "fast",
					    "medium", "slow", "slower", "veryslow", "placebo"}));
	// The first value is empty, the same as the default of the setting, and is labelled "None".
	// The list of tunes starts alike.
	EXPECT_EQ(values("profile"), (std::vector<std::string>{"", "baseline", "main", "high"}));
	EXPECT_EQ(get("profile")->items[0].first, "None");
	EXPECT_EQ(values("tune"),
		  (std::vector<std::string>{"", "film", "animation", "grain", "stillimage", "psnr",
					    "ssim", "fastdecode", "zerolatency"}));
	EXPECT_EQ(get("tune")->items[0].first, "None");
}

// Calls the modified callbacks directly, as no user interface is there to do so. True as a result
// asks for the form to be rebuilt.
TEST_F(X264Form, ModeAndBufferSwitchRebuildTheForm)
{
	zub_data_t *s = zub_data_create_from_json("{\"rate_control\": \"crf\"}");
	ASSERT_NE(get("rate_control")->modified, nullptr);
	EXPECT_TRUE(get("rate_control")->modified(props, get("rate_control"), s));
	EXPECT_TRUE(get("crf")->visible);
	EXPECT_FALSE(get("bitrate")->visible);
	EXPECT_FALSE(get("use_bufsize")->visible);
	EXPECT_FALSE(get("buffer_size")->visible);

	zub_data_set_string(s, "rate_control", "CBR");
	zub_data_set_bool(s, "use_bufsize", true);
	ASSERT_NE(get("use_bufsize")->modified, nullptr);
	// The mode is now CBR, but only the callback of the buffer switch runs. Bitrate therefore
	// stays hidden from the CRF pass above, and just the buffer size appears.
	EXPECT_TRUE(get("use_bufsize")->modified(props, get("use_bufsize"), s));
	EXPECT_TRUE(get("buffer_size")->visible);
	EXPECT_FALSE(get("bitrate")->visible) << "only the buffer size follows the switch";
	zub_data_release(s);
}

} // namespace
