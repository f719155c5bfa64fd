/* The media source's life cycle: creation, settings, activation, the engine's callbacks,
 * the video tick that closes a stopped engine and reconnects network inputs, and the
 * registration record. */
#include "ffmpeg-source-internal.h"
#include "ffmpeg-media.h"

#include "zub-source-audio.h"
#include "zub.h"
#include "util/bmem.h"
#include "util/redact.h"

#include <strings.h>

/* ---------------------------------------------------------------------------------------
 * Engine callbacks (engine thread) */

/* The first picture or audio after a loss: the input is back. */
static void check_reconnected(struct ffmpeg_source_instance *s)
{
	if (!s->reconnecting.exchange(false))
		return;
	if (s->is_local_file)
		FF_BLOG(LOG_INFO, "The media file can be read again.");
	else
		FF_BLOG(LOG_INFO, "Reconnected.");
}

static void on_video(void *opaque, struct zub_source_frame *frame)
{
	auto *s = static_cast<struct ffmpeg_source_instance *>(opaque);
	s->show_preload_pending = false;
	zub_source_output_video(s->source, frame);
	/* A network input without audio delivers only pictures; they count as data flowing
	 * again just as audio does. */
	check_reconnected(s);
}

static void on_preload(void *opaque, struct zub_source_frame *frame)
{
	auto *s = static_cast<struct ffmpeg_source_instance *>(opaque);
	if (s->close_when_inactive)
		return;
	if (s->is_clear_on_media_end || s->is_looping) {
		zub_source_preload_video(s->source, frame);
		if (s->show_preload_pending.exchange(false))
			zub_source_show_preloaded_video(s->source);
	}
	check_reconnected(s);
}

static void on_seek(void *opaque, struct zub_source_frame *frame)
{
	auto *s = static_cast<struct ffmpeg_source_instance *>(opaque);
	zub_source_set_video_frame(s->source, frame);
}

static void on_audio(void *opaque, struct zub_source_audio *audio)
{
	auto *s = static_cast<struct ffmpeg_source_instance *>(opaque);
	zub_source_output_audio(s->source, audio);
	check_reconnected(s);
}

static void on_fail(void *opaque)
{
	static_cast<struct ffmpeg_source_instance *>(opaque)->media_failed = true;
}

static void on_stop(void *opaque)
{
	auto *s = static_cast<struct ffmpeg_source_instance *>(opaque);
	s->show_preload_pending = false;
	if (s->is_clear_on_media_end)
		zub_source_output_video(s->source, nullptr);
	/* An engine whose file could not be read is closed too: a later start opens the file
	 * again instead of playing an engine that has ended. */
	if ((s->close_when_inactive || !s->is_local_file || s->media_failed) && s->media_valid)
		s->destroy_media = true;
	s->state = FFMPEG_SOURCE_MEDIA_ENDED;
	zub_source_media_ended(s->source);
}

/* ---------------------------------------------------------------------------------------
 * Opening and starting */

void ffmpeg_source_open(struct ffmpeg_source_instance *s)
{
	if (!s->input || !*s->input)
		return;

	struct mp_media_options opts = {};
	opts.opaque = s;
	opts.video_cb = on_video;
	opts.preload_cb = on_preload;
	opts.seek_cb = on_seek;
	opts.audio_cb = on_audio;
	opts.stop_cb = on_stop;
	opts.fail_cb = on_fail;
	opts.path = s->input;
	opts.format = s->input_format;
	opts.buffering = s->buffering_mb * 1024 * 1024;
	opts.speed = s->speed_percent;
	opts.force_range = s->range;
	opts.is_linear_alpha = s->is_linear_alpha;
	opts.hardware_decoding = s->is_hw_decoding;
	opts.is_local_file = s->is_local_file || s->seekable;
	opts.reconnecting = s->reconnecting;
	/* Marked open before the engine thread starts: an input that fails at once calls
	 * the stop callback before mp_media_open returns, and that stop must still lead to a
	 * reconnect. */
	s->media_failed = false;
	s->media_valid = true;
	s->media = mp_media_create(&opts);
	if (!s->media)
		s->media_valid = false;
}

void ffmpeg_source_close(struct ffmpeg_source_instance *s)
{
	if (!s->media_valid)
		return;
	/* Marked closed first: the stop callback that closing may bring must not ask the
	 * next tick to close (and reconnect) again. */
	s->media_valid = false;
	mp_media_destroy(s->media.exchange(nullptr), FFMPEG_SOURCE_CLOSE_BOUND_MS);
}

