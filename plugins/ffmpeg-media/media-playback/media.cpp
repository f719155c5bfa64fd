/* The playback engine's life cycle, control flags, input opening, clock and seeking, and
 * its thread. */
#include "media-playback-internal.h"
#include "mp-log.h"

#include "util/base.h"
#include "util/bmem.h"
#include "util/platform.h"

extern "C" {
#include <libavdevice/avdevice.h>
}

#include <dlfcn.h>
#include <errno.h>
#include <string.h>
#include <unistd.h>

#include <mutex>

int64_t mp_base_sys_ts = 0;

namespace
{

/* Abort checks of blocking network calls look at the flags at most this often. */
const uint64_t INTERRUPT_POLL_NS = 20000000ULL;
/* The thread never sleeps longer than this without looking at its flags. */
const uint64_t MAX_SLEEP_MS = 200;
/* A pacing step longer than this is a jump in the stream, not a wait. */
const int64_t MAX_DELTA_NS = 3000000000LL;
/* Network reads and connects give up after this (µs), through the protocol's options
 * where it has them and through the interrupt callback for the rest. */
const char *NETWORK_TIMEOUT_US = "30000000";
const uint64_t NETWORK_TIMEOUT_NS = 30000000000ULL;

void init_process_once()
{
	static std::once_flag once;
	std::call_once(once, [] {
		mp_base_sys_ts = (int64_t)os_gettime_ns();
		avdevice_register_all();
		avformat_network_init();
		mp_forward_ffmpeg_log();
	});
}

int interrupt_callback(void *data)
{
	struct mp_media *m = (struct mp_media *)data;
	if (m->io_timed_out)
		return 1;
	uint64_t now = os_gettime_ns();
	if (now - m->interrupt_poll_ts <= INTERRUPT_POLL_NS)
		return 0;
	pthread_mutex_lock(&m->mutex);
	bool stop = m->kill || m->stopping;
	pthread_mutex_unlock(&m->mutex);
	m->interrupt_poll_ts = now;
	if (m->io_start_ts && now - m->io_start_ts > NETWORK_TIMEOUT_NS)
		stop = m->io_timed_out = true;
	return stop ? 1 : 0;
}

bool is_network_path(const struct mp_media *m)
{
	return !m->is_local_file;
}

/* A path that is neither a URL nor given to a forced input format (a device) names a file:
 * it must be a regular file.  A FIFO would hold the engine thread in open() or read() where
 * no stop reaches it.  The check opens it without waiting; FFmpeg then opens it again by
 * its path, keeping the name it recognises formats by. */
bool local_file_acceptable(struct mp_media *m)
{
	if (!m->is_local_file || (m->format_name && *m->format_name) || strstr(m->path, "://"))
		return true;
	int fd = os_open_regular(m->path);
	if (fd >= 0) {
		close(fd);
		return true;
	}
	const bool not_regular = errno == EINVAL;
	pthread_mutex_lock(&m->mutex);
	bool reconnecting = m->reconnecting;
	pthread_mutex_unlock(&m->mutex);
	if (not_regular && !reconnecting)
		mp_log_url(LOG_WARNING, "MP: '%s' is not a regular file", m->path);
	else if (!reconnecting)
		mp_log_url(LOG_WARNING, "MP: Failed to open media: '%s'", m->path);
	return false;
}

bool open_container(struct mp_media *m)
{
	if (!local_file_acceptable(m))
		return false;

	const AVInputFormat *format = nullptr;
	if (m->format_name && *m->format_name) {
		format = av_find_input_format(m->format_name);
		if (!format)
			mp_log_url(LOG_INFO, "MP: Unable to find input format for '%s'", m->path);
	}

	AVDictionary *opts = nullptr;
	if (m->buffering && !m->is_local_file && strncmp(m->path, "rist", 4) != 0)
		av_dict_set_int(&opts, "buffer_size", m->buffering, 0);

	m->container = avformat_alloc_context();
	if (!m->container) {
		av_dict_free(&opts);
		return false;
	}
	if (m->buffering == 0)
		m->container->flags |= AVFMT_FLAG_NOBUFFER;
	if (is_network_path(m)) {
		/* The RTMP protocols read "timeout" as a time to wait for an incoming
		 * connection and turn into a listener; they get only the generic time-out. */
		if (strncmp(m->path, "rtmp", 4) != 0)
			av_dict_set(&opts, "timeout", NETWORK_TIMEOUT_US, 0);
		av_dict_set(&opts, "rw_timeout", NETWORK_TIMEOUT_US, 0);
		m->container->interrupt_callback.callback = interrupt_callback;
		m->container->interrupt_callback.opaque = m;
	}

	mp_media_begin_io(m);
	int ret = avformat_open_input(&m->container, m->path, format, opts ? &opts : nullptr);
	av_dict_free(&opts);
	if (ret < 0) {
		pthread_mutex_lock(&m->mutex);
		bool reconnecting = m->reconnecting;
		pthread_mutex_unlock(&m->mutex);
		if (!reconnecting)
			mp_log_url(LOG_WARNING, "MP: Failed to open media: '%s'", m->path);
		return false;
	}

	mp_media_begin_io(m);
	if (avformat_find_stream_info(m->container, nullptr) < 0) {
		mp_log_url(LOG_WARNING, "MP: Failed to find stream info for '%s'", m->path);
		return false;
	}

	m->input_size = m->is_local_file && m->container->pb ? avio_size(m->container->pb) : -1;
	pthread_mutex_lock(&m->mutex);
	m->reconnecting = false;
	m->container_open = true;
	pthread_mutex_unlock(&m->mutex);
	m->has_video = mp_decoder_open(&m->video, m, false, m->hw);
	m->has_audio = mp_decoder_open(&m->audio, m, true, m->hw);
	if (!m->has_video && !m->has_audio) {
		mp_log_url(LOG_WARNING, "MP: Could not initialize audio or video: '%s'", m->path);
		return false;
	}
	return true;
}

/* The local input is shorter now than when it was opened. */
bool input_cut_short(struct mp_media *m)
{
	if (m->input_size <= 0 || !m->container->pb)
		return false;
	int64_t size = avio_size(m->container->pb);
	return size >= 0 && size < m->input_size;
}

/* The media time reached by the present streams. */
int64_t reached_pts(const struct mp_media *m)
{
	int64_t base = 0;
	if (m->has_video && m->video.next_pts > base)
		base = m->video.next_pts;
	if (m->has_audio && m->audio.next_pts > base)
		base = m->audio.next_pts;
	return base;
}

int seek_demuxer(struct mp_media *m, int64_t pos)
{
	AVStream *stream = m->container->streams[0];
	if (m->container->duration == AV_NOPTS_VALUE)
		return av_seek_frame(m->container, 0, pos, AVSEEK_FLAG_FRAME);
	return av_seek_frame(m->container, 0, av_rescale_q(pos, AV_TIME_BASE_Q, stream->time_base),
			     AVSEEK_FLAG_BACKWARD);
}

/* Where a rewind to start (µs) seeks.  With reordered frames the first packet is decoded
 * before the start time, and demuxers that seek by decoding time would skip the first
 * frames on a seek to the start time itself: the first packet's time is used once it has
 * been seen, else the start time less the stream's reorder delay. */
int64_t rewind_target(const struct mp_media *m, int64_t start)
{
	if (m->first_dts_set)
		return m->first_dts_us < start ? m->first_dts_us : start;
	const AVStream *stream = m->container->streams[0];
	int delay = stream->codecpar->video_delay;
	AVRational rate = stream->r_frame_rate;
	if (delay > 0 && rate.num > 0 && rate.den > 0)
		return start - av_rescale_q(delay, av_inv_q(rate), AV_TIME_BASE_Q);
	return start;
}

/* Moves to pos (µs) and empties the decoders.  rewind: pos is the start of the input. */
void seek_to(struct mp_media *m, int64_t pos, bool rewind = false)
{
	if (m->is_local_file) {
		int64_t target = rewind ? rewind_target(m, pos) : pos;
		int ret = seek_demuxer(m, target);
		if (ret < 0 && target != pos)
			ret = seek_demuxer(m, pos);
		if (ret < 0) {
			char err[AV_ERROR_MAX_STRING_SIZE];
			av_strerror(ret, err, sizeof(err));
			blog(LOG_WARNING, "MP: Failed to seek: %s", err);
		}
	}

	/* A network input is not rewound, but a decoder that was drained at the end of the
	 * input takes no packets until it is flushed. */
	if (m->has_video && (m->is_local_file || m->video.draining))
		mp_decoder_flush(&m->video);
	/* Both decoders are emptied before the picture at the target is looked for: audio
	 * read on the way there belongs to the new position and must not be dropped. */
	if (m->has_audio && (m->is_local_file || m->audio.draining))
		mp_decoder_flush(&m->audio);
	if (m->has_video && m->is_local_file && m->seek_next_ts && m->paused && m->preload_cb) {
		if (mp_media_prepare_frames(m))
			mp_media_next_video(m, true);
		/* The seek is served: the frames that follow are paced as usual. */
		m->seek_next_ts = false;
	}
}

bool media_reset(struct mp_media *m)
{
	int64_t base = reached_pts(m);
	m->base_ts += base;
	int64_t offset = base - m->next_pts_ns;

	m->eof = false;
	m->seek_next_ts = false;
	int64_t start = m->container->start_time;
	seek_to(m, start == AV_NOPTS_VALUE ? 0 : start, true);

	pthread_mutex_lock(&m->mutex);
	bool stopping = m->stopping;
	m->stopping = false;
	bool active = m->active;
	pthread_mutex_unlock(&m->mutex);

	if (!mp_media_prepare_frames(m))
		return false;

	int64_t first = mp_media_min_ready_pts(m);
	m->start_ts = m->next_pts_ns = first;
	if (active) {
		if (!m->play_sys_ts)
			m->play_sys_ts = (int64_t)os_gettime_ns();
		if (m->next_ns)
			m->next_ns += offset;
	} else {
		m->play_sys_ts = (int64_t)os_gettime_ns();
		m->next_ns = 0;
	}
	m->paused = false;
	pthread_mutex_lock(&m->mutex);
	m->pause = false;
	pthread_mutex_unlock(&m->mutex);

	if (!active && m->is_local_file && m->preload_cb)
		mp_media_next_video(m, true);
	if (stopping && m->stop_cb)
		mp_media_callback(m, [m] { m->stop_cb(m->opaque); });
	return true;
}

void reset_clock(struct mp_media *m)
{
	m->base_ts += reached_pts(m);
	m->play_sys_ts = (int64_t)os_gettime_ns();
	m->start_ts = m->next_pts_ns = mp_media_min_ready_pts(m);
	m->next_ns = 0;
}

/* Sleeps until the next frames are due; true when they are not due yet after the
 * longest slice, so this pass only looks at the flags. */
bool pace(struct mp_media *m)
{
	uint64_t now = os_gettime_ns();
	if (m->next_ns == 0) {
		m->next_ns = now;
		return false;
	}
	if (m->next_ns <= now)
		return false;
	uint64_t ms = (m->next_ns - now + 500000) / 1000000;
	bool timeout = ms > MAX_SLEEP_MS;
	os_sleep_ms((uint32_t)(timeout ? MAX_SLEEP_MS : ms));
	return timeout;
}

void schedule_next(struct mp_media *m)
{
	int64_t t = mp_media_min_ready_pts(m);
	if (m->seek_next_ts) {
		/* Continue the timestamps from where the seek left so that they keep rising
		 * and the pacing does not jump. */
		m->seek_next_ts = false;
		m->base_ts += m->next_pts_ns - t;
	} else {
		int64_t delta = t - m->next_pts_ns;
		if (delta < 0 || delta > MAX_DELTA_NS)
			delta = 0;
		m->next_ns += (uint64_t)delta;
	}
	m->next_pts_ns = t;
}

bool run_thread(struct mp_media *m)
{
	if (!open_container(m) || !media_reset(m))
		return false;

	for (;;) {
		pthread_mutex_lock(&m->mutex);
		bool is_active = m->active;
		bool pause = m->pause;
		pthread_mutex_unlock(&m->mutex);

		bool timeout = false;
		const bool idle = !is_active || pause;
		if (idle) {
			if (os_sem_wait(m->sem) < 0)
				return false;
			if (pause)
				reset_clock(m);
		} else {
			timeout = pace(m);
		}

		pthread_mutex_lock(&m->mutex);
		bool reset = m->reset;
		bool kill = m->kill;
		bool seek = m->seek;
		bool clock = m->reset_clock;
		m->reset = m->kill = m->seek = m->reset_clock = false;
		m->paused = m->pause;
		is_active = m->active;
		int64_t seek_pos = m->seek_pos;
		pthread_mutex_unlock(&m->mutex);

		if (kill)
			return true;
		if (reset) {
			if (!media_reset(m))
				return false;
			continue;
		}
		if (seek) {
			m->seek_next_ts = true;
			seek_to(m, seek_pos);
			continue;
		}
		if (clock) {
			reset_clock(m);
			continue;
		}
		/* A pass that woke from the idle wait has not started the clock: the play that
		 * woke it is paced from the next pass on, or the whole input would go out at
		 * once. */
		if (idle || m->paused || !is_active || timeout)
			continue;

		if (m->has_video)
			mp_media_next_video(m, false);
		if (m->has_audio)
			mp_media_next_audio(m);
		if (!mp_media_prepare_frames(m))
			return false;

		bool video_ended = !m->has_video || !m->video.frame_ready;
		bool audio_ended = !m->has_audio || !m->audio.frame_ready;
		if (video_ended && audio_ended) {
			pthread_mutex_lock(&m->mutex);
			const bool looping = m->looping;
			if (!looping) {
				m->active = false;
				m->stopping = true;
			}
			pthread_mutex_unlock(&m->mutex);
			/* A looping input that was cut short (a copy over it, a failing drive), or
			 * that has nothing to show after its rewind, would go round for good
			 * showing nothing or broken pictures: the engine ends as failed, and its
			 * owner opens the file again. */
			if (looping && input_cut_short(m)) {
				mp_log_url(LOG_WARNING, "MP: '%s' can no longer be read", m->path);
				return false;
			}
			if (!media_reset(m))
				return false;
			if (looping && mp_media_min_ready_pts(m) == INT64_MAX) {
				mp_log_url(LOG_WARNING, "MP: '%s' can no longer be read", m->path);
				return false;
			}
			continue;
		}
		schedule_next(m);
	}
}

void free_engine(struct mp_media *m);

void *media_thread(void *opaque)
{
	struct mp_media *m = (struct mp_media *)opaque;
	os_set_thread_name("mp_media_thread");
	if (!run_thread(m)) {
		if (m->fail_cb)
			mp_media_callback(m, [m] { m->fail_cb(m->opaque); });
		if (m->stop_cb)
			mp_media_callback(m, [m] { m->stop_cb(m->opaque); });
	}

	pthread_mutex_lock(&m->mutex);
	m->thread_done = true;
	const bool abandoned = m->abandoned;
	pthread_mutex_unlock(&m->mutex);
	if (abandoned) {
		/* The owner has gone: nobody joins this thread (it is detached) or frees
		 * the record but this thread. */
		free_engine(m);
		bfree(m);
	} else {
		os_event_signal(m->done_event);
	}
	return nullptr;
}

/* Sets flags under the lock and wakes the thread. */
template <typename F> void control(struct mp_media *m, F change)
{
	if (!m || !m->mutex_valid)
		return;
	pthread_mutex_lock(&m->mutex);
	change();
	pthread_mutex_unlock(&m->mutex);
	os_sem_post(m->sem);
}

} // namespace

