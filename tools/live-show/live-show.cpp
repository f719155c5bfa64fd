// The live show, the main job until the main program exists: the core, driven only through
// its public interface, composes one scene (a colour background, a picture from data/tavi,
// a line of text, and a 1 kHz tone played from a looped audio file by the media source) at
// 1280x720 (or --size) 30 fps and 48 kHz stereo, encodes it with x264 (veryfast, CBR 2500 kb/s, a
// keyframe every second) and AAC (160 kb/s), streams it with "rtmp_output" through an
// "rtmp_custom" service and records the same encoded media with "flv_output".
//
// When the ingest drops the connection the stream reconnects (every 2 s, up to 20 times)
// while the recording goes on; a line says when the connection was lost and when it is back.
//
// Without --url a local ingest (nginx with its RTMP module, one foreground process on a
// free 127.0.0.1 port, its files in a fresh folder under the run tree) takes the stream
// and records it; the folder is removed at the end because its file names hold the key.
// Once a second one status line is printed; at the end ffprobe reads the ingest's
// recording and the FLV file.  SIGINT and SIGTERM end the show early: the stream is
// stopped first, then the recording, so that the FLV file is finished.  The stream key
// never appears in any output of the program.
//
// Usage: tavi-live-show [--seconds N] [--url rtmp://HOST[:PORT]/APP] [--key KEY]
//                       [--record OUT.flv] [--size WxH] [--clip FILE]
//   --seconds  length of the show (default 20)
//   --size     the picture's size (default 1280x720); the scene keeps its places
//   --clip     a video file played looped by the media source in place of the picture
//   --url      stream there instead of to a local ingest
//   --key      the stream key (default: a generated one)
//   --record   the recording (default: <run tree>/live-show/live-show.flv)
// Exits 0 when the stream ended cleanly, 1 when it failed, 2 on a usage error.
#include "live-show-report.h"
#include "nginx-rtmp.h"
#include "record-session.h"

#include "zub.h"
#include "zub-display.h"
#include "zub-output.h"
#include "zub-scene.h"
#include "zub-service.h"
#include "zub-source-object.h"
#include "zub-video.h"
#include "callback/calldata.h"
#include "callback/signal.h"
#include "graphics/vec2.h"
#include "util/platform.h"
#include "util/redact.h"

#include <signal.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <thread>

