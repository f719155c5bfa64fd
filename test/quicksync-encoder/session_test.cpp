/* "zub_qsv11_soft" and "zub_qsv11" driven as the core drives them, over the stand-in runtime
 * (x264 behind the Media SDK calls) and the Direct3D 11 stand-in: headers, the pool filling
 * before the first packet, packets with keyframes and NAL priorities, scripted failures,
 * reconfigure, and the texture path's keys. */
#include "d3d11-standin.h"
#include "log-capture.h"
#include "mfx-standin.h"
#include "qsv-platform.h"
#include "qsv-runtime.h"
#include "qsv-test-env.h"
#include "qsv-session.h"
#include "win-compat.h"
#include "x264-encoder/fake-core.h"
#include "zub-qsv.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{
constexpr uint32_t W = 320;
// 180 is not a multiple of 16, so the surfaces come out taller than the picture: 180 rounds up to
// 192, the height the Direct3D 9 test finds in its journal.
constexpr uint32_t H = 180;

class QsvEncoder : public ::testing::Test
{
      protected:
	void SetUp() override
	{
		use_standin_runtime_on_intel();
		// A Windows 10 version puts the sessions on the Direct3D 11 path. The Direct3D 9 test
		// replaces it before it creates an encoder.
		struct win_compat_version ten = {10, 0, 19045, 0};
		win_compat_set_rtl_version(&ten);

		struct video_output_info info = {};
		info.name = "test video";
		info.format = VIDEO_FORMAT_NV12;
		info.fps_num = 30;
		info.fps_den = 1;
		info.width = W;
		info.height = H;
		info.cache_size = 2;
		info.colorspace = VIDEO_CS_709;
		info.range = VIDEO_RANGE_PARTIAL;
		ASSERT_EQ(video_output_open(&video, &info), 0);
		encoder.video = video;
		encoder.width = W;
		encoder.height = H;
	}
	void TearDown() override
	{
		// The encoder goes first because it works on the video output closed next. The counts of
		// sessions and objects are read after that, when nothing should be left, and before the
		// runtime is unbound.
		destroy();
		video_output_close(video);
		zub_data_release(settings);
		EXPECT_EQ(mfx_standin_live_sessions(), 0);
		EXPECT_EQ(d3d11_standin_live_objects(), 0) << "devices released after the last session";
		drop_standin_runtime();
		struct win_compat_version none = {};
		win_compat_set_rtl_version(&none);
	}

	// Leaves the new encoder in data, where encode() and destroy() find it, and returns it as
	// well, null on failure. An encoder already in data is overwritten, not destroyed, so call
	// destroy() first when one is open. The settings stay alive in the fixture until the next
	// create or the teardown, so a test can change them and pass them to update.
	void *create(const char *json, const struct zub_encoder_info &info = qsv_soft_encoder_info)
	{
		zub_data_release(settings);
		settings = zub_data_create_from_json(json);
		info.get_defaults(settings);
		data = info.create(settings, &encoder);
		return data;
	}
	void destroy()
	{
		if (data)
			qsv_soft_encoder_info.destroy(data);
		// Lets a test destroy its encoder early: the teardown's call then finds null and does
		// nothing.
		data = nullptr;
	}

	/* Encodes frames 0 to count - 1; the packets that came out. */
	int packets_of(int count)
	{
		// The one packet is reused for every frame, so its contents are those of the last frame
		// that gave one; callers get the number alone.
		struct encoder_packet packet = {};
		int packets = 0;
		for (int n = 0; n < count; n++)
			packets += encode(n, &packet);
		return packets;
	}

