// The live show, the main job until the main program exists: the core, driven only through
// its public interface, composes one scene (a colour background, a picture from data/tavi,
// a line of text, and a 1 kHz tone played from a looped audio file by the media source) at
// 1280x720 (or --size) 30 fps and 48 kHz stereo, encodes it with x264 (veryfast, CBR 2500 kb/s, a
// keyframe every second) and AAC (160 kb/s), streams it with "rtmp_output" through an
// "rtmp_custom" service and records the same encoded media with "flv_output", started the
// moment the stream has connected so that both open on the first picture.  The show's
// length counts from then.
//
// When the ingest drops the connection the stream reconnects while the recording goes on:
// the first attempt 2 s after the loss, each further wait twice the last (at most 900 s),
// 20 attempts in all.  A line says when the connection was lost and when it is back; the
// counts of the status lines and the totals run on across reconnects.
//
// Without --url a local ingest (nginx with its RTMP module, one foreground process on a
// free 127.0.0.1 port in a process group of its own, its files in a fresh folder under the
// run tree that only the user can read) takes the stream and records it under a fixed name,
// so the key shows in none of its files; the folder is removed at the end.  Once a second
// one status line is printed; at the end ffprobe reads the ingest's recording and the FLV
// file, and every source that did not load or decode is named.  SIGINT and SIGTERM end the
// show early at any moment: the stream is stopped (a connect in progress is cancelled),
// then the recording is finished, then the ingest is ended.  The stream key never appears
// in any output of the program.
//
// Usage: tavi-live-show [--seconds N] [--url rtmp[s]://HOST[:PORT]/APP]
//                       [--key KEY | --key-file FILE] [--record OUT.flv]
//   --seconds   length of the show (default 20)
//   --url       stream there instead of to a local ingest
//   --key       the stream key (default: TAVI_STREAM_KEY, else a generated one)
//   --key-file  read the stream key from the first line of this file
//   --record    the recording (default: <run tree>/live-show/live-show.flv)
//   --size      the picture's size (default 1280x720); the scene keeps its places
//   --clip      a video file played looped by the media source in place of the picture
// Exits 0 when the stream and the recording ended cleanly (also when a signal ended the
// show), 1 when the stream failed or the show could not start, 2 on a usage error, 3 when
// only the recording failed.
#include "live-show-decode-watch.h"
#include "live-show-options.h"
#include "live-show-report.h"
#include "live-show-totals.h"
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
#include <vector>

