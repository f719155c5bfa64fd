/* The delayed reopening of a lost network input: one thread per loss, which waits the
 * reconnect delay (cut short when the source is updated or destroyed), then opens and
 * starts the engine again.  Every thread is joined before the next one starts, on update
 * and on destroy. */
#include "ffmpeg-source-internal.h"

#include "zub.h"

static int default_wait(struct os_event_data *event, uint32_t ms)
{
	return os_event_timedwait(event, ms);
}

static std::atomic<ffmpeg_source_wait_func> reconnect_wait{default_wait};

void ffmpeg_source_set_reconnect_wait(ffmpeg_source_wait_func wait)
{
	reconnect_wait = wait ? wait : default_wait;
}

static void *reconnect_thread(void *data)
{
	auto *s = static_cast<struct ffmpeg_source_instance *>(data);
	os_set_thread_name("ffmpeg_source_reconnect");

	reconnect_wait.load()(s->stop_event, (uint32_t)s->reconnect_delay_sec * 1000);
	if (s->stop_reconnect || s->media_valid)
		return nullptr;

	const bool active = zub_source_active(s->source);
	if (!s->close_when_inactive || active)
		ffmpeg_source_open(s);
	if (!s->restart_on_activate || active)
		ffmpeg_source_start(s);
	return nullptr;
}

void ffmpeg_source_stop_reconnect(struct ffmpeg_source_instance *s)
{
	if (!s->reconnect_thread_valid)
		return;
	s->stop_reconnect = true;
	os_event_signal(s->stop_event);
	pthread_join(s->reconnect_thread, nullptr);
	s->reconnect_thread_valid = false;
}

void ffmpeg_source_start_reconnect(struct ffmpeg_source_instance *s)
{
	ffmpeg_source_stop_reconnect(s);
	s->stop_reconnect = false;
	os_event_reset(s->stop_event);
	if (pthread_create(&s->reconnect_thread, nullptr, reconnect_thread, s) != 0) {
		FF_BLOG(LOG_WARNING, "Could not create reconnect thread");
		return;
	}
	s->reconnect_thread_valid = true;
}
