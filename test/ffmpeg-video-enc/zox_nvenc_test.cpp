// The direct NVENC encoder over the NVENC and Direct3D 11 stand-ins: creation and its
// fall-backs, the configuration NVENC is given (read back from the stand-in), and the
// encode pipeline with shared NV12 textures and keyed mutexes.
#include "video-enc-test.h"
#include "ffmpeg-register.h"
#include "fake-sysfs.h"
#include "nvenc-settings.h"
#include "zox-nvenc.h"
#include "win-compat.h"
#include "zub-encoder-internal.h"
#include "util/platform.h"

#include "d3d11-standin.h"
#include "nvenc-standin.h"
#include "zub-internal.h"
#include "peer-process.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace
{

constexpr uint32_t kWidth = 160, kHeight = 96;

/* This process runs on "Windows 10", where the direct encoder is offered; the version is
 * read once, at the first start-up. */
const bool windows_10 = [] {
	const struct win_compat_version version = {10, 0, 19045, 0};
	win_compat_set_rtl_version(&version);
	return true;
}();

/* A device of the stand-in's adapter and a shared NV12 texture on it with a keyed mutex,
 * standing for the core's encode texture. */
class SharedTexture
{
      public:
	explicit SharedTexture(uint32_t width = kWidth, uint32_t height = kHeight)
	    : width_(width)
	{
		// Direct3D 11 wants D3D_DRIVER_TYPE_UNKNOWN whenever an explicit adapter is passed; a
		// hardware driver type together with an adapter is refused.
		const D3D_FEATURE_LEVEL level = D3D_FEATURE_LEVEL_11_0;
		IDXGIAdapter *first = adapter();
		EXPECT_EQ(D3D11CreateDevice(first, D3D_DRIVER_TYPE_UNKNOWN, nullptr, 0, &level, 1,
					    D3D11_SDK_VERSION, &device_, nullptr, &context_),
			  S_OK);
		first->Release();
		// NV12 takes one byte per pixel of luma plus half as much interleaved chroma: 160 * 96 * 3
		// / 2 = 23040 bytes. The fill value 0x80 is neutral chroma, and the loop below overwrites
		// only the luma part with a diagonal ramp that wraps at 256.
		std::vector<uint8_t> bytes(width * height * 3 / 2, 0x80);
		for (uint32_t y = 0; y < height; y++)
			for (uint32_t x = 0; x < width; x++)
				bytes[y * width + x] = (uint8_t)(x + y);
		// The pitch equals the width because the rows are packed without padding; fill() relies on
		// the same layout.
		D3D11_SUBRESOURCE_DATA data = {bytes.data(), width, 0};
		D3D11_TEXTURE2D_DESC desc = {};
		desc.Width = width;
		desc.Height = height;
		desc.MipLevels = 1;
		desc.ArraySize = 1;
		desc.Format = DXGI_FORMAT_NV12;
		desc.SampleDesc.Count = 1;
		desc.BindFlags = D3D11_BIND_RENDER_TARGET;
		// This flag makes the texture shareable by handle and gives it the keyed mutex queried
		// below. Without it neither the encoder's device nor this class could take turns on the
		// picture.
		desc.MiscFlags = D3D11_RESOURCE_MISC_SHARED_KEYEDMUTEX;
		EXPECT_EQ(device_->CreateTexture2D(&desc, &data, &texture_), S_OK);
		IDXGIResource *res = nullptr;
		EXPECT_EQ(texture_->QueryInterface(IID_IDXGIResource, (void **)&res), S_OK);
		HANDLE h = nullptr;
		EXPECT_EQ(res->GetSharedHandle(&h), S_OK);
		// Only the interface reference is dropped. The handle names the texture, which texture_
		// keeps alive, so it stays usable until the destructor.
		res->Release();
		handle_ = (uint32_t)(uintptr_t)h;
		EXPECT_EQ(texture_->QueryInterface(IID_IDXGIKeyedMutex, (void **)&mutex_), S_OK);
	}
	~SharedTexture()
	{
		// The interfaces are released in reverse order of creation, the device last.
		mutex_->Release();
		texture_->Release();
		context_->Release();
		device_->Release();
	}
	uint32_t handle() const { return handle_; }
	/* Replaces both planes with a tightly packed NV12 picture. */
	void fill(const uint8_t *nv12) { context_->UpdateSubresource(texture_, 0, nullptr, nv12, width_, 0); }
	IDXGIKeyedMutex *mutex() const { return mutex_; }

      private:
	// Returns the first adapter with a reference the caller must release; the constructor does so
	// once the device exists. The adapter holds its own reference, so the factory can go at once.
	static IDXGIAdapter *adapter()
	{
		IDXGIFactory1 *factory = nullptr;
		CreateDXGIFactory1(IID_IDXGIFactory1, (void **)&factory);
		IDXGIAdapter *adapter = nullptr;
		factory->EnumAdapters(0, &adapter);
		factory->Release();
		return adapter;
	}

	ID3D11Device *device_ = nullptr;
	ID3D11DeviceContext *context_ = nullptr;
	ID3D11Texture2D *texture_ = nullptr;
	IDXGIKeyedMutex *mutex_ = nullptr;
	uint32_t handle_ = 0;
	uint32_t width_;
};

class ZoxNvencTest : public VideoEncTest
{
      protected:
	void SetUp() override
	{
		// The base class starts the core, and the last line of this method writes to that core, so
		// this call has to stay first.
		VideoEncTest::SetUp();
		// The runtime is loaded once per process, so its path must be in the environment before
		// the first create().
		setenv("TAVI_NVENC_RUNTIME", NVENC_STANDIN_RUNTIME, 1);
		d3d11_standin_reset();
		struct d3d11_standin_adapter adapter;
		d3d11_standin_adapter_defaults(&adapter);
		d3d11_standin_add_adapter(&adapter);
		nvenc_standin_reset();
		// The module's load normally makes this lock. Most tests here call the encoder without
		// loading the module, so the fixture makes it.
		zox_nvenc_lock_init();
		settings_ = zub_data_create();
		nvenc_defaults(settings_);
		VideoFormat format;
		format.format = VIDEO_FORMAT_NV12;
		format.width = kWidth;
		format.height = kHeight;
		open_video(format);
		// Stands for the core having shared NV12 textures in use. With false, creation gives up
		// and falls back to the FFmpeg encoder, as the "no nv12" case shows.
		zub->video.using_nv12_tex = true;
	}
	void TearDown() override
	{
		// The encoder's data goes before the settings and before the base class releases the
		// encoder object and the core. data_ is null when creation failed or when the test already
		// destroyed it and cleared the pointer.
		if (data_)
			zox_nvenc_info.destroy(data_);
		zub_data_release(settings_);
		VideoEncTest::TearDown();
	}

	void *create()
	{
		// Calls the type's create callback itself. The encoder object comes from an unrelated id
		// and only supplies the video, the name and a place for the last error. It lands in
		// encoder_ even when create returns null, so a failing test can still read the error.
		data_ = zox_nvenc_info.create(settings_, encoder_on_video(settings_));
		return data_;
	}

	nvenc_standin_record record()
	{
		nvenc_standin_record r;
		nvenc_standin_get_record(&r);
		return r;
	}

	/* Registers the module's types afresh with the system's check and the runtime given:
	 * true when both NVENC types are there ("zox_nvenc" first, "ffmpeg_nvenc" internal)
	 * or, when not offered, neither. */
	bool registers_nvenc(const char *runtime, bool offered)
	{
		// The path is set before the core restarts so that the probe run below sees it. This works
		// only in a process that has not loaded a runtime yet, hence the child processes of the
		// caller.
		setenv("TAVI_NVENC_RUNTIME", runtime, 1);
		zub_shutdown();
		// 0x0a00 is major version 10 in the high byte and minor 0 in the low one, matching the
		// version set at the top. Any other value would make the result say nothing about the
		// adapter or the runtime.
		if (!zub_startup("en-US", nullptr, names_) || get_win_ver_int() != 0x0a00)
			return false;
		ffmpeg_media_register_types(ffmpeg_media_system_probe());
		std::vector<std::string> ids;
		const char *id;
		for (size_t i = 0; zub_enum_encoder_types(i, &id); i++)
			ids.push_back(id);
		const auto zox = std::find(ids.begin(), ids.end(), "zox_nvenc");
		const auto ff = std::find(ids.begin(), ids.end(), "ffmpeg_nvenc");
		// When the types are not offered, the log must not claim support either; a missing type
		// alone would not be enough.
		if (!offered)
			return zox == ids.end() && ff == ids.end() && !logged("NVENC supported");
		// Enumeration follows registration, so ffmpeg_nvenc must come directly after zox_nvenc. It
		// must also carry the internal flag.
		return zox != ids.end() && zox + 1 == ff && logged("NVENC supported") &&
		       (zub_get_encoder_caps("ffmpeg_nvenc") & ZUB_ENCODER_CAP_INTERNAL);
	}

	zub_data_t *settings_ = nullptr;
	void *data_ = nullptr;
};

TEST_F(ZoxNvencTest, ConditionsTheDirectPathCannotServeFallBackWithoutASession)
{
	// Each case breaks exactly one condition and leaves the other two met, so the logged line
	// shows which check refused. Scaling halves the size to 80x48.
	const struct {
		const char *name;
		int gpu;
		bool scaled;
		bool nv12;
		const char *line;
	} cases[] = {
	    {"gpu 1", 1, false, true,
	     "[zox-nvenc] different GPU selected by user, falling back to ffmpeg"},
	    {"scaled", 0, true, true, "[zox-nvenc] scaling enabled, falling back to ffmpeg"},
	    {"no nv12", 0, false, false, "[zox-nvenc] nv12 not active, falling back to ffmpeg"},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.name);
		zub_data_set_int(settings_, "gpu", c.gpu);
		zub->video.using_nv12_tex = c.nv12;
		zub_encoder_t *encoder = encoder_on_video(settings_);
		if (c.scaled)
			zub_encoder_set_scaled_size(encoder, kWidth / 2, kHeight / 2);
		/* Outside the core's create there is no type to reroute to: null. */
		EXPECT_EQ(zox_nvenc_info.create(settings_, encoder), nullptr);
		// The log is not cleared between cases, but the three lines differ, so an earlier case
		// cannot satisfy a later one.
		EXPECT_TRUE(logged(c.line));
		// The refusal has to come before NVENC is touched, since an opened session would count
		// against the driver's session limit.
		EXPECT_EQ(record().sessions_opened, 0);
		// The next case overwrites encoder_, so this one is released here. Clearing the pointer
		// keeps TearDown from releasing it again when the loop ends.
		zub_encoder_release(encoder_);
		encoder_ = nullptr;
	}
}