void ffmpeg_source_start(struct ffmpeg_source_instance *s)
{
	if (!s->media_valid)
		ffmpeg_source_open(s);
	if (!s->media_valid)
		return;

	/* The engine preloads the first picture once it has opened the input.  A start that
	 * comes while it is still opening finds no picture to show yet: the pending mark
	 * makes the preload show itself when it arrives (else its first picture would be
	 * kept back and the audio timed from an older one). */
	const bool preloaded = s->is_local_file && (s->is_clear_on_media_end || s->is_looping);
	s->show_preload_pending = preloaded;
	mp_media_play(s->media, s->is_looping, s->reconnecting);
	if (preloaded)
		zub_source_show_preloaded_video(s->source);
	else
		zub_source_output_video(s->source, nullptr);
	s->state = FFMPEG_SOURCE_MEDIA_PLAYING;
	zub_source_media_started(s->source);
}

/* ---------------------------------------------------------------------------------------
 * Settings */

static const char *ffmpeg_source_get_name(void *)
{
	return ffmpeg_text("FFMpegSource");
}

static void ffmpeg_source_defaults(zub_data_t *settings)
{
	zub_data_set_default_bool(settings, "is_local_file", true);
	zub_data_set_default_bool(settings, "looping", false);
	zub_data_set_default_bool(settings, "clear_on_media_end", true);
	zub_data_set_default_bool(settings, "restart_on_activate", true);
	zub_data_set_default_bool(settings, "linear_alpha", false);
	zub_data_set_default_int(settings, "reconnect_delay_sec", 10);
	zub_data_set_default_int(settings, "buffering_mb", 2);
	zub_data_set_default_int(settings, "speed_percent", 100);
	zub_data_set_default_int(settings, "color_range", VIDEO_RANGE_DEFAULT);
	zub_data_set_default_bool(settings, "hw_decode", false);
	zub_data_set_default_bool(settings, "close_when_inactive", false);
	zub_data_set_default_bool(settings, "seekable", false);
}

static bool starts_with_nocase(const char *text, const char *prefix)
{
	return text && strncasecmp(text, prefix, strlen(prefix)) == 0;
}

static const char *yes_no(bool value)
{
	return value ? "yes" : "no";
}

static void log_settings(struct ffmpeg_source_instance *s)
{
	char *input = zub_redact_url(s->input);
	FF_BLOG(LOG_INFO,
		"settings:\n"
		"\tinput:                   %s\n"
		"\tinput_format:            %s\n"
		"\tspeed:                   %d\n"
		"\tis_looping:              %s\n"
		"\tis_linear_alpha:         %s\n"
		"\tis_hw_decoding:          %s\n"
		"\tis_clear_on_media_end:   %s\n"
		"\trestart_on_activate:     %s\n"
		"\tclose_when_inactive:     %s",
		input ? input : "(null)", s->input_format ? s->input_format : "(null)",
		s->speed_percent, yes_no(s->is_looping), yes_no(s->is_linear_alpha),
		yes_no(s->is_hw_decoding), yes_no(s->is_clear_on_media_end),
		yes_no(s->restart_on_activate), yes_no(s->close_when_inactive));
	bfree(input);
}

static void read_input(struct ffmpeg_source_instance *s, zub_data_t *settings)
{
	bfree(s->input);
	bfree(s->input_format);
	s->input = nullptr;
	s->input_format = nullptr;

	long long delay = zub_data_get_int(settings, "reconnect_delay_sec");
	s->reconnect_delay_sec = delay > 0 ? (int)delay : 10;
	s->is_local_file = zub_data_get_bool(settings, "is_local_file");
	if (s->is_local_file) {
		s->input = bstrdup(zub_data_get_string(settings, "local_file"));
		s->is_looping = zub_data_get_bool(settings, "looping");
		return;
	}

	s->input = bstrdup(zub_data_get_string(settings, "input"));
	/* SRT and RIST carry MPEG-TS; probing their first packets is slow and unreliable. */
	if (starts_with_nocase(s->input, "srt") || starts_with_nocase(s->input, "rist"))
		zub_data_set_string(settings, "input_format", "mpegts");
	const char *format = zub_data_get_string(settings, "input_format");
	s->input_format = format && *format ? bstrdup(format) : nullptr;
	s->is_looping = false;
}

static void ffmpeg_source_update(void *data, zub_data_t *settings)
{
	auto *s = static_cast<struct ffmpeg_source_instance *>(data);

	/* The reconnect thread reads the input and opens the engine: it ends before either
	 * changes, whatever kind of input the source had. */
	ffmpeg_source_stop_reconnect(s);
	ffmpeg_source_close(s);
	s->destroy_media = false;

	read_input(s, settings);
	s->is_hw_decoding = zub_data_get_bool(settings, "hw_decode");
	s->is_clear_on_media_end = zub_data_get_bool(settings, "clear_on_media_end");
	s->restart_on_activate = !starts_with_nocase(s->input, "rist") &&
				 zub_data_get_bool(settings, "restart_on_activate");
	s->close_when_inactive = zub_data_get_bool(settings, "close_when_inactive");
	s->range = (enum video_range_type)zub_data_get_int(settings, "color_range");
	s->is_linear_alpha = zub_data_get_bool(settings, "linear_alpha");
	s->buffering_mb = (int)zub_data_get_int(settings, "buffering_mb");
	s->speed_percent = (int)zub_data_get_int(settings, "speed_percent");
	s->seekable = zub_data_get_bool(settings, "seekable");
	if (s->speed_percent < 1 || s->speed_percent > 200)
		s->speed_percent = 100;

	const bool active = zub_source_active(s->source);
	if (!s->close_when_inactive || active)
		ffmpeg_source_open(s);

	log_settings(s);

	if (!s->restart_on_activate || active)
		ffmpeg_source_start(s);
}