	/* Encodes frame n; true with a packet. */
	bool encode(int n, struct encoder_packet *packet)
	{
		// A flat grey picture whose brightness follows the frame number: frame 0 has luma 16,
		// frame 199 has 215 and frame 200 is back at 16, which stays inside the partial range.
		// Chroma is 128, neutral. NV12 interleaves U and V at half height, so that plane has W * H
		// / 2 bytes in rows of W.
		std::vector<uint8_t> y(W * H, (uint8_t)(16 + n % 200)), uv(W * H / 2, 128);
		struct encoder_frame frame = {};
		frame.data[0] = y.data();
		frame.data[1] = uv.data();
		frame.linesize[0] = W;
		frame.linesize[1] = W;
		frame.frames = 1;
		frame.pts = n;
		bool got = false;
		// Success and a packet are separate answers. While the pool fills, the call succeeds with
		// got still false, so a missing packet is no failure here, but a false return is.
		EXPECT_TRUE(qsv_soft_encoder_info.encode(data, &frame, packet, &got)) << n;
		return got;
	}

	struct zub_encoder encoder;
	video_t *video = nullptr;
	zub_data_t *settings = nullptr;
	void *data = nullptr;
	LogCapture log;
};

TEST_F(QsvEncoder, OpensOnDirect3D11WithHeaders)
{
	ASSERT_NE(create(R"({"latency": "ultra-low", "bframes": 0})"), nullptr);
	EXPECT_TRUE(log.has(LOG_INFO, "\timpl:           D3D11\n\tsurf:           D3D11"));
	EXPECT_TRUE(log.has(LOG_INFO, "\tmajor:          1\n\tminor:          35"));
	EXPECT_TRUE(log.has(LOG_INFO, "\tm_nTaskPool:    1"));
	uint8_t *bytes = nullptr;
	size_t size = 0;
	ASSERT_TRUE(qsv_soft_encoder_info.get_extra_data(data, &bytes, &size));
	ASSERT_GT(size, 8u);
	// The headers start with a four-byte start code, so byte 4 is the NAL header, whose low five
	// bits are the type: 0x67 & 0x1F is 7, a sequence parameter set.
	EXPECT_EQ(bytes[4] & 0x1F, 7) << "SPS first";
	ASSERT_TRUE(qsv_soft_encoder_info.get_sei_data(data, &bytes, &size));
	// There is no SEI to give, and the encoder answers with a single zero byte instead of failing.
	EXPECT_EQ(size, 1u);
	EXPECT_EQ(bytes[0], 0);
}

TEST_F(QsvEncoder, PoolFillsBeforeTheFirstPacketThenOneAtATime)
{
	ASSERT_NE(create(R"({"latency": "ultra-low", "bframes": 0, "target_usage": "speed"})"),
		  nullptr);
	struct encoder_packet packet = {};
	// first is the number of the frame that brought the first packet, -1 until then. missing
	// counts the frames without a packet after that one; those before it are the pool filling and
	// are not counted.
	int first = -1, missing = 0;
	int64_t last_pts = -1;
	for (int n = 0; n < 40; n++) {
		if (!encode(n, &packet)) {
			missing += first >= 0;
			continue;
		}
		if (first < 0) {
			first = n;
			EXPECT_TRUE(packet.keyframe);
			EXPECT_EQ(packet.pts, 0);
		}
		EXPECT_EQ(packet.type, ZUB_ENCODER_VIDEO);
		EXPECT_GT(packet.pts, last_pts) << "oldest first";
		// Strictly rising pts proves the order because the stream has no B-frames, so decoding
		// order is display order.
		EXPECT_LE(packet.dts, packet.pts);
		last_pts = packet.pts;
		/* nal_ref_idc of every slice carries the priority */
		for (size_t i = 0; i + 3 < packet.size; i++)
			if (packet.data[i] == 0 && packet.data[i + 1] == 0 && packet.data[i + 2] == 1) {
				// The byte after the start code holds nal_ref_idc above the five type bits. For
				// 0x65 the type is 5, an IDR slice, and 0x65 >> 5 is 3, the priority the packet
				// must carry. Types other than 1 and 5, such as parameter sets, are not compared.
				int type = packet.data[i + 3] & 0x1F;
				if (type == 1 || type == 5)
					EXPECT_EQ((uint32_t)(packet.data[i + 3] >> 5), packet.priority);
			}
	}
	EXPECT_GE(first, 1) << "the first frame fills the pool";
	EXPECT_EQ(missing, 0) << "one packet per call once the pool is full";
}