TEST_F(ZoxNvencTest, AFailedBuildWithPsychoVisualTuningIsRetriedOnceWithoutIt)
{
	// The count of 1 makes only the first initialisation fail, so the retry can succeed and
	// create() returns data.
	nvenc_standin_fail("nvEncInitializeEncoder", NV_ENC_ERR_GENERIC, 1);
	ASSERT_NE(create(), nullptr);
	EXPECT_TRUE(logged("[zox-nvenc] nvenc_create_internal failed, trying again without "
			   "Psycho Visual Tuning"));
	EXPECT_TRUE(logged("[zox-nvenc] init_encoder: nv.nvEncInitializeEncoder(enc->session, "
			   "params) failed: 20 (Unknown Error)"));
	// The error of the first attempt stays readable even though the encoder was created in the
	// end.
	EXPECT_STREQ(zub_encoder_get_last_error(encoder_),
		     "NVENC Error: init_encoder: nv.nvEncInitializeEncoder(enc->session, params) "
		     "failed: 20 (Unknown Error)");
	const nvenc_standin_record r = record();
	// Two sessions opened and one destroyed means that the failed attempt cleaned up after itself
	// and only the retry's session is alive.
	EXPECT_EQ(r.sessions_opened, 2);
	EXPECT_EQ(r.sessions_destroyed, 1);
	// The settings ask for psycho-visual tuning by default, so two zeros here show that the
	// configuration which went through is the reduced one.
	EXPECT_EQ(r.config.rcParams.enableAQ, 0u);
	EXPECT_EQ(r.config.rcParams.enableTemporalAQ, 0u);
}