namespace
{

constexpr uint32_t kFps = 30;

volatile sig_atomic_t stop_requested = 0;

void on_signal(int)
{
	stop_requested = 1;
}

struct Options {
	int seconds = 20;
	std::string url;
	std::string key;
	std::string record;
	uint32_t width = 1280;
	uint32_t height = 720;
	std::string clip;
};

bool parse_options(int argc, char **argv, Options &options)
{
	for (int i = 1; i < argc; i++) {
		const std::string arg = argv[i];
		if (i + 1 >= argc)
			return false;
		const char *value = argv[++i];
		if (arg == "--seconds") {
			char *end = nullptr;
			const long seconds = strtol(value, &end, 10);
			if (*end || seconds < 1 || seconds > 24 * 3600)
				return false;
			options.seconds = (int)seconds;
		} else if (arg == "--url") {
			options.url = value;
		} else if (arg == "--key") {
			options.key = value;
		} else if (arg == "--record") {
			options.record = value;
		} else if (arg == "--size") {
			unsigned w = 0, h = 0;
			char extra = 0;
			if (sscanf(value, "%ux%u%c", &w, &h, &extra) != 2 || w < 16 || h < 16 ||
			    w > 8192 || h > 8192 || w % 2 || h % 2)
				return false;
			options.width = w;
			options.height = h;
		} else if (arg == "--clip") {
			options.clip = value;
		} else {
			return false;
		}
	}
	return true;
}

std::string generate_key()
{
	std::random_device random;
	std::string key = "show-";
	static const char hex[] = "0123456789abcdef";
	for (int i = 0; i < 20; i++)
		key += hex[random() % 16];
	return key;
}

/* Says when the stream lost its connection and when it got it back. */
void on_reconnect(void *, calldata_t *data)
{
	const int seconds = (int)calldata_int(data, "timeout_sec");
	printf("live-show: the ingest connection was lost, reconnecting in %d s\n", seconds);
	fflush(stdout);
}

void on_reconnect_success(void *, calldata_t *)
{
	printf("live-show: reconnected\n");
	fflush(stdout);
}

/* The stop code of an output's last "stop" signal; 1 until one came.  An output that is
 * still connecting is not yet active, so the signal, not the active state, tells that it
 * ended. */
struct StopCode {
	std::atomic<int> code{1};
	std::atomic<bool> stopped{false};
	static void on_stop(void *param, calldata_t *data)
	{
		StopCode *self = static_cast<StopCode *>(param);
		self->code = (int)calldata_int(data, "code");
		self->stopped = true;
	}
};

/* When the stream began carrying media: its "start" signal comes once it is connected and
 * its encoders take the next picture the core hands out, which becomes the first packet
 * sent.  The show's length is counted from there, so it streams the time it is asked for
 * however long the connection took. */
struct MediaStart {
	std::atomic<bool> started{false};
	std::chrono::steady_clock::time_point at;
	static void on_start(void *param, calldata_t *)
	{
		MediaStart *self = static_cast<MediaStart *>(param);
		self->at = std::chrono::steady_clock::now();
		self->started.store(true, std::memory_order_release);
	}
};

bool reset_media(uint32_t width, uint32_t height)
{
	struct zub_video_info ovi = {};
	ovi.graphics_module = "gfx-opengl.dll";
	ovi.fps_num = kFps;
	ovi.fps_den = 1;
	ovi.base_width = width;
	ovi.base_height = height;
	ovi.output_width = width;
	ovi.output_height = height;
	ovi.output_format = VIDEO_FORMAT_NV12;
	ovi.gpu_conversion = true;
	ovi.colorspace = VIDEO_CS_709;
	ovi.range = VIDEO_RANGE_PARTIAL;
	ovi.scale_type = ZUB_SCALE_BICUBIC;
	if (zub_reset_video(&ovi) != ZUB_VIDEO_SUCCESS)
		return false;

	struct zub_audio_info oai = {};
	oai.samples_per_sec = 48000;
	oai.speakers = SPEAKERS_STEREO;
	return zub_reset_audio(&oai);
}

/* Makes a source from settings and adds it to scene at (x, y); the scene keeps the item. */
bool add_source(zub_scene_t *scene, const char *id, const char *name, zub_data_t *settings, float x,
		float y)
{
	/* The core keeps a source of an unknown type as a placeholder that draws and sounds
	 * nothing; the show would then run without part of itself. */
	if (!zub_source_get_display_name(id)) {
		fprintf(stderr, "live-show: no module provides the source type \"%s\"\n", id);
		zub_data_release(settings);
		return false;
	}
	zub_source_t *source = zub_source_create(id, name, settings, nullptr);
	zub_data_release(settings);
	if (!source)
		return false;
	zub_sceneitem_t *item = zub_scene_add(scene, source);
	zub_source_release(source);
	if (!item)
		return false;
	struct vec2 pos;
	vec2_set(&pos, x, y);
	zub_sceneitem_set_pos(item, &pos);
	return true;
}

/* The show's scene: a colour background, the picture centred, a line of text below, and
 * the tone (a sound only: it takes no room in the picture). */
zub_scene_t *build_scene(const std::string &root, const Options &options)
{
	zub_scene_t *scene = zub_scene_create("Live show");
	if (!scene)
		return nullptr;

	zub_data_t *color = zub_data_create();
	zub_data_set_int(color, "color", 0xFF5A3A1E);
	zub_data_set_int(color, "width", options.width);
	zub_data_set_int(color, "height", options.height);

	/* The picture, or a clip in its place. */
	const bool clip = !options.clip.empty();
	zub_data_t *image = zub_data_create();
	if (clip) {
		zub_data_set_bool(image, "is_local_file", true);
		zub_data_set_string(image, "local_file", options.clip.c_str());
		zub_data_set_bool(image, "looping", true);
	} else {
		const std::string picture = root + "/data/tavi/live-show-picture.png";
		zub_data_set_string(image, "file", picture.c_str());
	}

	zub_data_t *text = zub_data_create();
	zub_data_t *font = zub_data_create();
	zub_data_set_string(font, "face", "DejaVu Sans");
	zub_data_set_string(font, "style", "Book");
	zub_data_set_int(font, "size", 48);
	zub_data_set_obj(text, "font", font);
	zub_data_release(font);
	zub_data_set_string(text, "text", "Tavicast live show");

	/* One second of a 1 kHz sine (a whole number of periods, losslessly stored), so the
	 * loop has no seam. */
	zub_data_t *tone = zub_data_create();
	const std::string tone_file = root + "/data/tavi/live-show-tone.flac";
	zub_data_set_bool(tone, "is_local_file", true);
	zub_data_set_string(tone, "local_file", tone_file.c_str());
	zub_data_set_bool(tone, "looping", true);

	const bool built = add_source(scene, "color_source_v3", "Background", color, 0.0f, 0.0f) &&
			   add_source(scene, clip ? "ffmpeg_source" : "image_source", "Picture",
				      image, 320.0f, 120.0f) &&
			   add_source(scene, "text_ft2_source", "Title", text, 320.0f, 560.0f) &&
			   add_source(scene, "ffmpeg_source", "Tone", tone, 0.0f, 0.0f);
	if (!built) {
		zub_scene_release(scene);
		return nullptr;
	}
	return scene;
}

zub_encoder_t *create_video_encoder()
{
	zub_data_t *settings = zub_data_create();
	zub_data_set_int(settings, "bitrate", 2500);
	zub_data_set_string(settings, "rate_control", "CBR");
	zub_data_set_int(settings, "keyint_sec", 1);
	zub_data_set_string(settings, "preset", "veryfast");
	zub_encoder_t *encoder =
	    zub_video_encoder_create("zub_x264", "Live show video", settings, nullptr);
	zub_data_release(settings);
	if (encoder)
		zub_encoder_set_video(encoder, zub_get_video());
	return encoder;
}

zub_encoder_t *create_audio_encoder()
{
	zub_data_t *settings = zub_data_create();
	zub_data_set_int(settings, "bitrate", 160);
	zub_encoder_t *encoder =
	    zub_audio_encoder_create("ffmpeg_aac", "Live show audio", settings, 0, nullptr);
	zub_data_release(settings);
	if (encoder)
		zub_encoder_set_audio(encoder, zub_get_audio());
	return encoder;
}

/* The outputs of the show and everything they use; released before the core goes. */
class Show
{
      public:
	~Show()
	{
		for (Out *out : {&stream_, &record_}) {
			if (!out->output)
				continue;
			if (zub_output_active(out->output))
				zub_output_force_stop(out->output);
			signal_handler_t *signals = zub_output_get_signal_handler(out->output);
			signal_handler_disconnect(signals, "stop", StopCode::on_stop, &out->stop);
			signal_handler_disconnect(signals, "start", MediaStart::on_start,
						  &media_start_);
			signal_handler_disconnect(signals, "reconnect", on_reconnect, nullptr);
			signal_handler_disconnect(signals, "reconnect_success",
						  on_reconnect_success, nullptr);
			zub_output_release(out->output);
		}
		zub_service_release(service_);
		zub_encoder_release(video_);
		zub_encoder_release(audio_);
		zub_set_output_source(0, nullptr);
		zub_scene_release(scene_);
	}