namespace
{

constexpr uint32_t kFps = 30;

/* The modules whose types the show uses: the colour, picture and media sources, the text,
 * the encoders, the outputs and the service.  The others would cost the start time and
 * memory for nothing. */
const std::vector<std::string> kModules = {"picture-sources", "glyph-text",     "ffmpeg-media",
					   "x264-encoder",    "stream-outputs", "stream-services"};

volatile sig_atomic_t stop_requested = 0;

void on_signal(int)
{
	stop_requested = 1;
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

/* One second of a 1 kHz sine, FLAC. */
std::string tone_file(const std::string &root)
{
	return root + "/data/tavi/live-show-tone.flac";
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
	zub_data_set_bool(tone, "is_local_file", true);
	zub_data_set_string(tone, "local_file", tone_file(root).c_str());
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
			signal_handler_disconnect(signals, "start", on_connected, this);
			signal_handler_disconnect(signals, "reconnect", on_reconnect, this);
			signal_handler_disconnect(signals, "reconnect_success",
						  on_reconnect_success, this);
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
		picture_ = zub_sceneitem_get_source(zub_scene_find_source(scene_, "Picture"));
		tone_ = zub_sceneitem_get_source(zub_scene_find_source(scene_, "Tone"));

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
		signal_handler_connect(signals, "start", on_connected, this);
		signal_handler_connect(signals, "reconnect", on_reconnect, this);
		signal_handler_connect(signals, "reconnect_success", on_reconnect_success, this);
		return true;
	}

	/* Waits (bounded) until the graphics thread has drawn the scene kWarmUpFrames times on
	 * time in a row, so what its first pictures wait for (loading the sources, compiling
	 * the renderer's shaders: the first picture of the scene takes several intervals) is
	 * over before the outputs start and costs the show no lagged frame.  A lagged frame
	 * starts the count again. */
	void warm_up() const
	{
		uint32_t first = zub_get_total_frames();
		uint32_t lagged = zub_get_lagged_frames();
		const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
		while (!stop_requested && std::chrono::steady_clock::now() < end) {
			const uint32_t total = zub_get_total_frames();
			const uint32_t lagged_now = zub_get_lagged_frames();
			if (lagged_now != lagged) {
				lagged = lagged_now;
				first = total;
			} else if (total - first >= kWarmUpFrames) {
				return;
			}
			std::this_thread::sleep_for(std::chrono::milliseconds(2));
		}
	}

	/* Opens the encoders ahead of the stream.  x264 allocating its frames and starting its
	 * threads on the CPUs the graphics thread runs on would make the first frames after
	 * the outputs start late; opened here, that happens before a warm-up instead.  A
	 * failure is left to the stream's start, which opens them again and says why. */
	void open_encoders() { zub_output_initialize_encoders(stream_.output, 0); }

	/* Starts the stream; says whether it started, and why not. */
	bool start_stream()
	{
		lagged_before_ = zub_get_lagged_frames();
		stream_.started = zub_output_start(stream_.output);
		if (!stream_.started)
			fprintf(stderr, "live-show: the stream did not start: %s\n",
				last_error(stream_.output));
		return stream_.started;
	}

	/* Starts the recording as soon as the stream's encoders run.  An output that joins
	 * encoders already running opens at their next keyframe, so whichever of the two came
	 * second would lose up to a second; starting the recording the moment the stream has
	 * connected lets both take the first picture.  tried is false when the stream ended (or
	 * a signal came) before it connected: the recording is then never started. */
	bool start_record_with_stream(bool &tried)
	{
		std::chrono::steady_clock::time_point at;
		while (!stop_requested && running() && !media_started(&at))
			std::this_thread::sleep_for(std::chrono::milliseconds(1));
		tried = !stop_requested && running();
		if (!tried)
			return false;
		record_.started = zub_output_start(record_.output);
		if (!record_.started)
			fprintf(stderr, "live-show: the recording did not start: %s\n",
				last_error(record_.output));
		return record_.started;
	}

	/* Stops the stream, then the recording, each waited for (bounded).  A stream that is
	 * still connecting is not active yet, so a plain stop would leave it be: its connect
	 * is cancelled instead. */
	void stop()
	{
		for (Out *out : {&stream_, &record_}) {
			if (!out->started || out->stop.stopped)
				continue;
			if (zub_output_active(out->output))
				zub_output_stop(out->output);
			else
				zub_output_force_stop(out->output);
			if (!wait_stopped(out->stop, 15000)) {
				fprintf(stderr, "live-show: %s did not stop in time\n",
					zub_output_get_name(out->output));
				zub_output_force_stop(out->output);
			}
		}
		totals_.observe(counts_now());
	}

	/* A recording that fails leaves the stream going, as in a studio; the failure is said
	 * at once and again in the summary. */
	bool running()
	{
		if (record_.stop.stopped && record_.stop.code != ZUB_OUTPUT_SUCCESS &&
		    !record_failure_said_) {
			printf("live-show: the recording failed: %s\n", record_error());
			fflush(stdout);
			record_failure_said_ = true;
		}
		return !stream_.stop.stopped;
	}

	void print_status(int elapsed, double kbps) const
	{
		const StreamCounts sent = totals_.totals();
		printf("live-show: %3d s  %6.0f kb/s  frames sent %llu  dropped %llu  lagged %u\n",
		       elapsed, kbps, (unsigned long long)sent.frames,
		       (unsigned long long)sent.dropped, lagged());
		fflush(stdout);
	}

	/* The totals of the whole show, printed once at its end (read by bench/live720). */
	void print_totals() const
	{
		const StreamCounts sent = totals_.totals();
		printf(
		    "live-show: totals: frames sent %llu, dropped %llu, lagged %u, recorded %d\n",
		    (unsigned long long)sent.frames, (unsigned long long)sent.dropped,
		    lagged(), zub_output_get_total_frames(record_.output));
		fflush(stdout);
	}

	/* Bytes sent over every connection so far; never goes back. */
	uint64_t stream_bytes()
	{
		totals_.observe(counts_now());
		return totals_.totals().bytes;
	}

	uint64_t frames_sent() const { return totals_.totals().frames; }
	int stream_code() const { return stream_.stop.code; }
	int record_code() const { return record_.stop.code; }
	/* The connections the ingest accepted (the first and each reconnect). */
	int connections() const { return connections_; }
	/* Why the recording ended, in the output's own words when it gave any. */
	const char *record_error() const { return last_error(record_.output); }

	/* One line for each source that did not load or decode; tone_failed: the tone's
	 * file was reported as undecodable. */
	std::vector<std::string> failed_sources(bool tone_failed) const
	{
		std::vector<std::string> failed;
		if (picture_ &&
		    (!zub_source_get_width(picture_) || !zub_source_get_height(picture_)))
			failed.push_back("\"Picture\" (" + source_file(picture_, "file") +
					 ") failed to load");
		if (tone_ && tone_failed)
			failed.push_back("\"Tone\" (" + source_file(tone_, "local_file") +
					 ") failed to decode");
		return failed;
	}

	/* True once the stream carries media; `at` then says since when. */
	bool media_started(std::chrono::steady_clock::time_point *at) const
	{
		if (!media_started_.load(std::memory_order_acquire))
			return false;
		*at = media_start_;
		return true;
	}

      private:
	static constexpr uint32_t kWarmUpFrames = 2;

	/* Frames the graphics thread lagged since the outputs started. */
	uint32_t lagged() const { return zub_get_lagged_frames() - lagged_before_; }

	struct Out {
		zub_output_t *output = nullptr;
		StopCode stop;
		bool started = false;
	};

	static const char *last_error(zub_output_t *output)
	{
		const char *error = zub_output_get_last_error(output);
		return error && *error ? error : "no reason given";
	}

	static std::string source_file(zub_source_t *source, const char *key)
	{
		zub_data_t *settings = zub_source_get_settings(source);
		const std::string file = zub_data_get_string(settings, key);
		zub_data_release(settings);
		return file;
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

	StreamCounts counts_now() const
	{
		StreamCounts now;
		now.frames = (uint64_t)std::max(0, zub_output_get_total_frames(stream_.output));
		now.dropped = (uint64_t)std::max(0, zub_output_get_frames_dropped(stream_.output));
		now.bytes = zub_output_get_total_bytes(stream_.output);
		return now;
	}

	/* The stream's "start" comes once it is connected and its encoders take the next
	 * picture, which becomes the first packet sent: the show's length counts from the
	 * first one, however long the connection took. */
	static void on_connected(void *param, calldata_t *)
	{
		Show *show = static_cast<Show *>(param);
		if (show->connections_++ == 0) {
			show->media_start_ = std::chrono::steady_clock::now();
			show->media_started_.store(true, std::memory_order_release);
		}
	}

	/* Says when the stream lost its connection and when it got it back.  The counts are
	 * taken before the next connection starts them over. */
	static void on_reconnect(void *param, calldata_t *data)
	{
		Show *show = static_cast<Show *>(param);
		show->totals_.observe(show->counts_now());
		const int seconds = (int)calldata_int(data, "timeout_sec");
		if (show->away_.exchange(true))
			printf("live-show: the ingest is still away, next attempt in %d s\n",
			       seconds);
		else
			printf("live-show: the ingest connection was lost, reconnecting in %d s\n",
			       seconds);
		fflush(stdout);
	}

	static void on_reconnect_success(void *param, calldata_t *)
	{
		Show *show = static_cast<Show *>(param);
		show->totals_.observe(show->counts_now());
		show->away_ = false;
		show->connections_++;
		printf("live-show: reconnected\n");
		fflush(stdout);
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
	zub_source_t *picture_ = nullptr;
	zub_source_t *tone_ = nullptr;
	zub_encoder_t *video_ = nullptr;
	zub_encoder_t *audio_ = nullptr;
	zub_service_t *service_ = nullptr;
	Out stream_;
	Out record_;
	StreamTotals totals_;
	std::atomic<int> connections_{0};
	std::atomic<bool> away_{false};
	std::atomic<bool> media_started_{false};
	std::chrono::steady_clock::time_point media_start_;
	uint32_t lagged_before_ = 0;
	bool record_failure_said_ = false;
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

/* What a run of the show leaves for its summary. */
struct Outcome {
	bool stream_ok = false; /* the stream ended with success, or never began */
	bool record_ok = false; /* the recording ended with success, or never began */
	std::string record_error;
	bool ran = false; /* both outputs started and the show ran its course or part of it */
	int connections = 0;
	uint64_t frames_sent = 0;
	std::vector<std::string> failed_sources;
};

/* Builds the show, runs it for its length (or until a signal or a failed output ends it)
 * and stops it.  false when the show could not be built. */
bool run_outputs(const std::string &root, const Options &options, const DecodeWatch &tone,
		 Outcome &outcome)
{
	Show show;
	if (!show.build(root, options))
		return false;
	bool stream_started = false, record_started = false, record_tried = false;
	if (!stop_requested) {
		show.open_encoders();
		show.warm_up();
		stream_started = show.start_stream();
		if (stream_started)
			record_started = show.start_record_with_stream(record_tried);
		outcome.ran = record_started;
		if (outcome.ran)
			run_show(show, options.seconds);
	}
	if (stop_requested)
		printf("live-show: ending early on a signal\n");
	show.stop();
	if (stream_started)
		show.print_totals();
	printf("live-show: stream ended with code %d, recording with code %d\n", show.stream_code(),
	       show.record_code());
	outcome.stream_ok =
	    stream_started ? show.stream_code() == ZUB_OUTPUT_SUCCESS : (bool)stop_requested;
	/* A recording never tried because the stream did not start or connect is the stream's
	 * failure. */
	outcome.record_ok = record_started ? show.record_code() == ZUB_OUTPUT_SUCCESS
					   : !record_tried || stop_requested;
	if (!outcome.record_ok)
		outcome.record_error = show.record_error();
	outcome.connections = show.connections();
	outcome.frames_sent = show.frames_sent();
	outcome.failed_sources = show.failed_sources(tone.failed());
	return true;
}

} // namespace

int main(int argc, char **argv)
{
	gs_tune_software_rasterizer();
	Options options;
	std::string error;
	if (!parse_options(argc, argv, options, error)) {
		fprintf(stderr, "live-show: %s\n%s\n", error.c_str(), usage_text(argv[0]).c_str());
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
		ingest = std::make_unique<NginxRtmp>(work, NginxRtmp::Names::hidden);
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

	Outcome outcome;
	if (stop_requested) {
		printf("live-show: ending early on a signal\n");
		outcome.stream_ok = outcome.record_ok = true;
	} else {
		DecodeWatch tone(tone_file(root), "flac");
		RecordSession core;
		if (!core.start("en-US", root, (work + "/config").c_str(), kModules) ||
		    !reset_media(options.width, options.height)) {
			fprintf(stderr, "live-show: the core or its video did not start\n");
			return 1;
		}
		if (!run_outputs(root, options, tone, outcome))
			return 1;
	}

	bool ingest_ok = true;
	if (ingest) {
		/* Everything sent is recorded once each session has ended at the ingest. */
		if (outcome.connections > 0) {
			ingest->wait_sessions_ended(outcome.connections);
			const MediaSummary received = probe_media(ingest->recording());
			printf("%s\n", describe("ingest recording", received).c_str());
			/* A show that never ran (its recording did not start) has nothing to
			 * check there, and a signal may end it before the first frame went out. */
			ingest_ok =
			    !outcome.ran ||
			    (received.has_video && received.has_audio && received.frames > 0) ||
			    (stop_requested && outcome.frames_sent == 0);
		}
		ingest->stop();
	}
	printf("%s\n", describe("recording", probe_media(options.record)).c_str());
	for (const std::string &source : outcome.failed_sources)
		printf("live-show: the source %s\n", source.c_str());

	if (!outcome.stream_ok || !ingest_ok) {
		printf("live-show: the stream failed\n");
		return 1;
	}
	if (!outcome.record_ok) {
		printf("live-show: the recording failed: %s\n", outcome.record_error.c_str());
		return 3;
	}
	printf("live-show: the stream ended cleanly\n");
	return 0;
}