TEST_F(ZoxNvencTest, StatusesOfASessionSetTheirLastErrors)
{
	// The first three statuses have a message of their own, which appears as its bare key because
	// the text table has no entry for it. The last has none, so the general form is built from the
	// function, the failing call, the number 19 and the status name.
	const struct {
		int status;
		const char *error;
	} cases[] = {
	    {NV_ENC_ERR_UNSUPPORTED_DEVICE, "NVENC.UnsupportedDevice"},
	    {NV_ENC_ERR_OUT_OF_MEMORY, "NVENC.TooManySessions"},
	    {NV_ENC_ERR_INVALID_VERSION, "NVENC.OutdatedDriver"},
	    {NV_ENC_ERR_EVENT_NOT_REGISTERD,
	     "NVENC Error: init_session: nv.nvEncOpenEncodeSessionEx(&params, &enc->session) "
	     "failed: 19 (NV_ENC_ERR_EVENT_NOT_REGISTERD)"},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.status);
		// The count is 0 here instead of 1: the status has to hold through the whole creation,
		// including any further attempt, for create() to end in null.
		nvenc_standin_fail("nvEncOpenEncodeSessionEx", c.status, 0);
		EXPECT_EQ(create(), nullptr);
		EXPECT_STREQ(zub_encoder_get_last_error(encoder_), c.error);
		zub_encoder_release(encoder_);
		encoder_ = nullptr;
	}
}

TEST_F(ZoxNvencTest, ConfigurationFollowsTheSettings)
{
	// One row holds the settings and capabilities put in, followed by the values expected in the
	// configuration NVENC received. buffers_p is compared with frameIntervalP, the distance
	// between P-frames, which is bf + 1: 3 for two B-frames and 1 for none.
	struct Case {
		const char *name;
		const char *rc, *preset, *profile;
		int bf, keyint;
		bool lookahead;
		nvenc_standin_caps caps;
		NV_ENC_GUID preset_guid, profile_guid;
		NV_ENC_PARAMS_RC_MODE mode;
		uint32_t gop, buffers_p, qp;
		bool lookahead_on;
		uint32_t depth;
	};
	const nvenc_standin_caps all = {true, true, true, true};
	const nvenc_standin_caps none = {false, false, false, false};
	// The key interval is in seconds and the video runs at 30 fps, so 2 gives a GOP of 60 and 1
	// gives 30, while 0 selects 250. "mq" uses the HQ preset with a two-pass rate control mode.
	// Lossless uses QP 0 and a lossless preset; without the capability it keeps constant QP but
	// falls back to the plain preset and the default QP of 20.
	const Case cases[] = {
	    {"cbr hq", "CBR", "hq", "high", 2, 0, false, all, NV_ENC_PRESET_HQ_GUID,
	     NV_ENC_H264_PROFILE_HIGH_GUID, NV_ENC_PARAMS_RC_CBR, 250, 3, 0, false, 0},
	    {"mq two-pass", "CBR", "mq", "main", 0, 2, false, all, NV_ENC_PRESET_HQ_GUID,
	     NV_ENC_H264_PROFILE_MAIN_GUID, NV_ENC_PARAMS_RC_CBR_LOWDELAY_HQ, 60, 1, 0, false, 0},
	    {"mq vbr", "VBR", "mq", "baseline", 0, 1, false, all, NV_ENC_PRESET_HQ_GUID,
	     NV_ENC_H264_PROFILE_BASELINE_GUID, NV_ENC_PARAMS_RC_VBR_HQ, 30, 1, 0, false, 0},
	    {"lossless llhp", "lossless", "llhp", "high", 0, 0, false, all,
	     NV_ENC_PRESET_LOSSLESS_HP_GUID, NV_ENC_H264_PROFILE_HIGH_444_GUID,
	     NV_ENC_PARAMS_RC_CONSTQP, 250, 1, 0, false, 0},
	    {"lossless unsupported", "lossless", "llhp", "high", 0, 0, false, none,
	     NV_ENC_PRESET_LOW_LATENCY_HP_GUID, NV_ENC_H264_PROFILE_HIGH_GUID,
	     NV_ENC_PARAMS_RC_CONSTQP, 250, 1, 20, false, 0},
	    {"lossless hq", "lossless", "hq", "main", 0, 0, false, all,
	     NV_ENC_PRESET_LOSSLESS_DEFAULT_GUID, NV_ENC_H264_PROFILE_MAIN_GUID,
	     NV_ENC_PARAMS_RC_CONSTQP, 250, 1, 0, false, 0},
	    {"look-ahead bf 0", "CBR", "hp", "high", 0, 0, true, all, NV_ENC_PRESET_HP_GUID,
	     NV_ENC_H264_PROFILE_HIGH_GUID, NV_ENC_PARAMS_RC_CBR, 250, 1, 0, true, 8},
	    {"look-ahead incapable", "CBR", "default", "high", 0, 0, true, none,
	     NV_ENC_PRESET_DEFAULT_GUID, NV_ENC_H264_PROFILE_HIGH_GUID, NV_ENC_PARAMS_RC_CBR, 250,
	     1, 0, false, 0},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		nvenc_standin_caps caps = c.caps;
		// Capabilities are queried while the encoder is being created, so they must be in place
		// before create().
		nvenc_standin_set_caps(&caps);
		zub_data_set_string(settings_, "rate_control", c.rc);
		zub_data_set_string(settings_, "preset", c.preset);
		zub_data_set_string(settings_, "profile", c.profile);
		zub_data_set_int(settings_, "bf", c.bf);
		zub_data_set_int(settings_, "keyint_sec", c.keyint);
		zub_data_set_bool(settings_, "lookahead", c.lookahead);
		ASSERT_NE(create(), nullptr);
		const nvenc_standin_record r = record();
		EXPECT_TRUE(nvenc_guid_equal(r.init.presetGUID, c.preset_guid));
		EXPECT_TRUE(nvenc_guid_equal(r.config.profileGUID, c.profile_guid));
		EXPECT_EQ(r.config.rcParams.rateControlMode, c.mode);
		EXPECT_EQ(r.config.gopLength, c.gop);
		// The IDR period has to equal the GOP length, which makes every GOP start a point where a
		// decoder can begin.
		EXPECT_EQ(r.config.encodeCodecConfig.h264Config.idrPeriod, c.gop);
		EXPECT_EQ((uint32_t)r.config.frameIntervalP, c.buffers_p);
		EXPECT_EQ(r.config.rcParams.constQP.qpIntra, c.qp);
		EXPECT_EQ(r.config.rcParams.enableLookahead != 0, c.lookahead_on);
		// Depth and buffer count are checked only where look-ahead is really on; the incapable
		// case must instead come out as if it had not been asked for.
		if (c.lookahead_on) {
			EXPECT_EQ(r.config.rcParams.lookaheadDepth, c.depth);
			EXPECT_EQ(r.buffers, 14);
		}
		// The display aspect ratio is the size divided by its greatest common divisor: 160 and 96
		// share 32, which leaves 5 and 3.
		EXPECT_EQ(r.init.darWidth, 5u);
		EXPECT_EQ(r.init.darHeight, 3u);
		// The encoder's data is destroyed before the object it was created on is released. Both
		// pointers are cleared so that neither the next case nor TearDown frees them twice.
		zox_nvenc_info.destroy(data_);
		data_ = nullptr;
		zub_encoder_release(encoder_);
		encoder_ = nullptr;
	}
	// Both lines come from the cases run without capabilities. The log collects over the whole
	// loop, so they can be checked once at the end.
	EXPECT_TRUE(logged("lossless encode is not supported, ignoring"));
	EXPECT_TRUE(logged("Ignoring Psycho Visual Tuning request since GPU is not capable"));
}

