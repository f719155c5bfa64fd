/* Encoding real frames through x264: Annex B output, keyframes, stream headers, delayed
 * pictures, 4:4:4 input and headers repeated with delimiters. */
#include "x264-session.h"
#include "log-capture.h"
#include "peer-process.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

/* x264_encoder_open does not free its own copies of parameter strings when it refuses the
 * parameters; the leak checks of sanitizer builds leave out blocks allocated under that call
 * (cmake/lsan-defaults.cpp).  x264 is built without frame pointers, so the callers are
 * found by the slow unwinder. */
extern "C" __attribute__((visibility("default"))) const char *__asan_default_options()
{
	return "fast_unwind_on_malloc=0";
}

namespace
{

// Both sides are multiples of 16, so the picture fills whole macroblocks without cropping. At 10
// frames per second an interval of one second is 10 pictures.
constexpr uint32_t W = 160;
constexpr uint32_t H = 96;
constexpr uint32_t FPS = 10;

/* One raw picture in the chosen format with a pattern that moves with `n`. */
struct Picture {
	// The pointers in `data` refer to these vectors, so a Picture has to outlive the encode call
	// that reads it and should not be copied.
	std::vector<uint8_t> planes[3];
	uint8_t *data[3] = {};
	uint32_t linesize[3] = {};

	Picture(enum video_format format, int n)
	{
		bool full_chroma = format == VIDEO_FORMAT_I444;
		uint32_t cw = full_chroma ? W : W / 2, ch = full_chroma ? H : H / 2;
		int count = format == VIDEO_FORMAT_NV12 ? 2 : 3;
		for (int p = 0; p < count; p++) {
			// NV12 interleaves both chroma parts in one plane of full width, here 160 x 48. I420
			// has two planes of 80 x 48 and I444 two of 160 x 96.
			uint32_t line = p == 0 ? W : (format == VIDEO_FORMAT_NV12 ? W : cw);
			uint32_t rows = p == 0 ? H : ch;
			planes[p].resize(line * rows);
			for (uint32_t y = 0; y < rows; y++)
				for (uint32_t x = 0; x < line; x++)
					planes[p][y * line + x] =
					    (uint8_t)(p == 0 ? (x * 3 + y + n * 7)
							     : 128 + ((x + n) & 15));
			// Taken after resize(), which may move the storage.
			data[p] = planes[p].data();
			linesize[p] = line;
		}
	}
};

// One NAL unit. The types used below are 5 for an IDR slice, 6 for SEI, 7 and 8 for the sequence
// and picture parameter sets, and 9 for the delimiter.
struct Unit {
	int type;
	size_t offset; /* of the start code */
};

/* NAL units of Annex B data, by type, in order. */
std::vector<Unit> annexb_units(const uint8_t *data, size_t size)
{
	std::vector<Unit> units;
	// The bound keeps the header byte after the start code inside the data. Fewer than four bytes
	// give no units.
	for (size_t i = 0; i + 3 < size; i++) {
		if (data[i] == 0 && data[i + 1] == 0 && data[i + 2] == 1) {
			// A zero just before the three-byte code belongs to the four-byte form. For 00 00 00
			// 01 at the beginning, the match is at i = 1 and the reported offset is 0.
			size_t start = (i > 0 && data[i - 1] == 0) ? i - 1 : i;
			units.push_back({data[i + 3] & 0x1f, start});
			// Together with the loop's own step this moves past the start code and the header
			// byte.
			i += 3;
		}
	}
	return units;
}

// Holds its own copy of the bytes, so earlier packets remain usable after later encode calls.
struct Encoded {
	std::vector<uint8_t> data;
	int64_t pts, dts;
	bool keyframe;
};

class X264Session : public ::testing::Test
{
      protected:
	// Also runs for sessions that never opened and for one the test has closed itself, so closing
	// has to accept a zeroed or already closed session.
	void TearDown() override { x264_session_close(&session); }