bool mp_media_open(struct mp_media *m, const struct mp_media_options *options)
{
	memset(m, 0, sizeof(*m));
	init_process_once();

	if (pthread_mutex_init(&m->mutex, nullptr) != 0) {
		blog(LOG_WARNING, "MP: Failed to init mutex");
		return false;
	}
	m->mutex_valid = true;
	if (pthread_mutex_init(&m->cb_mutex, nullptr) != 0) {
		blog(LOG_WARNING, "MP: Failed to init mutex");
		mp_media_close(m);
		return false;
	}
	m->cb_mutex_valid = true;
	if (os_sem_init(&m->sem, 0) != 0 ||
	    os_event_init(&m->done_event, OS_EVENT_TYPE_MANUAL) != 0) {
		blog(LOG_WARNING, "MP: Failed to init semaphore");
		mp_media_close(m);
		return false;
	}

	m->path = bstrdup(options->path ? options->path : "");
	m->format_name = options->format && *options->format ? bstrdup(options->format) : nullptr;
	m->buffering = options->buffering;
	m->is_local_file = options->is_local_file;
	m->speed = options->is_local_file && options->speed >= 1 && options->speed <= 200
		       ? options->speed
		       : 100;
	m->force_range = options->force_range;
	m->is_linear_alpha = options->is_linear_alpha;
	m->hw = options->hardware_decoding;
	m->reconnecting = options->reconnecting;
	m->opaque = options->opaque;
	m->video_cb = options->video_cb;
	m->preload_cb = options->preload_cb;
	m->seek_cb = options->seek_cb;
	m->audio_cb = options->audio_cb;
	m->stop_cb = options->stop_cb;
	m->fail_cb = options->fail_cb;

	if (pthread_create(&m->thread, nullptr, media_thread, m) != 0) {
		blog(LOG_WARNING, "MP: Could not create media thread");
		mp_media_close(m);
		return false;
	}
	m->thread_valid = true;
	return true;
}