TEST_F(QsvEncoder, OpenFailuresAndWarnings)
{
	struct {
		const char *call;
		int status;
		const char *text; /* null: no line */
	} cases[] = {
	    {"MFXVideoENCODE_Init", -4, "[qsv encoder: 'msdk_impl'] Gailed to allocate memory "
					"(MFX_ERR_MEMORY_ALLOC)"},
	    {"MFXVideoENCODE_QueryIOSurf", -3, "[qsv encoder: 'msdk_impl'] Unsupported "
					       "configurations, parameters, or features "
					       "(MFX_ERR_UNSUPPORTED)"},
	    {"MFXVideoENCODE_GetVideoParam", -14, nullptr},
	};
	// Each case scripts one failure for one call, so the next create starts without it. The log is
	// cleared first, since the line "qsv failed to load" from the case before would satisfy the
	// check. A failed create leaves data null, so there is nothing to destroy between cases.
	for (const auto &c : cases) {
		log.clear();
		mfx_standin_fail(c.call, c.status, 1);
		EXPECT_EQ(create("{}"), nullptr) << c.call;
		EXPECT_TRUE(log.has(LOG_WARNING, "[qsv encoder: 'enc'] qsv failed to load"));
		if (c.text)
			EXPECT_TRUE(log.has(LOG_WARNING, c.text)) << c.call;
		else
			EXPECT_EQ(log.count(LOG_WARNING, "[qsv encoder: 'msdk_impl'] "), 0);
	}
	// Media SDK statuses below zero are errors and those above zero are warnings. A test for "not
	// MFX_ERR_NONE" in the open path would turn these warnings into failures.
	for (const char *call : {"MFXVideoENCODE_Query", "MFXVideoENCODE_Init",
				 "MFXVideoCORE_SetHandle", "MFXVideoENCODE_GetVideoParam"})
		mfx_standin_fail(call, 5 /* partial acceleration */, 0);
	EXPECT_NE(create("{}"), nullptr) << "warnings do not fail the open";
}

TEST_F(QsvEncoder, SyncFailureFailsTheFrameAndBusyIsRetried)
{
	ASSERT_NE(create(R"({"latency": "ultra-low", "bframes": 0})"), nullptr);
	struct encoder_packet packet = {};
	int n = 0;
	// Runs until the first packet, at most ten frames. From then on each call waits for a finished
	// picture, so the sync failure scripted next strikes the very next frame.
	while (n < 10 && !encode(n, &packet))
		n++;
	mfx_standin_fail("MFXVideoCORE_SyncOperation", -1, 1);
	// The frame is built by hand because encode() expects success, and this call has to fail.
	struct encoder_frame frame = {};
	std::vector<uint8_t> y(W * H), uv(W * H / 2);
	frame.data[0] = y.data();
	frame.data[1] = uv.data();
	frame.linesize[0] = frame.linesize[1] = W;
	frame.pts = ++n;
	bool got = false;
	EXPECT_FALSE(qsv_soft_encoder_info.encode(data, &frame, &packet, &got));
	EXPECT_TRUE(log.has(LOG_WARNING, "[qsv encoder: 'enc'] encode failed"));

	// The runtime answers busy twice and then accepts. encode() expects each call to succeed, so
	// the retries must happen inside the encoder's own call and not be left to the core.
	mfx_standin_fail("MFXVideoENCODE_EncodeFrameAsync", 2 /* busy */, 2);
	bool any = false;
	for (int i = 0; i < 6; i++)
		any |= encode(++n, &packet);
	EXPECT_TRUE(any);
}