	bool build(const std::string &root, const Options &options)
	{
		scene_ = build_scene(root, options);
		if (!scene_) {
			fprintf(stderr, "live-show: the scene could not be built\n");
			return false;
		}
		zub_set_output_source(0, zub_scene_get_source(scene_));

		video_ = create_video_encoder();
		audio_ = create_audio_encoder();
		if (!video_ || !audio_) {
			fprintf(stderr, "live-show: the encoders could not be made\n");
			return false;
		}

		zub_data_t *service = zub_data_create();
		zub_data_set_string(service, "server", options.url.c_str());
		zub_data_set_string(service, "key", options.key.c_str());
		service_ = zub_service_create("rtmp_custom", "Live show ingest", service, nullptr);
		zub_data_release(service);

		zub_data_t *record = zub_data_create();
		zub_data_set_string(record, "path", options.record.c_str());
		const bool made = service_ &&
				  make(stream_, "rtmp_output", "Live show stream", nullptr) &&
				  make(record_, "flv_output", "Live show recording", record);
		zub_data_release(record);
		if (!made) {
			fprintf(stderr, "live-show: the outputs could not be made\n");
			return false;
		}
		zub_output_set_service(stream_.output, service_);
		signal_handler_t *signals = zub_output_get_signal_handler(stream_.output);
		signal_handler_connect(signals, "reconnect", on_reconnect, nullptr);
		signal_handler_connect(signals, "reconnect_success", on_reconnect_success, nullptr);
		signal_handler_connect(signals, "start", MediaStart::on_start, &media_start_);
		return true;
	}

