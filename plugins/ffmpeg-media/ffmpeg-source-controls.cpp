/* What the media source offers to its controllers: the media slots of its record, the
 * procedures other plug-ins and the main program call by name (the still picture among
 * them), its hotkeys and its missing file. */
#include "ffmpeg-source-internal.h"
#include "ffmpeg-source-picture.h"
#include "ffmpeg-media.h"

#include "zub.h"
#include "util/platform.h"

#include <algorithm>
#include <cmath>

/* ---------------------------------------------------------------------------------------
 * Media slots */

void ffmpeg_source_media_play_pause(void *data, bool pause)
{
	// Pausing also opens a closed engine, not just playing. The second media_valid test is needed
	// because an open can leave nothing behind, for example when the input is empty; the state
	// then stays as it was and no start is signalled.
	auto *s = static_cast<struct ffmpeg_source_instance *>(data);
	if (!s->media_valid)
		ffmpeg_source_open(s);
	if (!s->media_valid)
		return;

	mp_media_play_pause(s->media, pause);
	if (pause) {
		s->state = FFMPEG_SOURCE_MEDIA_PAUSED;
	} else {
		s->state = FFMPEG_SOURCE_MEDIA_PLAYING;
		zub_source_media_started(s->source);
	}
}

void ffmpeg_source_media_restart(void *data)
{
	// The engine is started only while the source is showing; a restart asked for on a hidden
	// source opens nothing here.
	auto *s = static_cast<struct ffmpeg_source_instance *>(data);
	if (zub_source_showing(s->source))
		ffmpeg_source_start(s);
	s->state = FFMPEG_SOURCE_MEDIA_PLAYING;
}

void ffmpeg_source_media_stop(void *data)
{
	auto *s = static_cast<struct ffmpeg_source_instance *>(data);
	if (!s->media_valid)
		return;
	// Cleared before the engine stops, so a preloaded picture that arrives late is not shown after
	// the stop.
	s->show_preload_pending = false;
	mp_media_stop(s->media);
	zub_source_output_video(s->source, nullptr);
	s->state = FFMPEG_SOURCE_MEDIA_STOPPED;
}

/* The container's duration in µs; 0 while nothing is open or the input has none. */
static int64_t duration_us(struct ffmpeg_source_instance *s)
{
	struct mp_media *m = s->media;
	// The validity test comes first, so the container is looked at only while an engine is open.
	if (!s->media_valid || !mp_media_container_open(m))
		return 0;
	int64_t duration = m->container->duration;
	return duration == AV_NOPTS_VALUE || duration < 0 ? 0 : duration;
}

int64_t ffmpeg_source_media_get_duration(void *data)
{
	// Whole milliseconds, rounded down: 1,234,567 µs gives 1234.
	return duration_us(static_cast<struct ffmpeg_source_instance *>(data)) / 1000;
}

int64_t ffmpeg_source_media_get_time(void *data)
{
	auto *s = static_cast<struct ffmpeg_source_instance *>(data);
	if (!s->media_valid)
		return 0;
	struct mp_media *m = s->media;
	if (!m)
		return 0;
	// Takes the later of the two streams' times, and starting from 0 keeps a negative time out.
	// The divisor below joins 100 (speed in percent) and 1,000,000 (ns per ms): 4,000,000,000 ns
	// at speed 50 gives 2000 ms.
	int64_t ns = 0;
	if (m->has_video)
		ns = std::max(ns, mp_decoder_next_pts(&m->video));
	if (m->has_audio)
		ns = std::max(ns, mp_decoder_next_pts(&m->audio));
	/* The decoders' times are stretched by the speed; the position is in media time. */
	return ns * m->speed / 100000000;
}

void ffmpeg_source_media_set_time(void *data, int64_t ms)
{
	auto *s = static_cast<struct ffmpeg_source_instance *>(data);
	// Unlike play and pause, a seek does not open a closed engine; it is dropped.
	if (s->media_valid)
		mp_media_seek(s->media, ms);
}