TEST_F(QsvEncoder, ReconfigureReadsTheHeadersAgain)
{
	ASSERT_NE(create(R"({"profile": "baseline"})"), nullptr);
	uint8_t *bytes = nullptr;
	size_t size = 0;
	ASSERT_TRUE(qsv_soft_encoder_info.get_extra_data(data, &bytes, &size));
	// Byte 5 follows the start code and the NAL header and is the profile_idc of the parameter
	// set: 66 is baseline and 100, expected after the update, is high.
	EXPECT_EQ(bytes[5], 66);
	zub_data_set_string(settings, "profile", "high");
	ASSERT_TRUE(qsv_soft_encoder_info.update(data, settings));
	// The headers are fetched again because the pointer from the first call belongs to the state
	// before the update.
	ASSERT_TRUE(qsv_soft_encoder_info.get_extra_data(data, &bytes, &size));
	EXPECT_EQ(bytes[5], 100) << "outputs started later get the new profile";

	mfx_standin_fail("MFXVideoENCODE_Init", -15, 1);
	EXPECT_FALSE(qsv_soft_encoder_info.update(data, settings));
	EXPECT_TRUE(log.has(LOG_WARNING, "[qsv encoder: 'enc'] Failed to reconfigure: -1"));
}

/* An integrated Intel adapter beside a discrete one takes the sessions (implementation 5,
 * the second adapter); with the discrete one alone any adapter does (4).  The choice is
 * kept by the module once made, so each case runs in a process of its own. */
TEST_F(QsvEncoder, SessionsGoToTheIntegratedAdapterBesideADiscreteOne)
{
	// The threadsafe style runs the test binary anew for each death test, so the child does not
	// inherit a choice that an earlier test left in the module.
	GTEST_FLAG_SET(death_test_style, "threadsafe");
	const struct {
		const char *name;
		bool integrated;
		int impl;
	} cases[] = {
	    {"discrete alone", false, MFX_IMPL_HARDWARE_ANY},
	    {"discrete at 0, integrated at 1", true, MFX_IMPL_HARDWARE2},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.name);
		// The child drops the adapter of the setup and scripts its own: 4 GiB of dedicated memory
		// makes the discrete one, 128 MiB the integrated one. The low byte of the implementation
		// names the adapter and the next byte the interface, so 0x305 is the second adapter (5)
		// through Direct3D 11 (0x300). The verdict travels in the exit code, as an expectation
		// failing in the child would not reach the parent.
		EXPECT_EXIT(
		    {
			    d3d11_standin_reset();
			    struct d3d11_standin_adapter adapter;
			    d3d11_standin_adapter_defaults(&adapter);
			    adapter.vendor_id = 0x8086;
			    adapter.dedicated_video_memory = 4ull << 30;
			    d3d11_standin_add_adapter(&adapter);
			    adapter.dedicated_video_memory = 128ull << 20;
			    if (c.integrated)
				    d3d11_standin_add_adapter(&adapter);
			    const bool opened =
				create(R"({"latency": "ultra-low", "bframes": 0})") != nullptr;
			    const int impl = mfx_standin_last_impl();
			    destroy();
			    const bool chosen =
				(impl & 0xFF) == c.impl && (impl & 0xFF00) == MFX_IMPL_VIA_D3D11;
			    exit(opened && chosen ? 0 : 1);
		    },
		    ::testing::ExitedWithCode(0), "");
	}
}

/* A stream and a recording encode at once on the module's one device: closing the first
 * leaves the second encoding, and the device goes only with the last (teardown checks that
 * nothing of the stand-in is left). */
TEST_F(QsvEncoder, TwoSessionsShareTheDeviceUntilTheLastCloses)
{
	ASSERT_NE(create(R"({"latency": "ultra-low", "bframes": 0})"), nullptr);
	// The copy shares the video output and the size with the first encoder and differs in name.
	struct zub_encoder recording = encoder;
	recording.name = "rec";
	void *second = qsv_soft_encoder_info.create(settings, &recording);
	ASSERT_NE(second, nullptr);
	EXPECT_EQ(mfx_standin_live_sessions(), 2);

	destroy();
	EXPECT_EQ(mfx_standin_live_sessions(), 1);
	EXPECT_GT(d3d11_standin_live_objects(), 0) << "the device stays for the second session";
	// The second encoder moves into data so that packets_of() drives it and the teardown destroys
	// it. This has to come after destroy(), which closes whatever data holds.
	data = second;
	// Of ten frames at most two may pass without a packet while the second session's pool fills.
	EXPECT_GE(packets_of(10), 8) << "the second session goes on encoding";
}