TEST_F(ZoxNvencTest, SettingsLineAndColourDescription)
{
	ASSERT_NE(create(), nullptr);
	// The whole block is compared as one string, so tabs, padding and order of the entries matter
	// as much as the values.
	EXPECT_TRUE(logged("[zox-nvenc: 'enc'] settings:\n\trate_control: CBR\n\tbitrate:      "
			   "2500\n\tcqp:          20\n\tkeyint:       250\n\tpreset:       hq\n"
			   "\tprofile:      high\n\twidth:        160\n\theight:       96\n"
			   "\t2-pass:       false\n\tb-frames:     2\n\tlookahead:    false\n"
			   "\tpsycho_aq:    true\n"));
	const nvenc_standin_record r = record();
	const NV_ENC_CONFIG_H264_VUI_PARAMETERS &vui =
	    r.config.encodeCodecConfig.h264Config.h264VUIParameters;
	// The test video is BT.709, whose code is 1 for primaries, transfer and matrix alike, and
	// partial range leaves the full-range flag at 0.
	EXPECT_EQ(vui.colourPrimaries, 1u);
	EXPECT_EQ(vui.transferCharacteristics, 1u);
	EXPECT_EQ(vui.colourMatrix, 1u);
	EXPECT_EQ(vui.videoFullRangeFlag, 0u);
	// Settings give the bitrate in kilobits: 2500 * 1000 = 2500000 bits per second. The VBV buffer
	// has the same number, so it holds one second of video.
	EXPECT_EQ(r.config.rcParams.averageBitRate, 2500000u);
	EXPECT_EQ(r.config.rcParams.vbvBufferSize, 2500000u);
	EXPECT_EQ(r.buffers, 12);
	EXPECT_EQ(r.session_api_version, NVENCAPI_VERSION_11_1);
}

