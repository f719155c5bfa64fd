/* The media playback engine: plays one media file or network stream on a thread of its
 * own, decoding its best video and audio streams, converting pictures into a layout the
 * core takes, pacing them against the system clock and handing every due frame and audio
 * block to its owner's callbacks.  Timestamps keep rising across loops, seeks and
 * restarts.
 *
 * Threads: the control functions (play, pause, stop, seek) may be called from any thread;
 * open, close, create and destroy from the owner's thread only, never from inside a
 * callback.  Every callback runs on the engine thread, and the records it receives are
 * valid only during the call.
 *
 * A local file path (no URL, no forced input format) must name a regular file: a FIFO or
 * a device there is refused without waiting on it.  A network input or a device can still
 * hold the engine thread in a read that nothing interrupts; mp_media_destroy bounds its
 * wait for such a thread. */
#pragma once

#include "mp-decode.h"

#include "zub-source-frame.h"
#include "util/darray.h"
#include "util/threading.h"

#include <pthread.h>

extern "C" {
#include <libswscale/swscale.h>
}

typedef void (*mp_video_cb)(void *opaque, struct zub_source_frame *frame);
typedef void (*mp_audio_cb)(void *opaque, struct zub_source_audio *audio);
typedef void (*mp_stop_cb)(void *opaque);

/* What the owner fills to open an engine.  Every callback is optional. */
struct mp_media_options {
	void *opaque;           /* passed back to every callback */
	mp_video_cb video_cb;   /* a frame is due for display */
	mp_video_cb preload_cb; /* first frame of a local input, decoded ahead of playing */
	mp_video_cb seek_cb;    /* the frame found by a seek while paused */
	mp_audio_cb audio_cb;   /* an audio block is due */
	mp_stop_cb stop_cb;     /* playback ended, was stopped, or the engine failed */
	mp_stop_cb fail_cb;     /* the input could not be opened or read; stop_cb follows */

	const char *path;                  /* file path or URL; copied */
	const char *format;                /* input format to force, or null/empty; copied */
	int buffering;                     /* network receive buffer in bytes; 0 also turns off the
					      demuxer's own buffering */
	int speed;                         /* percent, 1..200; local inputs only */
	enum video_range_type force_range; /* 0: from the stream */
	bool is_linear_alpha;
	bool hardware_decoding;
	bool is_local_file; /* seekable and paced like a file */
	/* The input is being reopened after a loss: a failure to open it is not logged
	 * again.  Taken before the thread starts, since the open may fail before play. */
	bool reconnecting;
};

/* The engine.  Zero it before mp_media_open.  Once mp_media_container_open says so, the
 * owner may read container (duration, start time, streams); it may read the decoders'
 * next_pts at any time.  Everything else belongs to the engine thread except the control
 * flags, which are guarded by mutex. */
struct mp_media {
	AVFormatContext *container;

	mp_video_cb video_cb;
	mp_video_cb preload_cb;
	mp_video_cb seek_cb;
	mp_audio_cb audio_cb;
	mp_stop_cb stop_cb;
	mp_stop_cb fail_cb;
	void *opaque;

	char *path;
	char *format_name;
	int buffering;
	int speed;

	/* Conversion of decoded pictures that have no direct counterpart in the core; the
	 * scaler is made for the picture size and format it was created with and made again
	 * when either changes. */
	enum AVPixelFormat scale_format;
	struct SwsContext *scaler;
	uint8_t *scale_planes[4];
	int scale_linesizes[4];
	int scaler_width;
	int scaler_height;
	enum AVPixelFormat scaler_src_format;

	DARRAY(AVPacket *) packet_pool;

	struct mp_decoder video;
	struct mp_decoder audio;

	bool is_local_file;
	bool reconnecting;
	bool has_video;
	bool has_audio;
	bool eof; /* the demuxer reached the end of the input */
	bool hw;

	struct zub_source_frame frame;
	enum video_colorspace cur_space;
	enum video_range_type cur_range;
	enum video_range_type force_range;
	bool is_linear_alpha;