/* What the session hands the runtime by API version and processor: low power from 1.31 on
 * after Cannon Lake without B-frames (a lookahead rate control becoming VBR, off again
 * when the runtime refuses it, with no lookahead), coding options 2 from 1.8 on, 3 with
 * low power. */
TEST_F(QsvEncoder, LowPowerAndCodingOptionsFollowTheVersion)
{
	// In the expected values a low power of 0 means the field was left unset, which differs from
	// MFX_CODINGOPTION_OFF, written after a refusal. With 1.35 on Ice Lake LA_CBR becomes VBR with
	// low power on; when the query is refused, low power goes off but VBR stays. With 1.30, one
	// short of 1.31, the same settings keep LA_HRD. Minor 7 is one short of 1.8 and gets neither
	// coding option.
	const struct {
		const char *name;
		unsigned short minor;
		enum qsv_cpu_platform platform;
		const char *json;
		bool query_refuses;
		mfx_standin_init_params expected;
	} cases[] = {
	    {"1.35 Ice Lake LA_CBR",
	     35,
	     QSV_CPU_PLATFORM_ICL,
	     R"({"rate_control": "LA_CBR", "bframes": 0})",
	     false,
	     {MFX_CODINGOPTION_ON, MFX_RATECONTROL_VBR, true, true, 0,
	      MFX_SCENARIO_GAME_STREAMING}},
	    {"low power refused",
	     35,
	     QSV_CPU_PLATFORM_ICL,
	     R"({"rate_control": "LA_CBR", "bframes": 0})",
	     true,
	     {MFX_CODINGOPTION_OFF, MFX_RATECONTROL_VBR, true, true, 0,
	      MFX_SCENARIO_GAME_STREAMING}},
	    {"1.30 Ice Lake LA_CBR",
	     30,
	     QSV_CPU_PLATFORM_ICL,
	     R"({"rate_control": "LA_CBR", "bframes": 0})",
	     false,
	     {0, MFX_RATECONTROL_LA_HRD, true, false, 0, 0}},
	    {"B-frames",
	     35,
	     QSV_CPU_PLATFORM_ICL,
	     R"({"rate_control": "CBR", "bframes": 2})",
	     false,
	     {0, MFX_RATECONTROL_CBR, true, false, 0, 0}},
	    {"Kaby Lake",
	     35,
	     QSV_CPU_PLATFORM_KBL,
	     R"({"rate_control": "CBR", "bframes": 0})",
	     false,
	     {0, MFX_RATECONTROL_CBR, true, false, 0, 0}},
	    {"1.7",
	     7,
	     QSV_CPU_PLATFORM_ICL,
	     R"({"rate_control": "CBR", "bframes": 0})",
	     false,
	     {0, MFX_RATECONTROL_CBR, false, false, 0, 0}},
	};
	/* The module keeps the version of its first session, so each case runs in a process
	 * of its own. */
	GTEST_FLAG_SET(death_test_style, "threadsafe");
	for (const auto &c : cases) {
		SCOPED_TRACE(c.name);
		// The version, the platform and the refusal are scripted in the child before create, which
		// reads them as it opens the session. The lookahead depth is compared just for the refused
		// case, where it must be 0. On a mismatch the child prints what it got, because the parent
		// sees no more than the exit code.
		EXPECT_EXIT(
		    {
			    mfx_standin_reset();
			    mfx_standin_set_version(1, c.minor);
			    qsv_pin_cpu_platform(c.platform);
			    if (c.query_refuses)
				    mfx_standin_fail("MFXVideoENCODE_Query", MFX_ERR_UNSUPPORTED,
						     1);
			    const bool opened = create(c.json) != nullptr;
			    mfx_standin_init_params got = {};
			    mfx_standin_last_init(&got);
			    destroy();
			    const mfx_standin_init_params &e = c.expected;
			    const bool same = got.low_power == e.low_power &&
					      got.rate_control == e.rate_control &&
					      got.coding_option2 == e.coding_option2 &&
					      got.coding_option3 == e.coding_option3 &&
					      got.scenario == e.scenario &&
					      (!c.query_refuses || got.lookahead_depth == 0);
			    if (!same)
				    fprintf(stderr,
					    "low power %u, rate control %u, options %d %d\n",
					    got.low_power, got.rate_control, got.coding_option2,
					    got.coding_option3);
			    exit(opened && same ? 0 : 1);
		    },
		    ::testing::ExitedWithCode(0), "");
	}
}