	// Goes the way of a real creation: JSON, defaults, settings, then the session. The width can
	// be varied so that a test can pass the invalid size 0. The format is remembered because
	// encode() must build pictures that match it.
	bool open(const char *json, enum video_format format = VIDEO_FORMAT_NV12,
		  uint32_t width = W)
	{
		zub_data_t *data = zub_data_create_from_json(json);
		zub_x264_get_defaults(data);
		struct x264_settings settings;
		x264_settings_read(&settings, data);
		struct x264_video_setup video = {
		    format, width, H, FPS, 1, VIDEO_CS_709, VIDEO_RANGE_PARTIAL};
		bool ok = x264_session_open(&session, "enc", &settings, &video);
		// The settings object is released before the first picture is encoded, so the session
		// cannot lean on strings inside it.
		zub_data_release(data);
		format_ = format;
		return ok;
	}

	/* Encodes `frames` pictures; counts the calls that returned no packet. */
	std::vector<Encoded> encode(int frames, int *held_back = nullptr)
	{
		std::vector<Encoded> out;
		for (int i = 0; i < frames; i++) {
			// Timestamps run on across calls. After encode(5) has used 0 to 4, a following
			// encode(20) uses 5 to 24, so they keep rising within one stream.
			int n = next_pts_++;
			Picture pic(format_, n);
			struct x264_session_packet packet = {};
			// Starts as true so that a held-back picture is counted only if the session really
			// clears the flag.
			bool received = true;
			EXPECT_TRUE(x264_session_encode(&session, pic.data, pic.linesize, n,
							&packet, &received));
			// No packet is a normal result while x264 fills its lookahead; failure is reported by
			// the return value instead.
			if (!received) {
				if (held_back)
					(*held_back)++;
				continue;
			}
			out.push_back({std::vector<uint8_t>(packet.data, packet.data + packet.size),
				       packet.pts, packet.dts, packet.keyframe});
		}
		return out;
	}