bool mp_media_container_open(struct mp_media *m)
{
	if (!m || !m->mutex_valid)
		return false;
	pthread_mutex_lock(&m->mutex);
	bool open = m->container_open;
	pthread_mutex_unlock(&m->mutex);
	return open;
}

namespace
{

/* Asks the thread to end: a stop first, so that the owner hears it. */
void end_thread(struct mp_media *m)
{
	mp_media_stop(m);
	control(m, [m] { m->kill = true; });
}

/* Keeps the module holding this code loaded for good: a detached engine thread still
 * runs it after its owner is gone, the module's unload included. */
void pin_module()
{
	Dl_info info;
	if (dladdr(reinterpret_cast<void *>(&pin_module), &info) && info.dli_fname)
		dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
}

void free_engine(struct mp_media *m)
{
	mp_decoder_free(&m->video);
	mp_decoder_free(&m->audio);
	for (size_t i = 0; i < m->packet_pool.num; i++)
		av_packet_free(&m->packet_pool.array[i]);
	da_free(m->packet_pool);
	avformat_close_input(&m->container);
	mp_media_free_scaler(m);
	if (m->mutex_valid)
		pthread_mutex_destroy(&m->mutex);
	if (m->cb_mutex_valid)
		pthread_mutex_destroy(&m->cb_mutex);
	os_sem_destroy(m->sem);
	os_event_destroy(m->done_event);
	bfree(m->path);
	bfree(m->format_name);
	memset(m, 0, sizeof(*m));
}

} // namespace