TEST_F(ZoxNvencTest, PipelineFillsThenGivesOnePacketPerFrameWithHeadersSplitOff)
{
	SharedTexture shared;
	ASSERT_NE(create(), nullptr);
	uint8_t *header = nullptr;
	size_t size = 0;
	// The headers are cut from the first packet, so before any packet came out there is nothing to
	// return and the call must fail.
	EXPECT_FALSE(zox_nvenc_info.get_extra_data(data_, &header, &size));

	int packets = 0;
	for (int64_t pts = 0; pts < 30; pts++) {
		encoder_packet packet = {};
		// A time base of 1/30 makes each timestamp step one frame long.
		packet.tb_num = 1;
		packet.tb_den = 30;
		bool received = false;
		uint64_t next_key = 0;
		ASSERT_TRUE(zox_nvenc_info.encode_texture(data_, shared.handle(), pts, 0, &next_key,
							  &packet, &received));
		// The first ten pictures only fill the pipeline. The call with pts 10 delivers the first
		// packet, and from then on each call delivers one, so 30 pictures give 20 packets.
		EXPECT_EQ(received, pts >= 10) << pts;
		if (!received)
			continue;
		const int64_t popped = packets++;
		// With two B-frames the decode times start two frames early: packet 0 has dts -2, packet 1
		// has -1. This keeps dts from passing pts although packets leave in decode order.
		EXPECT_EQ(packet.dts, popped - 2);
		if (packets == 1) {
			EXPECT_TRUE(packet.keyframe);
			EXPECT_EQ(packet.pts, 0);
			// A start code followed by 0x67, the first byte of an SPS. std::search returns the end
			// of the range when nothing matches, so equality with the end means the headers are no
			// longer in the packet.
			const uint8_t sps[] = {0, 0, 0, 1, 0x67};
			EXPECT_EQ(std::search(packet.data, packet.data + packet.size, sps, sps + 5),
				  packet.data + packet.size);
		}
	}
	ASSERT_TRUE(zox_nvenc_info.get_extra_data(data_, &header, &size));
	// Byte 4 follows the four-byte start code, and its low five bits are the NAL unit type; 7 is
	// the SPS, as in 0x67 & 0x1f = 7.
	EXPECT_EQ(header[4] & 0x1f, 7);
	EXPECT_EQ(record().pictures, 30);
	/* Each handle is opened once; the copies come from one cached texture. */
	const long live = d3d11_standin_live_objects();
	encoder_packet packet = {};
	bool received;
	uint64_t next_key = 0;
	ASSERT_TRUE(zox_nvenc_info.encode_texture(data_, shared.handle(), 30, 0, &next_key,
						  &packet, &received));
	// One more picture from the same handle must not leave an extra Direct3D object behind.
	EXPECT_EQ(d3d11_standin_live_objects(), live);

	// Destroyed here and not in TearDown, because the checks below need the record after the
	// clean-up.
	zox_nvenc_info.destroy(data_);
	data_ = nullptr;
	const nvenc_standin_record r = record();
	// Destroying sends the end-of-stream picture once, and every registered resource, buffer and
	// event has to be given back.
	EXPECT_EQ(r.end_of_stream, 1);
	EXPECT_EQ(r.sessions_destroyed, 1);
	EXPECT_EQ(r.registered, r.unregistered);
	EXPECT_EQ(r.buffers, 0);
	EXPECT_EQ(r.events, 0);
}

TEST_F(ZoxNvencTest, BadHandleHandsTheLockKeyOnAndKeysPassBetweenEncoders)
{
	SharedTexture shared;
	ASSERT_NE(create(), nullptr);
	encoder_packet packet = {};
	bool received = false;
	// The start value 7 differs from the lock key 3, so finding 3 afterwards proves that the
	// failing call wrote it. The texture was not taken, so whoever comes next must still wait on
	// the key it was released with.
	uint64_t next_key = 7;
	EXPECT_FALSE(zox_nvenc_info.encode_texture(data_, 0xFFFFFFFFu, 0, 3, &next_key, &packet,
						   &received));
	EXPECT_EQ(next_key, 3u);
	EXPECT_TRUE(logged("Encode failed: bad texture handle"));
	// This handle is not the invalid marker of the call before, so it gets as far as opening the
	// shared resource and fails there. The key has to be handed on in the same way.
	next_key = 5;
	EXPECT_FALSE(zox_nvenc_info.encode_texture(data_, 0x7FFFFFF0u, 0, 4, &next_key, &packet,
						   &received));
	EXPECT_EQ(next_key, 4u);
	EXPECT_TRUE(logged("get_tex_from_handle: OpenSharedResource failed"));

	/* This encoder takes key 0 and hands 1 to the next; a second user that waits on 1
	 * gets it only after the encoder released. */
	next_key = 1;
	ASSERT_TRUE(zox_nvenc_info.encode_texture(data_, shared.handle(), 0, 0, &next_key, &packet,
						  &received));
	// A timeout of 0 only polls. The encoder released with key 1, so key 0 times out and key 1 is
	// granted at once.
	EXPECT_EQ(shared.mutex()->AcquireSync(0, 0), WAIT_TIMEOUT);
	EXPECT_EQ(shared.mutex()->AcquireSync(1, 0), S_OK);
	EXPECT_EQ(shared.mutex()->ReleaseSync(0), S_OK);
}

/* Two encoders of the one shared texture, as the core's list runs them each frame: the
 * first takes the graphics thread's key 0 and hands 1 on, the last takes 1 and hands 0
 * back, and no one else gets the texture in between. */
TEST_F(ZoxNvencTest, TwoEncodersOfOneTextureTakeTheKeysInTurn)
{
	SharedTexture shared;
	ASSERT_NE(create(), nullptr);
	// The next encoder_on_video call overwrites encoder_, so the first object is kept here and
	// released at the end of the test. The second one is left to TearDown.
	zub_encoder_t *first = encoder_;
	void *second = zox_nvenc_info.create(settings_, encoder_on_video(settings_));
	ASSERT_NE(second, nullptr);
	// The keys form a ring: what one encoder hands on is what the other waits for, and the last
	// hands back the 0 the graphics thread uses.
	const struct {
		void *data;
		uint64_t lock_key, next_key;
	} order[] = {{data_, 0, 1}, {second, 1, 0}};

	int packets[2] = {};
	for (int64_t pts = 0; pts < 15; pts++) {
		for (int i = 0; i < 2; i++) {
			SCOPED_TRACE(i);
			encoder_packet packet = {};
			packet.tb_num = 1;
			packet.tb_den = 30;
			bool received = false;
			// next_key goes in as the key to release with and can be changed by the call, as the
			// bad-handle test shows, so it is set afresh for each encoder.
			uint64_t next_key = order[i].next_key;
			ASSERT_TRUE(zox_nvenc_info.encode_texture(order[i].data, shared.handle(), pts,
								  order[i].lock_key, &next_key,
								  &packet, &received));
			packets[i] += received;
			/* Between the two the texture is the second encoder's alone. */
			if (i == 0)
				EXPECT_EQ(shared.mutex()->AcquireSync(0, 0), WAIT_TIMEOUT);
		}
		/* The graphics thread's turn again. */
		ASSERT_EQ(shared.mutex()->AcquireSync(0, 0), S_OK);
		EXPECT_EQ(shared.mutex()->ReleaseSync(0), S_OK);
	}
	// 15 pictures less the 10 that fill the pipeline leave 5 packets per encoder; sharing the
	// texture adds no delay.
	EXPECT_EQ(packets[0], 5);
	EXPECT_EQ(packets[1], 5);
	const nvenc_standin_record r = record();
	EXPECT_EQ(r.sessions_opened, 2);
	// Both sessions add to one record: 2 * 15 = 30.
	EXPECT_EQ(r.pictures, 30);
	// The fixture only knows data_, so the second encoder's data is destroyed by hand, before
	// TearDown releases the object it belongs to.
	zox_nvenc_info.destroy(second);
	zub_encoder_release(first);
}