int32_t ffmpeg_source_media_get_state(void *data)
{
	return static_cast<struct ffmpeg_source_instance *>(data)->state;
}

/* ---------------------------------------------------------------------------------------
 * Procedures */

static void proc_restart(void *data, calldata_t *)
{
	// Goes through the source's own restart call instead of the slot above, and does nothing while
	// the source is hidden.
	auto *s = static_cast<struct ffmpeg_source_instance *>(data);
	if (zub_source_showing(s->source))
		zub_source_media_restart(s->source);
}

static void proc_get_duration(void *data, calldata_t *cd)
{
	auto *s = static_cast<struct ffmpeg_source_instance *>(data);
	// This procedure answers in nanoseconds, while the media slot answers in milliseconds: a 3 s
	// file gives 3,000,000,000 here and 3000 there.
	calldata_set_int(cd, "duration", (long long)duration_us(s) * 1000);
}

// Prefers the count stored in the container and otherwise estimates it from duration and average
// frame rate. 0 stands for unknown: nothing open, no video stream, or no usable rate.
static int64_t frame_count(struct ffmpeg_source_instance *s)
{
	struct mp_media *m = s->media;
	if (!s->media_valid || !mp_media_container_open(m))
		return 0;
	AVFormatContext *container = m->container;
	int index = av_find_best_stream(container, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
	if (index < 0) {
		FF_BLOG(LOG_WARNING,
			"Getting number of frames failed: No video stream in media file!");
		return 0;
	}
	AVStream *stream = container->streams[index];
	if (stream->nb_frames > 0)
		return stream->nb_frames;

	FF_BLOG(LOG_DEBUG, "nb_frames not set, estimating using frame rate and duration");
	// An unset rate can have a zero denominator, which must not reach the division in av_q2d.
	if (stream->avg_frame_rate.num <= 0 || stream->avg_frame_rate.den <= 0)
		return 0;
	// An unknown duration comes back as 0, so the estimate is then 0 frames too.
	double seconds = (double)duration_us(s) / AV_TIME_BASE;
	// Rounded up so that a started frame counts: 2.5 s at 25 frames per second is 62.5, reported
	// as 63.
	return (int64_t)std::ceil(seconds * av_q2d(stream->avg_frame_rate));
}

static void proc_get_nb_frames(void *data, calldata_t *cd)
{
	auto *s = static_cast<struct ffmpeg_source_instance *>(data);
	calldata_set_int(cd, "num_frames", (long long)frame_count(s));
}

/* A still picture of any file, not the one the source plays: play-list thumbnails. */
static void proc_get_picture(void *, calldata_t *cd)
{
	// Runs on the caller's thread until the picture is written, so a slow input holds the caller.
	// The output name must end in ".bmp" and its folder must exist; a negative start time counts
	// as 0.
	const ffmpeg_picture_result r =
	    ffmpeg_grab_picture(calldata_string(cd, "inputfile"), calldata_string(cd, "outputfile"),
				calldata_int(cd, "startTimeMS"));
	// All four results are set on failure as well, so callers must check "ret" before using the
	// others.
	calldata_set_bool(cd, "ret", r.ok);
	calldata_set_int(cd, "width", r.width);
	calldata_set_int(cd, "height", r.height);
	// In milliseconds, unlike the "duration" of get_duration.
	calldata_set_int(cd, "duration", r.duration_ms);
}

/* ---------------------------------------------------------------------------------------
 * Hotkeys */

static void restart_hotkey(void *data, zub_hotkey_id, zub_hotkey_t *, bool pressed)
{
	auto *s = static_cast<struct ffmpeg_source_instance *>(data);
	// The callback is told of releases too; without the pressed test one key stroke could restart
	// twice.
	if (pressed && zub_source_showing(s->source))
		zub_source_media_restart(s->source);
}

static bool play_hotkey(void *data, zub_hotkey_pair_id, zub_hotkey_t *, bool pressed)
{
	auto *s = static_cast<struct ffmpeg_source_instance *>(data);
	// Play applies in every state but playing, and pause only in playing, so for a given state
	// just one of the pair can act. The return value says whether this one did.
	if (!pressed || !zub_source_showing(s->source) || s->state == FFMPEG_SOURCE_MEDIA_PLAYING)
		return false;
	zub_source_media_play_pause(s->source, false);
	return true;
}

static bool pause_hotkey(void *data, zub_hotkey_pair_id, zub_hotkey_t *, bool pressed)
{
	auto *s = static_cast<struct ffmpeg_source_instance *>(data);
	if (!pressed || !zub_source_showing(s->source) || s->state != FFMPEG_SOURCE_MEDIA_PLAYING)
		return false;
	zub_source_media_play_pause(s->source, true);
	return true;
}

static void stop_hotkey(void *data, zub_hotkey_id, zub_hotkey_t *, bool pressed)
{
	auto *s = static_cast<struct ffmpeg_source_instance *>(data);
	if (pressed && zub_source_showing(s->source))
		zub_source_media_stop(s->source);
}

void ffmpeg_source_register_controls(struct ffmpeg_source_instance *s)
{
	s->hotkey = zub_hotkey_register_source(s->source, "MediaSource.Restart",
					       ffmpeg_text("RestartMedia"), restart_hotkey, s);
	// The instance is passed twice, once for each callback of the pair.
	s->play_pause_hotkey = zub_hotkey_pair_register_source(
	    s->source, "MediaSource.Play", ffmpeg_text("Play"), "MediaSource.Pause",
	    ffmpeg_text("Pause"), play_hotkey, pause_hotkey, s, s);
	s->stop_hotkey = zub_hotkey_register_source(s->source, "MediaSource.Stop",
						    ffmpeg_text("Stop"), stop_hotkey, s);

	// The parameter names in these declarations must match the keys the handlers read and set,
	// such as "num_frames"; change both together. The handlers keep the instance pointer, so it
	// must stay valid as long as they can be called.
	proc_handler_t *ph = zub_source_get_proc_handler(s->source);
	proc_handler_add(ph, "void restart()", proc_restart, s);
	proc_handler_add(ph, "void get_duration(out int duration)", proc_get_duration, s);
	proc_handler_add(ph, "void get_nb_frames(out int num_frames)", proc_get_nb_frames, s);
	proc_handler_add(ph,
			 "void get_picture(in string inputfile, in string outputfile, "
			 "in int startTimeMS, out bool ret, out int width, out int height, "
			 "out int duration)",
			 proc_get_picture, s);
}

/* ---------------------------------------------------------------------------------------
 * Missing file */

static void replace_missing_file(void *src, const char *new_path, void *)
{
	auto *s = static_cast<struct ffmpeg_source_instance *>(src);
	// The settings come with a reference, released below once the update has been made. Only the
	// path is changed; the other settings go back as they were.
	zub_data_t *settings = zub_source_get_settings(s->source);
	zub_data_set_string(settings, "local_file", new_path);
	zub_source_update(s->source, settings);
	zub_data_release(settings);
}

zub_missing_files_t *ffmpeg_source_missing_files(void *data)
{
	auto *s = static_cast<struct ffmpeg_source_instance *>(data);
	zub_missing_files_t *files = zub_missing_files_create();
	// Only local files are checked, since a network address is not a path on disk. Null and empty
	// inputs are ruled out before the disk is asked.
	if (s->is_local_file && s->input && *s->input && !os_file_exists(s->input)) {
		zub_missing_files_add_file(
		    files, zub_missing_file_create(s->input, replace_missing_file,
						   ZUB_MISSING_FILE_SOURCE, s->source, nullptr));
	}
	// With nothing missing the caller still gets a list, just one without entries, and it is the
	// caller's to release.
	return files;
}