void mp_media_close(struct mp_media *m)
{
	if (m->thread_valid) {
		end_thread(m);
		pthread_join(m->thread, nullptr);
	}
	free_engine(m);
}

struct mp_media *mp_media_create(const struct mp_media_options *options)
{
	auto *m = static_cast<struct mp_media *>(bzalloc(sizeof(struct mp_media)));
	if (mp_media_open(m, options))
		return m;
	bfree(m);
	return nullptr;
}

bool mp_media_destroy(struct mp_media *m, uint32_t timeout_ms)
{
	if (!m)
		return true;
	bool ended = !m->thread_valid;
	if (!ended) {
		end_thread(m);
		ended = os_event_timedwait(m->done_event, timeout_ms) == 0;
	}
	if (ended) {
		mp_media_close(m);
		bfree(m);
		return true;
	}

	/* The thread is held.  Once abandoned is set (after any callback under way has
	 * returned) it calls the owner no more and frees the record itself: the record is
	 * not touched after the locks are left. */
	const pthread_t thread = m->thread;
	pthread_mutex_lock(&m->cb_mutex);
	pthread_mutex_lock(&m->mutex);
	const bool done = m->thread_done;
	if (!done) {
		m->abandoned = true;
		mp_log_url(LOG_WARNING,
			   "MP: The engine of '%s' does not end; it is left to end by itself",
			   m->path);
		pin_module();
	}
	pthread_mutex_unlock(&m->mutex);
	pthread_mutex_unlock(&m->cb_mutex);
	if (done) {
		mp_media_close(m);
		bfree(m);
		return true;
	}
	pthread_detach(thread);
	return false;
}

void mp_media_play(struct mp_media *m, bool loop, bool reconnecting)
{
	control(m, [&] {
		if (m->active)
			m->reset = true;
		m->looping = loop;
		m->active = true;
		m->reconnecting = reconnecting;
	});
}

void mp_media_play_pause(struct mp_media *m, bool pause)
{
	control(m, [&] {
		if (m->active) {
			m->pause = pause;
			m->reset_clock = !pause;
		}
	});
}

void mp_media_stop(struct mp_media *m)
{
	control(m, [&] {
		if (m->active) {
			m->reset = true;
			m->active = false;
			m->stopping = true;
		}
	});
}

void mp_media_seek(struct mp_media *m, int64_t ms)
{
	control(m, [&] {
		if (m->active) {
			m->seek = true;
			m->seek_pos = ms * 1000;
		}
	});
}