	int64_t play_sys_ts; /* system ns at which the current pass started */
	int64_t next_pts_ns; /* media ns of the frames due now */
	uint64_t next_ns;    /* system ns at which the next frames are due; 0: not started */
	int64_t start_ts;    /* media ns at which the current pass started */
	int64_t base_ts;     /* media ns of all earlier passes */

	uint64_t interrupt_poll_ts;
	/* Engine thread: when the blocking network call under way began.  A server that
	 * keeps the connection open but sends nothing is given up on after the network
	 * time-out, which protocols such as RTMP do not apply to their own socket. */
	uint64_t io_start_ts;
	/* Engine thread: the network time-out fired; the input is dead, and every later
	 * call on it is aborted at once so that the stop is reported without another wait. */
	bool io_timed_out;

	pthread_mutex_t mutex;
	os_sem_t *sem;
	bool mutex_valid;

	/* Held by the engine thread around every callback.  A bounded destroy that gives up
	 * on the thread takes it to set abandoned, so that no callback runs into an owner
	 * that is gone. */
	pthread_mutex_t cb_mutex;
	bool cb_mutex_valid;
	/* Under mutex (abandoned also under cb_mutex): the thread has finished its work; the
	 * owner let the engine go and the thread frees the record when it finishes. */
	bool thread_done;
	bool abandoned;
	/* Signalled by the thread when it has finished (thread_done set). */
	os_event_t *done_event;

	/* Control flags: written by the owner under mutex, each write followed by a post of
	 * sem; read and cleared by the engine thread under mutex once per pass. */
	bool stopping;
	bool looping;
	bool active;
	bool reset;
	bool kill;
	bool pause;
	bool reset_clock;
	bool seek;
	int64_t seek_pos; /* µs */

	/* Set by the engine thread under mutex once the input is open and its streams are
	 * known; the container is being filled in until then. */
	bool container_open;

	/* Engine thread: the frames after a seek are being looked for; the pause flag as
	 * the thread last took it. */
	bool seek_next_ts;
	bool paused;

	/* Engine thread: the size of a local input when it was opened (-1: unknown). */
	int64_t input_size;

	/* Engine thread: the decoding time (µs) of the first packet of stream 0, which lies
	 * before the start time when frames are reordered; rewinding seeks there so that no
	 * frame of the start is skipped. */
	bool first_dts_set;
	int64_t first_dts_us;

	pthread_t thread;
	bool thread_valid;
};

/* Fills media from options, copies path and format and starts the engine thread, which
 * opens the input, prepares the first frames and (for a local input with a preload
 * callback) preloads the first picture; it plays only after mp_media_play.
 * Result: false when the mutex, the semaphore or the thread cannot be made (warning
 * logged, media left zeroed). */
bool mp_media_open(struct mp_media *media, const struct mp_media_options *options);

/* Stops playback, ends and joins the thread (without a bound) and frees everything;
 * media is left zeroed.  A zeroed record is accepted. */
void mp_media_close(struct mp_media *media);

/* A record made on the heap and opened (mp_media_open); null when that fails. */
struct mp_media *mp_media_create(const struct mp_media_options *options);

/* Stops and frees a record of mp_media_create, waiting at most timeout_ms for the engine
 * thread.  A thread still held after that (in a read of a network input or a device that
 * nothing interrupts) is detached: it calls no callback any more, frees the record itself
 * when its read returns, and the module holding it stays loaded.  Null is accepted.
 * Result: true when the thread ended in time. */
bool mp_media_destroy(struct mp_media *media, uint32_t timeout_ms);

/* Whether the owner may read container: the input is open and its streams are known. */
bool mp_media_container_open(struct mp_media *media);

/* Starts playing (from the start when already playing).  loop: begin again at the end of
 * a local input; reconnecting: the input is being reopened after a loss, so a failure to
 * open it is not logged again. */
void mp_media_play(struct mp_media *media, bool loop, bool reconnecting);

/* While playing: pauses, or resumes with the clock restarted so that no burst of late
 * frames follows. */
void mp_media_play_pause(struct mp_media *media, bool pause);

/* While playing: stops, rewinds and calls the stop callback. */
void mp_media_stop(struct mp_media *media);

/* While playing or paused: moves to ms; when paused the picture found there goes to the
 * seek callback. */
void mp_media_seek(struct mp_media *media, int64_t ms);