	/* Waits (bounded) until the graphics thread has drawn the scene a few times, so what its
	 * first pictures wait for (loading the sources, compiling the renderer's shaders) is
	 * over before the outputs start and costs the show no lagged frame. */
	void warm_up() const
	{
		const uint32_t first = zub_get_total_frames();
		const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
		while (zub_get_total_frames() - first < kWarmUpFrames &&
		       std::chrono::steady_clock::now() < end)
			std::this_thread::sleep_for(std::chrono::milliseconds(10));
	}

	/* Starts the stream, then the recording; false (with the reason) when one fails. */
	bool start()
	{
		lagged_before_ = zub_get_lagged_frames();
		if (!zub_output_start(stream_.output)) {
			fprintf(stderr, "live-show: the stream did not start: %s\n",
				last_error(stream_.output));
			return false;
		}
		if (!zub_output_start(record_.output)) {
			fprintf(stderr, "live-show: the recording did not start: %s\n",
				last_error(record_.output));
			return false;
		}
		return true;
	}

	/* Stops the stream, then the recording, each waited for (bounded). */
	void stop()
	{
		for (Out *out : {&stream_, &record_}) {
			zub_output_stop(out->output);
			if (!wait_stopped(out->stop, 15000)) {
				fprintf(stderr, "live-show: %s did not stop in time\n",
					zub_output_get_name(out->output));
				zub_output_force_stop(out->output);
			}
		}
	}

	bool running() const { return !stream_.stop.stopped && !record_.stop.stopped; }

	/* True once the stream carries media; `at` then says since when. */
	bool media_started(std::chrono::steady_clock::time_point *at) const
	{
		if (!media_start_.started.load(std::memory_order_acquire))
			return false;
		*at = media_start_.at;
		return true;
	}

	void print_status(int elapsed, double kbps) const
	{
		printf("live-show: %3d s  %6.0f kb/s  frames sent %d  dropped %d  lagged %u\n",
		       elapsed, kbps, zub_output_get_total_frames(stream_.output),
		       zub_output_get_frames_dropped(stream_.output), lagged());
		fflush(stdout);
	}

	/* The totals of the whole show, printed once at its end (read by bench/live720). */
	void print_totals() const
	{
		printf("live-show: totals: frames sent %d, dropped %d, lagged %u, recorded %d\n",
		       zub_output_get_total_frames(stream_.output),
		       zub_output_get_frames_dropped(stream_.output), lagged(),
		       zub_output_get_total_frames(record_.output));
		fflush(stdout);
	}

	uint64_t stream_bytes() const { return zub_output_get_total_bytes(stream_.output); }
	int stream_code() const { return stream_.stop.code; }
	int record_code() const { return record_.stop.code; }

      private:
	static constexpr uint32_t kWarmUpFrames = 10;

	/* Frames the graphics thread lagged since the outputs started. */
	uint32_t lagged() const { return zub_get_lagged_frames() - lagged_before_; }

	struct Out {
		zub_output_t *output = nullptr;
		StopCode stop;
	};

	static const char *last_error(zub_output_t *output)
	{
		const char *error = zub_output_get_last_error(output);
		return error && *error ? error : "no reason given";
	}

	static bool wait_stopped(const StopCode &stop, int timeout_ms)
	{
		const auto end =
		    std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
		while (!stop.stopped) {
			if (std::chrono::steady_clock::now() > end)
				return false;
			std::this_thread::sleep_for(std::chrono::milliseconds(10));
		}
		return true;
	}

	bool make(Out &out, const char *id, const char *name, zub_data_t *settings)
	{
		out.output = zub_output_create(id, name, settings, nullptr);
		if (!out.output)
			return false;
		zub_output_set_video_encoder(out.output, video_);
		zub_output_set_audio_encoder(out.output, audio_, 0);
		signal_handler_connect(zub_output_get_signal_handler(out.output), "stop",
				       StopCode::on_stop, &out.stop);
		return true;
	}