TEST_F(ZoxNvencTest, BitrateChangeReconfiguresWithForcedIdrUnlessLookAheadRuns)
{
	// A bitrate change reaches a running session only when look-ahead is off. With look-ahead on,
	// update still returns true but must send nothing to NVENC.
	const struct {
		bool lookahead;
		int reconfigures;
	} cases[] = {{false, 1}, {true, 0}};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.lookahead);
		// Clears the counters, so each case counts only its own reconfigurations.
		nvenc_standin_reset();
		zub_data_set_bool(settings_, "lookahead", c.lookahead);
		ASSERT_NE(create(), nullptr);
		// The change from the default 2500 to 4000 is made after create(), so it can reach the
		// encoder only through update().
		zub_data_set_int(settings_, "bitrate", 4000);
		EXPECT_TRUE(zox_nvenc_info.update(data_, settings_));
		const nvenc_standin_record r = record();
		EXPECT_EQ(r.reconfigures, c.reconfigures);
		if (c.reconfigures) {
			EXPECT_EQ(r.forced_idr, 1);
			EXPECT_EQ(r.reconfigure.resetEncoder, 1u);
			EXPECT_EQ(r.reconfigure_config.rcParams.averageBitRate, 4000000u);
			EXPECT_EQ(r.reconfigure_config.rcParams.maxBitRate, 4000000u);
			// The buffer size keeps its value from creation, 2500 * 1000, while the average and
			// maximum rates move to 4000 * 1000.
			EXPECT_EQ(r.reconfigure_config.rcParams.vbvBufferSize, 2500000u);
		}
		zox_nvenc_info.destroy(data_);
		data_ = nullptr;
		zub_encoder_release(encoder_);
		encoder_ = nullptr;
	}
}

/* Frames of ffmpeg's testsrc2 through shared textures, read back by ffprobe and compared
 * with their source. */
TEST_F(ZoxNvencTest, FiveSecondsOfTestPicturesReadBackByFfprobe)
{
	constexpr uint32_t w = 1280, h = 720;
	// Bytes of one NV12 picture: 1280 * 720 * 3 / 2 = 1382400. It serves as read size and as the
	// step between pictures in the raw files.
	constexpr size_t frame = w * h * 3 / 2;
	char dir[] = "/tmp/tavi-zox-XXXXXX";
	ASSERT_NE(mkdtemp(dir), nullptr);
	const std::string src = std::string(dir) + "/src.yuv", out = std::string(dir) + "/out.h264";
	// 150 frames at 30 fps make the five seconds. The source is written to disk because it is read
	// twice, once to encode and once to compare.
	peer::Result r = peer::run({"ffmpeg", "-v", "error", "-nostdin", "-f", "lavfi", "-i",
				    "testsrc2=size=1280x720:rate=30", "-frames:v", "150", "-pix_fmt",
				    "nv12", "-f", "rawvideo", "-y", src});
	ASSERT_TRUE(r.ok()) << r.output;

	zub_data_release(settings_);
	settings_ = zub_data_create();
	nvenc_defaults(settings_);
	zub_data_set_int(settings_, "keyint_sec", 1);
	zub_data_set_int(settings_, "bitrate", 6000);
	VideoFormat format;
	format.format = VIDEO_FORMAT_NV12;
	format.width = w;
	format.height = h;
	// SetUp opened the small output, and encoder_on_video keeps whatever is open. It has to be
	// replaced by the 1280x720 one before create(), which takes the size from it.
	video_output_close(video_);
	video_ = nullptr;
	open_video(format);
	SharedTexture shared(w, h);
	ASSERT_NE(create(), nullptr);

	FILE *in = fopen(src.c_str(), "rb");
	ASSERT_NE(in, nullptr);
	std::vector<uint8_t> picture(frame), stream;
	std::vector<int64_t> received_pts;
	int keyframes = 0;
	// The frame number doubles as the timestamp, which later leads back to the source picture. A
	// short read ends the loop.
	for (int64_t pts = 0; fread(picture.data(), 1, frame, in) == frame; pts++) {
		// The encoder returned the texture with key 0 in the round before, so the next picture can
		// be written into the same texture.
		shared.fill(picture.data());
		encoder_packet packet = {};
		packet.tb_num = 1;
		packet.tb_den = 30;
		bool received = false;
		uint64_t next_key = 0;
		ASSERT_TRUE(zox_nvenc_info.encode_texture(data_, shared.handle(), pts, 0, &next_key,
							  &packet, &received));
		if (!received)
			continue;
		// The headers were split off the first packet, so they are put back in front once; a
		// decoder cannot start on the raw stream without them.
		if (stream.empty()) {
			uint8_t *header;
			size_t size;
			ASSERT_TRUE(zox_nvenc_info.get_extra_data(data_, &header, &size));
			stream.assign(header, header + size);
		}
		keyframes += packet.keyframe;
		received_pts.push_back(packet.pts);
		stream.insert(stream.end(), packet.data, packet.data + packet.size);
	}
	fclose(in);
	FILE *file = fopen(out.c_str(), "wb");
	ASSERT_NE(file, nullptr);
	fwrite(stream.data(), 1, stream.size(), file);
	fclose(file);

	r = peer::run({"ffprobe", "-v", "error", "-count_frames", "-show_entries",
		       "stream=codec_name,width,height,nb_read_frames", "-of", "csv=p=0", out});
	ASSERT_TRUE(r.ok()) << r.output;
	/* The packets still in the pipeline at the end are dropped with the encoder. */
	EXPECT_EQ(r.output, "h264,1280,720,140\n");
	// One keyframe per second puts them at pictures 0, 30, 60, 90 and 120, all within the 140 that
	// came out.
	EXPECT_EQ(keyframes, 5);

	/* A raw H.264 stream has no timestamps and lacks the pictures still in the pipeline
	 * at the end, so the decoder's pictures, which come out in presentation order, pair
	 * with the sources of the received timestamps in ascending order. */
	const std::string decoded = std::string(dir) + "/decoded.yuv";
	r = peer::run({"ffmpeg", "-v", "error", "-nostdin", "-i", out, "-f", "rawvideo",
		       "-pix_fmt", "nv12", "-y", decoded});
	ASSERT_TRUE(r.ok()) << r.output;
	std::sort(received_pts.begin(), received_pts.end());
	FILE *source = fopen(src.c_str(), "rb"), *pictures = fopen(decoded.c_str(), "rb");
	ASSERT_NE(source, nullptr);
	ASSERT_NE(pictures, nullptr);
	std::vector<uint8_t> expected(frame);
	size_t compared = 0;
	for (; fread(picture.data(), 1, frame, pictures) == frame; compared++) {
		// Stops before the index below could run past the timestamps if the decoder returned more
		// pictures than packets were received.
		ASSERT_LT(compared, received_pts.size());
		// The timestamp counts frames, so it gives the place in the file directly: pts 2 starts at
		// byte 2764800.
		fseek(source, (long)(received_pts[compared] * (int64_t)frame), SEEK_SET);
		ASSERT_EQ(fread(expected.data(), 1, frame, source), frame);
		double squared = 0;
		for (size_t i = 0; i < frame; i++) {
			const int d = (int)picture[i] - (int)expected[i];
			squared += d * d;
		}
		// The lower bound avoids dividing by zero for identical pictures, which then rate about
		// 148 dB.
		const double mse = std::max(squared / frame, 1e-10);
		// This is the peak signal-to-noise ratio over luma and chroma together. 35 dB allows a
		// mean squared error of about 20.6, so a picture paired with the wrong source or a damaged
		// plane stands out.
		EXPECT_GE(10.0 * log10(255.0 * 255.0 / mse), 35.0)
		    << "picture " << compared << ", pts " << received_pts[compared];
	}
	fclose(source);
	fclose(pictures);
	// Catches a decoder that returned fewer pictures than packets were received, which the loop
	// alone would let pass.
	EXPECT_EQ(compared, received_pts.size());
	unlink(decoded.c_str());
	unlink(src.c_str());
	unlink(out.c_str());
	rmdir(dir);
}

