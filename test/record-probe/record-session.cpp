/* The recording session: core start-up with modules, raw pipelines, encoders and output. */
#include "record-session.h"
#include "zub-encoder-internal.h"
#include "zub-module.h"
#include "callback/calldata.h"
#include "callback/signal.h"
#include "graphics/effect.h"
#include "graphics/graphics.h"
#include "graphics/vec4.h"
#include "util/platform.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <climits>
#include <unistd.h>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <thread>
#include <vector>

#include "time-scale.h"

namespace
{

const char kFailingId[] = "probe_failing_h264";

/* The x264 record's own encode and the call that fails, for the failing type. */
bool (*x264_encode)(void *, struct encoder_frame *, struct encoder_packet *, bool *) = nullptr;
// Atomic because encode calls may come from another thread than the one that resets the count in
// open_media().
std::atomic<int> encode_calls{0};
int fail_at = 0;

bool failing_encode(void *data, struct encoder_frame *frame, struct encoder_packet *packet,
		    bool *received)
{
	// The count rises before the comparison, so the first call is number 1 and a fail_at of 0
	// never matches. Only the one matching call is refused here; a later one would go on to x264.
	if (++encode_calls == fail_at)
		return false;
	return x264_encode(data, frame, packet, received);
}

/* Registers "probe_failing_h264": the x264 type whose fail_at-th encode fails. */
bool register_failing_type(zub_encoder_t *x264)
{
	// Static, so the record stays valid after this function returns. The lookup by id keeps a
	// second session from registering the type again while it is still known.
	static struct zub_encoder_info info;
	if (!zub_get_encoder_codec(kFailingId)) {
		info = x264->info;
		info.id = kFailingId;
		// Saved before the field is replaced; in the other order failing_encode would call itself
		// without end.
		x264_encode = info.encode;
		info.encode = failing_encode;
		zub_register_encoder(&info);
	}
	return zub_get_encoder_codec(kFailingId) != nullptr;
}

// Polls every 2 ms. The condition is tested before the deadline, so one that already holds
// succeeds even with a timeout of 0. The steady clock keeps the wait unaffected by changes to the
// system time.
bool wait_for(const std::function<bool()> &done, int timeout_ms)
{
	const auto end =
	    std::chrono::steady_clock::now() + scaled(std::chrono::milliseconds(timeout_ms));
	while (!done()) {
		if (std::chrono::steady_clock::now() > end)
			return false;
		std::this_thread::sleep_for(std::chrono::milliseconds(2));
	}
	return true;
}

/* Opens and loads the module at info when its file name (without extension) is one of
 * the names in param (a std::vector<std::string>).  A module that opens but fails to
 * initialise stays in the core's list until shutdown (zub_load_all_modules frees it at
 * once; the public interface offers no way to). */
void load_named_module(void *param, const struct zub_module_location *info)
{
	const auto *names = static_cast<const std::vector<std::string> *>(param);
	// Reduces the path to the bare name: "/a/b/foo.so" becomes "foo". Without a slash the whole
	// path is used, and without a dot rfind gives npos, so substr keeps the full name.
	const char *slash = strrchr(info->bin_path, '/');
	std::string name = slash ? slash + 1 : info->bin_path;
	name = name.substr(0, name.rfind('.'));
	if (std::find(names->begin(), names->end(), name) == names->end())
		return;
	zub_module_t *module = nullptr;
	if (zub_open_module(&module, info->bin_path, info->data_path) == 0)
		zub_init_module(module);
}

} // namespace

std::string run_tree_root()
{
	char exe[PATH_MAX];
	// readlink writes no terminating zero, so the string below is built from the returned length.
	const ssize_t len = readlink("/proc/self/exe", exe, sizeof(exe) - 1);
	if (len <= 0)
		return "../..";
	std::string path(exe, (size_t)len);
	// Drops the file name and two directories: "/run/bin/64bit/probe" becomes "/run". The fallback
	// above expects the same layout, with the working directory two levels below the root.
	for (int i = 0; i < 3; i++)
		path = path.substr(0, path.find_last_of('/'));
	return path;
}

// Writes one I420 picture that depends only on index and size. Rows are stepped by linesize, not
// width, as a plane may have padding after each row.
void fill_test_picture(int index, uint32_t width, uint32_t height, uint8_t *const planes[3],
		       const uint32_t linesize[3])
{
	// The bar moves 8 pixels per picture and wraps: at a width of 1280, picture 159 has it at 1272
	// and picture 160 at 0. The second bound in the loop that draws it cuts it off at the right
	// edge.
	const uint32_t bar = (uint32_t)(index * 8) % width;
	for (uint32_t y = 0; y < height; y++) {
		uint8_t *row = planes[0] + (size_t)y * linesize[0];
		for (uint32_t x = 0; x < width; x++)
			row[x] = (uint8_t)(x + y + index * 2);
		for (uint32_t x = bar; x < bar + 16 && x < width; x++)
			row[x] = 235;
	}
	for (uint32_t y = 0; y < height / 2; y++) {
		uint8_t *u = planes[1] + (size_t)y * linesize[1];
		uint8_t *v = planes[2] + (size_t)y * linesize[2];
		for (uint32_t x = 0; x < width / 2; x++) {
			// The mask keeps the moving part within 0 to 127, so u stays in 64 to 191 and v in 65
			// to 192.
			u[x] = (uint8_t)(64 + ((x + index) & 127));
			v[x] = (uint8_t)(192 - ((y + index) & 127));
		}
	}
}