	struct x264_session session = {};
	enum video_format format_ = VIDEO_FORMAT_NV12;
	int next_pts_ = 0;
	LogCapture log;
};

TEST_F(X264Session, HeadersHoldParameterSetsInAnnexBAndSeiApart)
{
	// Headers are available as soon as the session is open; no picture has been encoded at this
	// point.
	ASSERT_TRUE(open("{}"));
	auto units = annexb_units(session.extra_data.array, session.extra_data.num);
	ASSERT_GE(units.size(), 2u);
	EXPECT_EQ(units[0].offset, 0u) << "extra data starts with a start code";
	EXPECT_EQ(units[0].type, 7);
	EXPECT_EQ(units[1].type, 8);
	for (const Unit &u : units)
		EXPECT_NE(u.type, 6) << "SEI is kept apart from the extra data";

	auto sei = annexb_units(session.sei.array, session.sei.num);
	ASSERT_FALSE(sei.empty());
	for (const Unit &u : sei)
		EXPECT_EQ(u.type, 6);
}

TEST_F(X264Session, FramesComeBackAsAnnexBWithKeyframesAtTheInterval)
{
	// Scene-cut detection could add keyframes of its own. With it off, the interval of 1 s x 10
	// fps alone decides where they fall.
	ASSERT_TRUE(open("{\"keyint_sec\": 1, \"x264opts\": \"scenecut=0\"}"));
	int held_back = 0;
	auto packets = encode(45, &held_back);
	EXPECT_GT(held_back, 0) << "x264 holds pictures back for its lookahead";
	ASSERT_FALSE(packets.empty());

	std::vector<int64_t> key_pts;
	for (const Encoded &p : packets) {
		auto units = annexb_units(p.data.data(), p.data.size());
		ASSERT_FALSE(units.empty());
		EXPECT_EQ(units[0].offset, 0u);
		// A keyframe packet can carry other units before the slice, so the whole packet is
		// searched for an IDR unit.
		bool idr = false;
		for (const Unit &u : units)
			idr = idr || u.type == 5;
		EXPECT_EQ(p.keyframe, idr) << "pts " << p.pts;
		EXPECT_LE(p.dts, p.pts);
		if (p.keyframe)
			key_pts.push_back(p.pts);
	}
	// 45 pictures hold keyframes at 0, 10, 20, 30 and 40, but the last ones may still be inside
	// x264, so at least three are asked for.
	ASSERT_GE(key_pts.size(), 3u);
	for (size_t i = 0; i < key_pts.size(); i++)
		EXPECT_EQ(key_pts[i], (int64_t)(i * 10));
	EXPECT_TRUE(packets[0].keyframe);
}

TEST_F(X264Session, RepeatedHeadersPutDelimiterAndParameterSetsBeforeEveryKeyframe)
{
	ASSERT_TRUE(open("{\"keyint_sec\": 1, \"repeat_headers\": true, "
			 "\"x264opts\": \"scenecut=0\"}"));
	auto packets = encode(40);
	int keyframes = 0;
	for (const Encoded &p : packets) {
		auto units = annexb_units(p.data.data(), p.data.size());
		ASSERT_GE(units.size(), 1u);
		EXPECT_EQ(units[0].type, 9) << "every packet starts with a delimiter";
		if (!p.keyframe)
			continue;
		keyframes++;
		// Delimiter, sequence set and picture set make three units; the assertion guards the two
		// lookups that follow.
		ASSERT_GE(units.size(), 3u);
		EXPECT_EQ(units[1].type, 7);
		EXPECT_EQ(units[2].type, 8);
	}
	// Without this, a stream with no keyframes would pass the loop unchecked.
	EXPECT_GE(keyframes, 2);
}

// Counterpart of the test above: the switch is left at its default of false, so no unit of type 9
// may appear.
TEST_F(X264Session, WithoutRepeatedHeadersNoDelimiters)
{
	ASSERT_TRUE(open("{\"x264opts\": \"scenecut=0\"}"));
	for (const Encoded &p : encode(15))
		for (const Unit &u : annexb_units(p.data.data(), p.data.size()))
			EXPECT_NE(u.type, 9);
}

TEST_F(X264Session, FourFourFourInputEncodesThreeFullPlanes)
{
	ASSERT_TRUE(open("{}", VIDEO_FORMAT_I444));
	EXPECT_EQ(session.params.i_csp, X264_CSP_I444);
	auto units = annexb_units(session.extra_data.array, session.extra_data.num);
	ASSERT_FALSE(units.empty());
	// Skips the start code, whichever length it has, to reach the unit header. The byte after that
	// header is the profile number.
	size_t header =
	    units[0].offset + (session.extra_data.array[units[0].offset + 2] == 1 ? 3 : 4);
	EXPECT_EQ(session.extra_data.array[header + 1], 244) << "High 4:4:4 Predictive profile";
	EXPECT_FALSE(encode(20).empty());
}

/* x264 copies string options into memory the parameter block owns; sanitizer builds
 * report it when closing leaves that memory behind. */
TEST_F(X264Session, StringOptionsLiveUntilClose)
{
	ASSERT_TRUE(open("{\"x264opts\": \"zones=0,5,q=20\"}"));
	// The options text and the settings are gone once open() has returned, so a readable string
	// here shows that the parameter block holds a copy of its own.
	ASSERT_NE(session.params.rc.psz_zones, nullptr);
	EXPECT_STREQ(session.params.rc.psz_zones, "0,5,q=20");
	EXPECT_FALSE(encode(20).empty());
	x264_session_close(&session);
	EXPECT_EQ(session.params.rc.psz_zones, nullptr);
}

TEST_F(X264Session, RefusedPictureSizeFailsToOpen)
{
	EXPECT_FALSE(open("{}", VIDEO_FORMAT_NV12, 0));
	EXPECT_TRUE(log.has(LOG_WARNING, "[x264 encoder: 'enc'] x264 failed to load"));
	// A failed open must leave neither an encoder nor header memory behind.
	EXPECT_EQ(session.context, nullptr);
	EXPECT_EQ(session.extra_data.array, nullptr);
}

TEST_F(X264Session, MissingArgumentsOrClosedSessionRefuseToEncode)
{
	Picture pic(VIDEO_FORMAT_NV12, 0);
	struct x264_session_packet packet = {};
	bool received = false;
	// The session is still zeroed here while the other arguments are complete, so the refusal
	// comes from the missing encoder. The calls after open() each leave out one argument.
	EXPECT_FALSE(x264_session_encode(&session, pic.data, pic.linesize, 0, &packet, &received));
	ASSERT_TRUE(open("{}"));
	EXPECT_FALSE(x264_session_encode(&session, nullptr, pic.linesize, 0, &packet, &received));
	EXPECT_FALSE(x264_session_encode(&session, pic.data, pic.linesize, 0, nullptr, &received));
	EXPECT_FALSE(x264_session_encode(&session, pic.data, pic.linesize, 0, &packet, nullptr));
}

TEST_F(X264Session, ReconfigureChangesBitrateOfTheOpenEncoder)
{
	ASSERT_TRUE(open("{\"bitrate\": 500}"));
	// Puts the encoder to work first, so that the change is made in the middle of a stream.
	encode(5);
	zub_data_t *data = zub_data_create_from_json("{\"bitrate\": 900}");
	zub_x264_get_defaults(data);
	struct x264_settings settings;
	x264_settings_read(&settings, data);
	struct x264_video_setup video = {VIDEO_FORMAT_NV12,  W, H, FPS, 1, VIDEO_CS_709,
					 VIDEO_RANGE_PARTIAL};
	EXPECT_TRUE(x264_session_reconfigure(&session, &settings, &video));
	zub_data_release(data);
	/* x264 takes the new parameters over with the next picture */
	EXPECT_FALSE(encode(20).empty());
	x264_param_t now;
	// Asks x264 itself for the parameters in force; the session's own block would show the new
	// values even if x264 had not taken them. The VBV maximum follows because the default mode is
	// CBR.
	x264_encoder_parameters(session.context, &now);
	EXPECT_EQ(now.rc.i_bitrate, 900);
	EXPECT_EQ(now.rc.i_vbv_max_bitrate, 900);
}

/* The whole stream decodes with FFmpeg to as many frames as were encoded. */
TEST_F(X264Session, StreamDecodesWithFfprobe)
{
	ASSERT_TRUE(open("{\"keyint_sec\": 1}"));
	constexpr int frames = 30;
	auto packets = encode(frames);
	/* drain what x264 still holds */
	while (x264_encoder_delayed_frames(session.context) > 0) {
		x264_nal_t *nals;
		int count;
		x264_picture_t out;
		// A null picture tells x264 to hand out what it has delayed. A call that yields no units
		// adds an empty entry, which later writes nothing.
		ASSERT_GE(x264_encoder_encode(session.context, &nals, &count, nullptr, &out), 0);
		Encoded e{{}, out.i_pts, out.i_dts, out.b_keyframe != 0};
		for (int i = 0; i < count; i++)
			e.data.insert(e.data.end(), nals[i].p_payload,
				      nals[i].p_payload + nals[i].i_payload);
		packets.push_back(e);
	}

	// mkstemp() fills in the name in place, so this has to be a writable array.
	char path[] = "/tmp/x264-session-XXXXXX";
	int fd = mkstemp(path);
	ASSERT_GE(fd, 0);
	FILE *f = fdopen(fd, "wb");
	// Only the SEI is written ahead of the packets, so the parameter sets the decoder needs have
	// to be in the packets themselves.
	fwrite(session.sei.array, 1, session.sei.num, f);
	for (const Encoded &p : packets)
		fwrite(p.data.data(), 1, p.data.size(), f);
	// Flushes the buffered data and closes the descriptor; ffprobe must not read the file before
	// that.
	fclose(f);

	std::string out = peer::run({"ffprobe", "-v", "error", "-f", "h264", "-count_frames",
				     "-select_streams", "v:0", "-show_entries",
				     "stream=width,nb_read_frames", "-of", "csv=p=0", path},
				    30000)
			      .output;
	unlink(path);
	// ffprobe counts frames by decoding them, so the expected line is "160,30". A lost or
	// undecodable picture would lower the second number.
	EXPECT_EQ(out, std::to_string(W) + "," + std::to_string(frames) + "\n");
}

} // namespace