/* Initialisation runs once per process, so each case runs in a process of its own. */
TEST_F(ZoxNvencTest, InitialisationFailuresSetTheirErrorsOncePerProcess)
{
	// In this style the child starts the test program again and runs the test from the beginning,
	// SetUp included, up to its own statement. It therefore meets the process-wide initialisation
	// untouched.
	GTEST_FLAG_SET(death_test_style, "threadsafe");
	// The cases follow the initialisation step by step: a runtime that lacks the marker function,
	// a version of 176 where 177 is accepted, a failing version query, a missing create function
	// and a failing create call. Each line and error names the step that stopped.
	const struct {
		const char *name;
		const char *runtime;
		uint32_t version;
		const char *call;
		int status;
		const char *line, *error;
	} cases[] = {
	    {"other runtime", NVENC_DUMMY_RUNTIME, 177, nullptr, 0,
	     "[zox-nvenc] Could not load function: nvenc_standin_marker",
	     "Missing NvEncodeAPIGetMaxSupportedVersion, check your video card drivers are up "
	     "to date."},
	    {"version 176", NVENC_STANDIN_RUNTIME, 176, nullptr, 0,
	     "[zox-nvenc] Current driver version does not support this NVENC version, please "
	     "upgrade your driver",
	     "NVENC.OutdatedDriver"},
	    {"max version fails", NVENC_STANDIN_RUNTIME, 177, "NvEncodeAPIGetMaxSupportedVersion",
	     NV_ENC_ERR_UNSUPPORTED_DEVICE,
	     "[zox-nvenc] init_nvenc_internal: max_ver(&ver) failed: 2 "
	     "(NV_ENC_ERR_UNSUPPORTED_DEVICE)",
	     "NVENC.UnsupportedDevice"},
	    {"no create instance", NVENC_PARTIAL_RUNTIME, 177, nullptr, 0,
	     "[zox-nvenc] Could not load function: NvEncodeAPICreateInstance",
	     "Missing NvEncodeAPICreateInstance, check your video card drivers are up to date."},
	    {"create instance fails", NVENC_STANDIN_RUNTIME, 177, "NvEncodeAPICreateInstance", 3,
	     "[zox-nvenc] init_nvenc_internal: create(&nv) failed: 3 (Unknown Error)",
	     "NVENC Error: init_nvenc_internal: create(&nv) failed: 3 (Unknown Error)"},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.name);
		// Expectations made in the child would not reach the parent, so all results are gathered
		// in ok and returned as the exit code. The injected failure is reset before the second
		// create(), so a second null can come only from the stored result; the cleared log and the
		// zero session count confirm that nothing was tried again.
		EXPECT_EXIT(
		    {
			    setenv("TAVI_NVENC_RUNTIME", c.runtime, 1);
			    nvenc_standin_set_max_version(c.version);
			    if (c.call)
				    nvenc_standin_fail(c.call, c.status, 1);
			    bool ok = create() == nullptr && logged(c.line) &&
				      strcmp(zub_encoder_get_last_error(encoder_), c.error) == 0;
			    /* The second encoder gets the stored failure without a new attempt. */
			    zub_encoder_release(encoder_);
			    log.clear();
			    nvenc_standin_reset();
			    ok = ok && create() == nullptr && !logged(c.line) &&
				 record().sessions_opened == 0;
			    exit(ok ? 0 : 1);
		    },
		    ::testing::ExitedWithCode(0), "");
	}
}