TEST_F(QsvEncoder, TextureFailuresHandTheLockKeyOn)
{
	ASSERT_NE(create(R"({"latency": "ultra-low", "bframes": 0})", qsv_texture_encoder_info),
		  nullptr);
	EXPECT_TRUE(log.has(LOG_INFO, ">>> new qsv encoder"));
	struct encoder_packet packet = {};
	bool got = false;
	// 99 is a key that neither call uses, so finding 7 and then 5 proves that the encoder wrote
	// the key itself. Whoever uses the texture next waits for that key, so a failed frame must
	// still pass it on or the chain stalls.
	uint64_t next = 99;
	EXPECT_FALSE(qsv_texture_encoder_info.encode_texture(data, 0xFFFFFFFFu, 0, 7, &next,
							     &packet, &got));
	EXPECT_EQ(next, 7u);
	EXPECT_TRUE(log.has(LOG_WARNING, "[qsv encoder: 'enc'] Encode failed: bad texture handle"));
	next = 99;
	EXPECT_FALSE(qsv_texture_encoder_info.encode_texture(data, 0x1234, 0, 5, &next, &packet,
							     &got));
	EXPECT_EQ(next, 5u) << "the key nobody took is handed on";
}

TEST_F(QsvEncoder, TextureTypeReroutesOffIntel)
{
	// Removes the Intel adapter of the setup; the one added below keeps the default vendor. The
	// type then asks the core for a rerouted encoder, and the test core answers null, which is why
	// create gives null here.
	d3d11_standin_reset();
	struct d3d11_standin_adapter adapter;
	d3d11_standin_adapter_defaults(&adapter);
	d3d11_standin_add_adapter(&adapter);
	EXPECT_EQ(create("{}", qsv_texture_encoder_info), nullptr);
	EXPECT_TRUE(log.has(LOG_INFO, ">>> app not on intel GPU, fall back to old qsv encoder"));
}

TEST_F(QsvEncoder, VideoInfoIsNV12CappedUpToIvyBridge)
{
	// Only the encoder's size grows; the video output stays at 320x180, as no frame is encoded.
	encoder.width = 2560;
	encoder.height = 1440;
	ASSERT_NE(create("{}"), nullptr);
	/* The platform is pinned: the machine's own processor decides nothing here. */
	const struct {
		int platform;
		uint32_t width, height;
	} cases[] = {{QSV_CPU_PLATFORM_UNKNOWN, 1920, 1200},
		     {QSV_CPU_PLATFORM_IVB, 1920, 1200},
		     {QSV_CPU_PLATFORM_HSW, 2560, 1440}};
	// One encoder serves all cases, so the platform is looked up at each call and not kept from
	// the creation. Width and height are capped separately, without keeping the ratio: 2560x1440
	// becomes 1920x1200 up to Ivy Bridge and passes unchanged on Haswell.
	for (const auto &c : cases) {
		SCOPED_TRACE(c.platform);
		qsv_pin_cpu_platform(c.platform);
		struct video_scale_info info = {};
		qsv_soft_encoder_info.get_video_info(data, &info);
		EXPECT_EQ(info.format, VIDEO_FORMAT_NV12);
		EXPECT_EQ(info.width, c.width);
		EXPECT_EQ(info.height, c.height);
	}
	// The pin outlives the test, so the last case's Haswell is replaced before other tests run in
	// this process.
	qsv_pin_cpu_platform(-1);
}
} // namespace