/* ---------------------------------------------------------------------------------------
 * Life cycle */

static void *ffmpeg_source_create(zub_data_t *settings, zub_source_t *source)
{
	auto *s = new ffmpeg_source_instance();
	s->source = source;
	s->hotkey = ZUB_INVALID_HOTKEY_ID;
	s->play_pause_hotkey = ZUB_INVALID_HOTKEY_PAIR_ID;
	s->stop_hotkey = ZUB_INVALID_HOTKEY_ID;
	if (os_event_init(&s->stop_event, OS_EVENT_TYPE_MANUAL) != 0) {
		delete s;
		return nullptr;
	}
	ffmpeg_source_register_controls(s);
	ffmpeg_source_update(s, settings);
	return s;
}

static void ffmpeg_source_destroy(void *data)
{
	auto *s = static_cast<struct ffmpeg_source_instance *>(data);
	zub_hotkey_unregister(s->hotkey);
	ffmpeg_source_stop_reconnect(s);
	ffmpeg_source_close(s);
	os_event_destroy(s->stop_event);
	bfree(s->input);
	bfree(s->input_format);
	delete s;
}

static void ffmpeg_source_activate(void *data)
{
	auto *s = static_cast<struct ffmpeg_source_instance *>(data);
	if (s->restart_on_activate)
		zub_source_media_restart(s->source);
}

static void ffmpeg_source_deactivate(void *data)
{
	auto *s = static_cast<struct ffmpeg_source_instance *>(data);
	if (!s->restart_on_activate || !s->media_valid)
		return;
	s->show_preload_pending = false;
	mp_media_stop(s->media);
	if (s->is_clear_on_media_end)
		zub_source_output_video(s->source, nullptr);
}

static void ffmpeg_source_video_tick(void *data, float)
{
	auto *s = static_cast<struct ffmpeg_source_instance *>(data);
	if (!s->destroy_media.exchange(false))
		return;

	/* A reconnect thread may still be starting the engine that just stopped. */
	ffmpeg_source_stop_reconnect(s);
	const bool failed = s->media_failed;
	ffmpeg_source_close(s);
	/* A looping local file that could not be read (removed, cut short, on a drive that
	 * went away) is opened again on the network inputs' schedule until it plays. */
	if (s->is_local_file && !(failed && s->is_looping))
		return;

	if (!s->reconnecting.exchange(true)) {
		if (s->is_local_file)
			FF_BLOG(LOG_WARNING,
				"The media file cannot be read. Trying again every %d s...",
				s->reconnect_delay_sec);
		else
			FF_BLOG(LOG_WARNING, "Disconnected. Reconnecting...");
	}
	ffmpeg_source_start_reconnect(s);
}

static struct zub_source_info make_info()
{
	struct zub_source_info info = {};
	info.id = "ffmpeg_source";
	info.type = ZUB_SOURCE_TYPE_INPUT;
	info.output_flags = ZUB_SOURCE_ASYNC_VIDEO | ZUB_SOURCE_AUDIO |
			    ZUB_SOURCE_DO_NOT_DUPLICATE | ZUB_SOURCE_CONTROLLABLE_MEDIA;
	info.get_name = ffmpeg_source_get_name;
	info.create = ffmpeg_source_create;
	info.destroy = ffmpeg_source_destroy;
	info.get_defaults = ffmpeg_source_defaults;
	info.get_properties = ffmpeg_source_get_properties;
	info.update = ffmpeg_source_update;
	info.activate = ffmpeg_source_activate;
	info.deactivate = ffmpeg_source_deactivate;
	info.video_tick = ffmpeg_source_video_tick;
	info.icon_type = 11;
	info.media_play_pause = ffmpeg_source_media_play_pause;
	info.media_restart = ffmpeg_source_media_restart;
	info.media_stop = ffmpeg_source_media_stop;
	info.media_get_duration = ffmpeg_source_media_get_duration;
	info.media_get_time = ffmpeg_source_media_get_time;
	info.media_set_time = ffmpeg_source_media_set_time;
	info.media_get_state = ffmpeg_source_media_get_state;
	info.missing_files = ffmpeg_source_missing_files;
	return info;
}

const struct zub_source_info ffmpeg_source_info = make_info();