// Takes things down from user to used: the output before the encoders it draws on, and the
// encoders before the raw outputs that feed them. The draw callback goes before the grain, or a
// late call could use or recreate the texture, and the grain goes while the core still has its
// graphics context.
RecordSession::~RecordSession()
{
	release_output();
	zub_encoder_release(video_encoder_);
	zub_encoder_release(audio_encoder_);
	if (drawing_)
		zub_remove_main_render_callback(draw_picture, this);
	if (grain_) {
		zub_enter_graphics();
		gs_texture_destroy(grain_);
		zub_leave_graphics();
	}
	if (core_started_)
		zub_shutdown();
	if (!core_data_.empty())
		zub_remove_data_path(core_data_.c_str());
	video_output_close(video_);
	audio_output_close(audio_);
	if (names_)
		profiler_name_store_free(names_);
}

// Returns false only when the core itself does not start; modules that fail to load are not
// reported here and show up later, when an encoder or output cannot be created. An empty modules
// list loads everything found.
bool RecordSession::start(const char *locale, const std::string &root, const char *module_config,
			  const std::vector<std::string> &modules)
{
	/* The media threads keep names from this store until they are closed, after the
	 * core is gone. */
	names_ = profiler_name_store_create();
	/* The OpenGL backend renders headless without a display to connect to. */
	unsetenv("DISPLAY");
	core_data_ = root + "/data/libzub/";
	zub_add_data_path(core_data_.c_str());
	core_started_ = zub_startup(locale, module_config, names_);
	if (!core_started_)
		return false;
	zub_add_module_path((root + "/zub-plugins/64bit").c_str(),
			    (root + "/data/zub-plugins/%module%").c_str());
	if (modules.empty())
		zub_load_all_modules();
	else
		zub_find_modules(load_named_module,
				 const_cast<std::vector<std::string> *>(&modules));
	return true;
}

/* A fixed grain under the picture: coding it anew costs far more than predicting it, so
 * the encoder keeps its keyframes on their interval. */
gs_texture_t *make_grain(uint32_t width, uint32_t height)
{
	std::vector<uint8_t> pixels((size_t)width * height * 4);
	// A fixed seed gives the same grain in every run.
	uint32_t seed = 12345;
	for (size_t i = 0; i < pixels.size(); i += 4) {
		seed = seed * 1103515245u + 12345u;
		// Takes the top byte, because the low bits of a generator that wraps at 32 bits repeat
		// after short periods.
		const uint8_t v = (uint8_t)(seed >> 24);
		// The offsets cannot overflow a byte: with v up to 255 the channels end at 167, 175 and
		// 247.
		pixels[i] = (uint8_t)(v / 2 + 40);
		pixels[i + 1] = (uint8_t)(v / 3 + 90);
		pixels[i + 2] = (uint8_t)(v / 2 + 120);
		pixels[i + 3] = 255;
	}
	const uint8_t *planes[] = {pixels.data()};
	return gs_texture_create(width, height, GS_RGBA, 1, planes, 0);
}

// The core calls this for each picture it renders. The counter goes up before the drawing, so
// push_frames(), which waits on it, can return while the last picture is still being drawn.
void RecordSession::draw_picture(void *param, uint32_t cx, uint32_t cy)
{
	RecordSession *session = static_cast<RecordSession *>(param);
	const int index = session->drawn_++;
	// Made on the first call because textures need the graphics context, which is current here. It
	// has a quarter of the size each way, 320x180 for 1280x720, and the sprite call below
	// stretches it.
	if (!session->grain_)
		session->grain_ = make_grain(cx / 4, cy / 4);

	gs_effect_t *draw = zub_get_base_effect(ZUB_EFFECT_DEFAULT);
	gs_effect_set_texture(gs_effect_get_param_by_name(draw, "image"), session->grain_);
	while (gs_effect_loop(draw, "Draw"))
		gs_draw_sprite(session->grain_, 0, cx, cy);

	gs_effect_t *solid = zub_get_base_effect(ZUB_EFFECT_SOLID);
	struct vec4 bar;
	vec4_set(&bar, 1.0f, 1.0f, 1.0f, 1.0f);
	gs_effect_set_vec4(gs_effect_get_param_by_name(solid, "color"), &bar);
	// The push and pop keep the bar's shift out of whatever the core draws next.
	gs_matrix_push();
	gs_matrix_translate3f((float)((uint32_t)(index * 8) % cx), 0.0f, 0.0f);
	while (gs_effect_loop(solid, "Solid"))
		gs_draw_sprite(nullptr, 0, cx / 40, cy);
	gs_matrix_pop();
}