namespace
{
/* Before Windows 8 the sessions go through Direct3D 9 ("Hack"); on Windows 10 with a
 * runtime that refuses Direct3D 11 they fall back to it ("SysMem").  Either way the frames
 * travel through shareable video surfaces of the module's one Direct3D 9 device, which a
 * second session shares; the texture type, which needs Direct3D 11, fails its frames and
 * hands the lock key on. */
TEST_F(QsvEncoder, Direct3D9SessionsEncodeThroughVideoSurfaces)
{
	const struct {
		const char *name;
		bool windows10;
		const char *line;
	} cases[] = {
	    {"Windows 7", false, "\timpl:           D3D09\n\tsurf:           Hack"},
	    {"no Direct3D 11 runtime", true, "\timpl:           D3D09\n\tsurf:           SysMem"},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.name);
		struct win_compat_version version = {};
		if (c.windows10)
			version = {10, 0, 19045, 0};
		win_compat_set_rtl_version(&version);
		mfx_standin_reset();
		// In the first case the runtime accepts both interfaces, so the Windows version alone
		// leads to Direct3D 9. In the second Windows 10 would allow Direct3D 11, and the runtime's
		// refusal leads there.
		mfx_standin_accept(!c.windows10, true);
		// The journal and the log start empty in each case, so the one device and the logged line
		// counted below belong to this case.
		d3d11_standin_journal_clear();
		log.clear();

		ASSERT_NE(create(R"({"latency": "ultra-low", "bframes": 0})"), nullptr);
		EXPECT_TRUE(log.has(LOG_INFO, c.line));
		EXPECT_EQ(mfx_standin_last_impl() & 0xFF00, MFX_IMPL_VIA_D3D9);
		struct zub_encoder recording = encoder;
		recording.name = "rec";
		void *second = qsv_soft_encoder_info.create(settings, &recording);
		ASSERT_NE(second, nullptr);

		int devices = 0, surfaces = 0;
		for (size_t i = 0; i < d3d11_standin_journal_size(); i++) {
			const std::string call = d3d11_standin_journal_call(i);
			devices += call == "CreateDeviceEx";
			if (call == "CreateSurface") {
				surfaces++;
				// The height is 180 rounded up to 192. Each surface is made by a call of its own,
				// without back buffers, for the decoder service, and is shareable.
				EXPECT_STREQ(d3d11_standin_journal_args(i),
					     "320x192 NV12 0 0 shared");
			}
		}
		EXPECT_EQ(devices, 1) << "the second session shares the device";
		EXPECT_GE(surfaces, 4) << "each session's surfaces, one call each";

		destroy();
		data = second;
		EXPECT_GE(packets_of(10), 8) << "the second session goes on encoding";
		destroy();
		// Checked inside the loop as well as in the teardown: a device left over here would be
		// taken up by the next case, which must count one creation of its own.
		EXPECT_EQ(d3d11_standin_live_objects(), 0) << "released with the last session";
	}

	// The Windows version and the runtime's refusal of Direct3D 11 from the last case still hold,
	// so this texture encoder opens on Direct3D 9. Its creation succeeds, and the failure shows
	// with the first frame, where key 5 must come back in place of 99.
	ASSERT_NE(create(R"({"latency": "ultra-low", "bframes": 0})", qsv_texture_encoder_info),
		  nullptr);
	struct encoder_packet packet = {};
	bool got = false;
	uint64_t next = 99;
	EXPECT_FALSE(qsv_texture_encoder_info.encode_texture(data, 0x1234, 0, 5, &next, &packet,
							     &got));
	EXPECT_EQ(next, 5u);
}
} // namespace