TEST_F(ZoxNvencTest, RegisteredBeforeTheFfmpegEncoderWhichStaysInternal)
{
	// Restarting the core gives an empty type list, so the enumeration below sees just what this
	// call registers.
	zub_shutdown();
	ASSERT_TRUE(zub_startup("en-US", nullptr, names_));
	// Both probe answers are fixed to true, which takes the machine's adapter and runtime out of
	// this test; the system's own probe is tested separately.
	const struct ffmpeg_media_probe probe = {[](const char *) { return true; },
						 [] { return true; }};
	ffmpeg_media_register_types(&probe);
	std::vector<std::string> ids;
	const char *id;
	for (size_t i = 0; zub_enum_encoder_types(i, &id); i++)
		ids.push_back(id);
	const auto zox = std::find(ids.begin(), ids.end(), "zox_nvenc");
	ASSERT_NE(zox, ids.end());
	// The order matters as well as the presence: the direct encoder has to come immediately before
	// the FFmpeg one.
	EXPECT_EQ(zox + 1, std::find(ids.begin(), ids.end(), "ffmpeg_nvenc"));
	// Only the direct encoder takes textures. The FFmpeg one is marked internal instead, and both
	// accept bitrate changes while running.
	EXPECT_EQ(zub_get_encoder_caps("zox_nvenc"),
		  (uint32_t)(ZUB_ENCODER_CAP_PASS_TEXTURE | ZUB_ENCODER_CAP_DYN_BITRATE));
	EXPECT_EQ(zub_get_encoder_caps("ffmpeg_nvenc"),
		  (uint32_t)(ZUB_ENCODER_CAP_DYN_BITRATE | ZUB_ENCODER_CAP_INTERNAL));
	EXPECT_STREQ(zub_encoder_get_display_name("zox_nvenc"), "NVIDIA NVENC H.264 (new)");
}

/* On Windows 10 the system's check decides: an NVIDIA adapter in sysfs and a runtime that
 * loads offer both NVENC types; without either, neither. The runtime is loaded once per
 * process, so each case runs in a process of its own. */
TEST_F(ZoxNvencTest, SystemCheckOffersBothNvencTypesOnlyWithAnAdapterAndTheRuntime)
{
	GTEST_FLAG_SET(death_test_style, "threadsafe");
	// The three strings are PCI class, vendor and device. 0x030000 is a VGA display controller,
	// 0x10de NVIDIA and 0x8086 Intel, so the two devices pass the class test alike and differ in
	// vendor.
	const FakeSysfs::Device nvidia = {"0x030000", "0x10de", "0x1b80"};
	const FakeSysfs::Device intel = {"0x030000", "0x8086", "0x3e92"};
	const struct {
		const char *name;
		FakeSysfs::Device device;
		const char *runtime;
		bool offered;
	} cases[] = {
	    {"NVIDIA adapter and runtime", nvidia, NVENC_STANDIN_RUNTIME, true},
	    {"no NVIDIA adapter", intel, NVENC_STANDIN_RUNTIME, false},
	    {"no runtime", nvidia, "/nonexistent/nvEncodeAPI64.so", false},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.name);
		// exit() does not run the destructors of local objects. The inner block ends before it, so
		// the fake sysfs tree and the environment override are cleaned up in the child.
		EXPECT_EXIT(
		    {
			    bool ok = false;
			    {
				    FakeSysfs sysfs({c.device});
				    ScopedEnv root("TAVI_SYSFS_ROOT", sysfs.root());
				    ok = registers_nvenc(c.runtime, c.offered);
			    }
			    exit(ok ? 0 : 1);
		    },
		    ::testing::ExitedWithCode(0), "");
	}
}

/* The module's lock is made at load and destroyed at unload, twice in one process. */
TEST_F(ZoxNvencTest, ModuleLoadsAndUnloadsTwice)
{
	setenv("TAVI_SYSFS_ROOT", "/nonexistent-sysfs", 1);
	for (int round = 0; round < 2; round++) {
		SCOPED_TRACE(round);
		// Shutting down unloads the module of the round before, so the second round goes through
		// making the lock again.
		zub_shutdown();
		ASSERT_TRUE(zub_startup("en-US", nullptr, names_));
		zub_module_t *module = nullptr;
		ASSERT_EQ(zub_open_module(&module, FFMPEG_MEDIA_MODULE, FFMPEG_MEDIA_DATA), 0);
		ASSERT_TRUE(zub_init_module(module));
		EXPECT_STREQ(zub_get_encoder_codec("zox_nvenc"), "h264");

		/* A failed session reroutes to "ffmpeg_nvenc", whose failed open keeps the
		 * direct encoder's last error. */
		zub->video.using_nv12_tex = true;
		nvenc_standin_fail("nvEncOpenEncodeSessionEx", NV_ENC_ERR_OUT_OF_MEMORY, 0);
		zub_encoder_t *encoder =
		    zub_video_encoder_create("zox_nvenc", "direct", settings_, nullptr);
		ASSERT_NE(encoder, nullptr);
		zub_encoder_set_video(encoder, video_);
		EXPECT_FALSE(encoder_prepare_instance(encoder));
		// With the module loaded, the message comes from its locale data, so the expected text is
		// looked up the same way and not written as a key.
		EXPECT_STREQ(zub_encoder_get_last_error(encoder),
			     zub_module_get_locale_text(module, "NVENC.TooManySessions"));
		// Released before the next round shuts the core down; this encoder is not in encoder_, so
		// TearDown would not do it.
		zub_encoder_release(encoder);
		// Removes the lasting session failure so that it does not reach beyond this round.
		nvenc_standin_reset();
	}
	unsetenv("TAVI_SYSFS_ROOT");
}

} // namespace