// Sets the core to the same format, colour space and range that open_media() gives the raw video
// output. Base and output size are equal, so the picture is not rescaled.
bool RecordSession::reset_core_media()
{
	struct zub_video_info ovi = {};
	ovi.graphics_module = "gfx-opengl.dll";
	ovi.fps_num = config_.fps;
	ovi.fps_den = 1;
	ovi.base_width = config_.width;
	ovi.base_height = config_.height;
	ovi.output_width = config_.width;
	ovi.output_height = config_.height;
	ovi.output_format = VIDEO_FORMAT_I420;
	ovi.gpu_conversion = true;
	ovi.colorspace = VIDEO_CS_709;
	ovi.range = VIDEO_RANGE_PARTIAL;
	ovi.scale_type = ZUB_SCALE_BICUBIC;
	if (zub_reset_video(&ovi) != ZUB_VIDEO_SUCCESS)
		return false;

	struct zub_audio_info oai = {};
	oai.samples_per_sec = 48000;
	oai.speakers = SPEAKERS_STEREO;
	if (!zub_reset_audio(&oai))
		return false;

	zub_add_main_render_callback(draw_picture, this);
	// Tells the destructor that there is a callback to remove; it stays unset when either reset
	// fails.
	drawing_ = true;
	return true;
}

// Fills one block with a 440 Hz tone at a quarter of full scale, equal in both channels. The 48000
// here has to match the rate set in open_media().
bool RecordSession::sine_input(void *param, uint64_t, uint64_t, uint64_t *, uint32_t,
			       struct audio_mix_data *mixes)
{
	RecordSession *session = static_cast<RecordSession *>(param);
	for (uint32_t i = 0; i < AUDIO_OUTPUT_FRAMES; i++) {
		// Counts on from the previous block. A period is about 109 samples, so starting each block
		// at zero would break the wave at the block edges.
		const double t = (double)(session->sine_frames_ + i) / 48000.0;
		const float sample = (float)(0.25 * sin(2.0 * M_PI * 440.0 * t));
		for (int ch = 0; ch < 2; ch++)
			mixes[0].data[ch][i] = sample;
	}
	session->sine_frames_ += AUDIO_OUTPUT_FRAMES;
	return true;
}

void RecordSession::on_stop(void *param, calldata_t *data)
{
	static_cast<RecordSession *>(param)->stop_code_ = (int)calldata_int(data, "code");
}

// Opens one of two picture sources, then the sine and both encoders. On failure it leaves what is
// already open in the members for the destructor to close. With core_video set, video_ stays null,
// and push_frames() chooses its way of working by that.
bool RecordSession::open_media(const RecordConfig &config)
{
	config_ = config;

	if (config.core_video) {
		if (!reset_core_media())
			return false;
	} else {
		struct video_output_info vi = {};
		vi.name = "record video";
		vi.format = VIDEO_FORMAT_I420;
		vi.fps_num = config.fps;
		vi.fps_den = 1;
		vi.width = config.width;
		vi.height = config.height;
		vi.cache_size = 4;
		vi.colorspace = VIDEO_CS_709;
		vi.range = VIDEO_RANGE_PARTIAL;
		if (video_output_open(&video_, &vi) != VIDEO_OUTPUT_SUCCESS)
			return false;
	}

	struct audio_output_info ai = {};
	ai.name = "record audio";
	ai.samples_per_sec = 48000;
	ai.format = AUDIO_FORMAT_FLOAT_PLANAR;
	ai.speakers = SPEAKERS_STEREO;
	ai.input_callback = sine_input;
	ai.input_param = this;
	if (audio_output_open(&audio_, &ai) != AUDIO_OUTPUT_SUCCESS)
		return false;

	zub_data_t *vs = zub_data_create();
	zub_data_set_int(vs, "bitrate", config.video_kbps);
	zub_data_set_string(vs, "rate_control", "CBR");
	zub_data_set_int(vs, "keyint_sec", config.keyint_sec);
	zub_data_set_string(vs, "preset", config.preset);
	video_encoder_ =
	    zub_video_encoder_create(config.video_encoder_id, "record x264", vs, nullptr);
	// The failing type is a copy of a living encoder's record, so a normal encoder is created
	// first and then swapped for one of the new type with the same settings. The limit and the
	// count are set beforehand, so that counting starts at this encoder's first call.
	if (video_encoder_ && config.fail_at_frame > 0) {
		fail_at = config.fail_at_frame;
		encode_calls = 0;
		const bool registered = register_failing_type(video_encoder_);
		zub_encoder_release(video_encoder_);
		video_encoder_ =
		    registered ? zub_video_encoder_create(kFailingId, "record x264", vs, nullptr)
			       : nullptr;
	}
	zub_data_release(vs);

	zub_data_t *as = zub_data_create();
	zub_data_set_int(as, "bitrate", config.audio_kbps);
	audio_encoder_ =
	    zub_audio_encoder_create(config.audio_encoder_id, "record aac", as, 0, nullptr);
	zub_data_release(as);
	// Tested only after both settings objects are released, so this early return leaks neither.
	if (!video_encoder_ || !audio_encoder_)
		return false;

	zub_encoder_set_video(video_encoder_, video());
	zub_encoder_set_audio(audio_encoder_, audio_);
	return true;
}