	zub_scene_t *scene_ = nullptr;
	zub_encoder_t *video_ = nullptr;
	zub_encoder_t *audio_ = nullptr;
	zub_service_t *service_ = nullptr;
	Out stream_;
	Out record_;
	MediaStart media_start_;
	uint32_t lagged_before_ = 0;
};

/* Runs the show for its length, counted from the stream's first media, or until a signal or
 * a failed output ends it. */
void run_show(Show &show, int seconds)
{
	std::chrono::steady_clock::time_point start;
	while (!stop_requested && show.running() && !show.media_started(&start))
		std::this_thread::sleep_for(std::chrono::milliseconds(5));
	uint64_t last_bytes = 0;
	int printed = 0;
	while (!stop_requested && show.running()) {
		const auto end = start + std::chrono::seconds(seconds);
		std::this_thread::sleep_until(
		    std::min(end, std::chrono::steady_clock::now() + std::chrono::milliseconds(50)));
		const auto elapsed = std::chrono::steady_clock::now() - start;
		const int whole =
		    (int)std::chrono::duration_cast<std::chrono::seconds>(elapsed).count();
		if (whole > printed) {
			const uint64_t bytes = show.stream_bytes();
			show.print_status(whole, (double)(bytes - last_bytes) * 8.0 / 1000.0 /
						     (whole - printed));
			last_bytes = bytes;
			printed = whole;
		}
		if (whole >= seconds)
			break;
	}
}

} // namespace

int main(int argc, char **argv)
{
	Options options;
	if (!parse_options(argc, argv, options)) {
		fprintf(stderr,
			"usage: %s [--seconds N] [--url rtmp://HOST[:PORT]/APP] [--key KEY] "
			"[--record OUT.flv] [--size WxH] [--clip FILE]\n",
			argv[0]);
		return 2;
	}

	struct sigaction action = {};
	action.sa_handler = on_signal;
	sigaction(SIGINT, &action, nullptr);
	sigaction(SIGTERM, &action, nullptr);
	signal(SIGPIPE, SIG_IGN);

	const std::string root = run_tree_root();
	const std::string work = root + "/live-show";
	os_mkdirs(work.c_str());
	if (options.record.empty())
		options.record = work + "/live-show.flv";
	if (options.key.empty())
		options.key = generate_key();

	std::unique_ptr<NginxRtmp> ingest;
	if (options.url.empty()) {
		ingest = std::make_unique<NginxRtmp>(work);
		if (!ingest->start()) {
			fprintf(stderr, "live-show: the local ingest (nginx with its RTMP module) "
					"did not start\n");
			return 1;
		}
		options.url = ingest->url();
		printf("live-show: local ingest on 127.0.0.1:%d\n", ingest->port());
	}
	/* A key written into --url itself must not show either. */
	char *shown_url = zub_redact_url(options.url.c_str());
	printf("live-show: streaming to %s for %d s, recording to %s\n", shown_url ? shown_url : "",
	       options.seconds, options.record.c_str());
	bfree(shown_url);
	fflush(stdout);

	int stream_code = 1;
	bool started = false;
	{
		RecordSession core;
		if (!core.start("en-US", root, (work + "/config").c_str()) || !reset_media(options.width, options.height)) {
			fprintf(stderr, "live-show: the core or its video did not start\n");
			return 1;
		}
		Show show;
		if (!show.build(root, options))
			return 1;
		show.warm_up();
		started = show.start();
		if (started) {
			run_show(show, options.seconds);
			if (stop_requested)
				printf("live-show: ending early on a signal\n");
			show.stop();
			show.print_totals();
		}
		stream_code = show.stream_code();
		printf("live-show: stream ended with code %d, recording with code %d\n",
		       stream_code, show.record_code());
	}

	bool ingest_ok = true;
	if (ingest) {
		/* Everything sent is recorded once the session has ended at the ingest. */
		ingest->wait_sessions_ended(1);
		const MediaSummary received = probe_media(ingest->recording(options.key));
		ingest->stop();
		printf("%s\n", describe("ingest recording", received).c_str());
		ingest_ok = received.has_video && received.has_audio && received.frames > 0;
	}
	printf("%s\n", describe("recording", probe_media(options.record)).c_str());

	const bool ok = started && stream_code == ZUB_OUTPUT_SUCCESS && ingest_ok;
	printf("live-show: %s\n", ok ? "the stream ended cleanly" : "the stream failed");
	return ok ? 0 : 1;
}