// Call after open_media(), which creates the encoders attached here. The session keeps ownership
// of the returned output; release_output() gives it up.
zub_output_t *RecordSession::create_output(const char *id, const char *name, zub_data_t *settings)
{
	output_ = zub_output_create(id, name, settings, nullptr);
	// 1 stands for "no stop code yet", which wait_inactive() tests for. It is set before the
	// handler is connected, so it cannot overwrite a code that has arrived.
	stop_code_ = 1;
	zub_output_set_video_encoder(output_, video_encoder_);
	zub_output_set_audio_encoder(output_, audio_encoder_, 0);
	signal_handler_connect(zub_output_get_signal_handler(output_), "stop", on_stop, this);
	return output_;
}

bool RecordSession::push_frames(int count)
{
	if (!video_) {
		/* The core renders on its own; wait for it to draw count more pictures.  The
		 * bound only tells a core that stopped drawing: a loaded machine (or a
		 * sanitizer build) draws far slower than real time. */
		const int target = drawn_.load() + count;
		return wait_for([&] { return drawn_.load() >= target; }, 20000 + count * 200);
	}

	const uint64_t interval = 1000000000ULL / config_.fps;
	// Set once, at the first picture, so that later calls continue the same timeline.
	if (!clock_start_)
		clock_start_ = os_gettime_ns();

	for (int i = 0; i < count; i++, frame_index_++) {
		// Worked out from the picture's index instead of the last wake-up, so late sleeps do not
		// add up. At 30 fps the step is 33333333 ns.
		const uint64_t ts = clock_start_ + (uint64_t)frame_index_ * interval;
		os_sleepto_ns(ts);

		// Read before the picture is handed over; read afterwards, it could already include this
		// picture, and the wait below would miss it. Waiting for each delivery keeps at most one
		// picture in flight.
		const uint32_t delivered = video_output_get_total_frames(video_);
		struct video_frame frame;
		if (!video_output_lock_frame(video_, &frame, 1, ts))
			return false;
		const uint32_t linesize[3] = {frame.linesize[0], frame.linesize[1],
					      frame.linesize[2]};
		fill_test_picture(frame_index_, config_.width, config_.height, frame.data,
				  linesize);
		video_output_unlock_frame(video_);
		if (!wait_for([&] { return video_output_get_total_frames(video_) != delivered; },
			      5000))
			return false;
	}
	return true;
}

// May be called more than once, as the destructor calls it too. The handler is disconnected first
// because on_stop writes into this session.
void RecordSession::release_output()
{
	if (!output_)
		return;
	signal_handler_disconnect(zub_output_get_signal_handler(output_), "stop", on_stop, this);
	zub_output_release(output_);
	output_ = nullptr;
}

bool RecordSession::stop_and_wait(int timeout_ms)
{
	zub_output_stop(output_);
	return wait_inactive(timeout_ms);
}

// True means only that the output went inactive. If no code follows in time the result is still
// true and the stop code remains 1.
bool RecordSession::wait_inactive(int timeout_ms)
{
	const auto start = std::chrono::steady_clock::now();
	if (!wait_for([&] { return !zub_output_active(output_); }, timeout_ms))
		return false;
	/* The output goes inactive on its end-of-capture thread while the thread that ended it
	 * is about to send "stop": the code comes a moment later (not at all after a refused
	 * start, hence the short bound). */
	const int spent = (int)std::chrono::duration_cast<std::chrono::milliseconds>(
			      std::chrono::steady_clock::now() - start)
			      .count();
	// Waits for what is left of the caller's time, at most 5 s: of 10000 ms, 7000 spent leaves
	// 3000, while 1000 spent gives 5000. The first wait runs on a scaled timeout and can outlast
	// timeout_ms, hence the lower bound of 0.
	wait_for([&] { return stop_code_.load() != 1; },
		 std::max(0, std::min(5000, timeout_ms - spent)));
	return true;
}
