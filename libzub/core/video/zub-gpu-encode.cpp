// The GPU encode path: the pool of shared texture pairs, the queue the graphics thread
// fills and the thread that hands each texture to the attached encoders with the keyed
// mutex protocol.
#include "zub-gpu-encode.h"
#include "zub-encoder-internal.h"

static thread_local bool is_gpu_encode_thread = false;

static void *zub_gpu_encode_thread(void *param);

/* The pool holds three frames, so putting one back in front rebuilds a tiny queue. */
static void push_frame_front(struct circular_buffer *queue, const struct zub_tex_frame *frame)
{
	struct zub_tex_frame rest[3];
	size_t n = 0;
	while (queue->size && n < 3)
		circular_buffer_pop_front(queue, &rest[n++], sizeof(struct zub_tex_frame));
	circular_buffer_push_back(queue, frame, sizeof(*frame));
	for (size_t i = 0; i < n; i++)
		circular_buffer_push_back(queue, &rest[i], sizeof(struct zub_tex_frame));
}

static void destroy_frames(struct circular_buffer *queue)
{
	while (queue->size) {
		struct zub_tex_frame frame;
		circular_buffer_pop_front(queue, &frame, sizeof(frame));
		gs_texture_destroy(frame.tex);
		gs_texture_destroy(frame.tex_uv);
	}
	circular_buffer_free(queue);
}

/* Frees what set-up made; inside the graphics context with the lock held. */
static void zub_gpu_encode_free(struct zub_core_video *video)
{
	os_sem_destroy(video->gpu_encode_semaphore);
	os_event_destroy(video->gpu_encode_inactive);
	video->gpu_encode_semaphore = nullptr;
	video->gpu_encode_inactive = nullptr;
	destroy_frames(&video->gpu_encoder_queue);
	destroy_frames(&video->gpu_encoder_avail_queue);
}

static bool zub_gpu_encode_init(struct zub_core_video *video)
{
	__atomic_store_n(&video->gpu_encode_stop, false, __ATOMIC_RELEASE);

	const struct video_output_info *voi = video_output_get_info(video->video);
	if (!voi)
		return false;
	const bool p010 = voi->format == VIDEO_FORMAT_P010;

	for (int i = 0; i < 3; i++) {
		gs_texture_t *tex = nullptr;
		gs_texture_t *tex_uv = nullptr;
		const uint32_t flags = GS_RENDER_TARGET | GS_SHARED_KM_TEX;
		const bool made =
		    p010 ? gs_texture_create_p010(&tex, &tex_uv, voi->width, voi->height, flags)
			 : gs_texture_create_nv12(&tex, &tex_uv, voi->width, voi->height, flags);
		if (!made || !tex || !tex_uv) {
			gs_texture_destroy(tex);
			gs_texture_destroy(tex_uv);
			return false;
		}

		struct zub_tex_frame frame = {tex, tex_uv, gs_texture_get_shared_handle(tex), 0, 0,
					      0,   false};
		circular_buffer_push_back(&video->gpu_encoder_avail_queue, &frame, sizeof(frame));
	}

	if (os_sem_init(&video->gpu_encode_semaphore, 0) != 0)
		return false;
	if (os_event_init(&video->gpu_encode_inactive, OS_EVENT_TYPE_MANUAL) != 0)
		return false;
	if (pthread_create(&video->gpu_encode_thread, nullptr, zub_gpu_encode_thread, video) != 0)
		return false;

	os_event_signal(video->gpu_encode_inactive);
	video->gpu_encode_thread_initialized = true;
	return true;
}

static void zub_gpu_encode_stop_thread(struct zub_core_video *video)
{
	if (!video->gpu_encode_thread_initialized)
		return;
	__atomic_store_n(&video->gpu_encode_stop, true, __ATOMIC_RELEASE);
	os_sem_post(video->gpu_encode_semaphore);
	pthread_join(video->gpu_encode_thread, nullptr);
	video->gpu_encode_thread_initialized = false;
}

static bool zub_gpu_encoders_attached(struct zub_core_video *video)
{
	pthread_mutex_lock(&video->gpu_encoder_mutex);
	const bool attached = video->gpu_encoders.num != 0;
	pthread_mutex_unlock(&video->gpu_encoder_mutex);
	return attached;
}

/* With no encoder attached, stops and joins the thread and frees the path, when they
 * exist (they come and go together); false, doing nothing, while encoders are attached.
 * For the owner, with gpu_encode_owner_mutex held.  The join happens outside the graphics
 * context and gpu_encoder_mutex: the thread takes the lock to finish its frame, and
 * whatever it releases on its way out may enter the context. */
static bool zub_gpu_encode_teardown_idle(struct zub_core_video *video)
{
	if (zub_gpu_encoders_attached(video))
		return false;
	if (!video->gpu_encode_thread_initialized)
		return true;
	zub_gpu_encode_stop_thread(video);
	if (video->graphics)
		gs_enter_context(video->graphics);
	pthread_mutex_lock(&video->gpu_encoder_mutex);
	zub_gpu_encode_free(video);
	pthread_mutex_unlock(&video->gpu_encoder_mutex);
	if (video->graphics)
		gs_leave_context();
	return true;
}

void zub_gpu_encode_free_idle(struct zub_core_video *video)
{
	if (!video->gpu_encode_owner_mutex_valid)
		return;
	pthread_mutex_lock(&video->gpu_encode_owner_mutex);
	zub_gpu_encode_teardown_idle(video);
	pthread_mutex_unlock(&video->gpu_encode_owner_mutex);
}

bool zub_gpu_encode_add(struct zub_encoder *encoder)
{
	struct zub_core_video *video = &zub->video;
	bool success = true;

	pthread_mutex_lock(&video->gpu_encode_owner_mutex);
	/* A thread whose last encoder failed on it ended itself and waits to be joined. */
	zub_gpu_encode_teardown_idle(video);

	if (video->graphics)
		gs_enter_context(video->graphics);
	pthread_mutex_lock(&video->gpu_encoder_mutex);

	if (!video->gpu_encoders.num) {
		success = zub_gpu_encode_init(video);
		if (!success)
			zub_gpu_encode_free(video);
	}
	if (success)
		da_push_back(video->gpu_encoders, &encoder);

	pthread_mutex_unlock(&video->gpu_encoder_mutex);
	if (video->graphics)
		gs_leave_context();
	pthread_mutex_unlock(&video->gpu_encode_owner_mutex);

	if (success) {
		__atomic_add_fetch(&video->gpu_encoder_active, 1, __ATOMIC_ACQ_REL);
		video_output_gpu_encoder_attach(video->video);
	}
	return success;
}

void zub_gpu_encode_release(struct zub_encoder *encoder)
{
	struct zub_core_video *video = &zub->video;

	__atomic_sub_fetch(&video->gpu_encoder_active, 1, __ATOMIC_ACQ_REL);
	video_output_gpu_encoder_detach(video->video);

	pthread_mutex_lock(&video->gpu_encoder_mutex);
	da_erase_item(video->gpu_encoders, &encoder);
	const size_t remaining = video->gpu_encoders.num;
	pthread_mutex_unlock(&video->gpu_encoder_mutex);

	if (is_gpu_encode_thread) {
		/* The thread cannot wait for or join itself: it ends after this frame, and the
		 * next add or the video's free joins it and frees the path. */
		if (!remaining)
			__atomic_store_n(&video->gpu_encode_stop, true, __ATOMIC_RELEASE);
		return;
	}

	/* An add may have joined the thread and set the path up again meanwhile; whoever
	 * takes the owner lock first with no encoder attached tears the path down. */
	pthread_mutex_lock(&video->gpu_encode_owner_mutex);
	if (!zub_gpu_encode_teardown_idle(video) && video->gpu_encode_inactive)
		os_event_wait(video->gpu_encode_inactive);
	pthread_mutex_unlock(&video->gpu_encode_owner_mutex);
}

/* ---------------------------------------------------------------------------------------
 * The graphics thread's side */

static bool queue_one_interval(struct zub_core_video *video, bool raw_active, uint64_t timestamp,
			       int count)
{
	const bool duplicate =
	    !video->gpu_encoder_avail_queue.size || (video->gpu_encoder_queue.size && count > 1);

	if (duplicate) {
		if (!video->gpu_encoder_queue.size)
			return false;
		struct zub_tex_frame *newest =
		    static_cast<struct zub_tex_frame *>(circular_buffer_data(
			&video->gpu_encoder_queue,
			video->gpu_encoder_queue.size - sizeof(struct zub_tex_frame)));
		newest->count++;
		return true;
	}

	struct zub_tex_frame frame;
	circular_buffer_pop_front(&video->gpu_encoder_avail_queue, &frame, sizeof(frame));

	if (frame.released) {
		gs_texture_acquire_sync(frame.tex, frame.lock_key, UINT32_MAX);
		frame.released = false;
	}

	if (raw_active || count > 1) {
		gs_copy_texture(frame.tex, video->convert_textures_encode[0]);
	} else {
		gs_texture_t *tex = video->convert_textures_encode[0];
		gs_texture_t *tex_uv = video->convert_textures_encode[1];
		video->convert_textures_encode[0] = frame.tex;
		video->convert_textures_encode[1] = frame.tex_uv;
		frame.tex = tex;
		frame.tex_uv = tex_uv;
	}

	frame.count = 1;
	frame.timestamp = timestamp;
	frame.released = true;
	frame.handle = gs_texture_get_shared_handle(frame.tex);
	gs_texture_release_sync(frame.tex, ++frame.lock_key);
	circular_buffer_push_back(&video->gpu_encoder_queue, &frame, sizeof(frame));
	return true;
}

void gpu_encode_queue_frame(bool raw_active, uint64_t timestamp, int count)
{
	struct zub_core_video *video = &zub->video;
	while (count > 0) {
		if (!queue_one_interval(video, raw_active, timestamp, count))
			return;
		os_sem_post(video->gpu_encode_semaphore);
		count--;
	}
}

/* ---------------------------------------------------------------------------------------
 * The encode thread */

static void encode_with(zub_encoder_t *encoder, const struct zub_tex_frame *frame,
			uint64_t *lock_key, uint64_t *next_key, size_t index, size_t count)
{
	struct encoder_packet pkt = {};
	bool received = false;
	pkt.tb_num = encoder->timebase_num;
	pkt.tb_den = encoder->timebase_den;
	pkt.encoder = encoder;

	if (encoder_waits_for_pair(encoder, frame->timestamp))
		return;
	if (pause_window_check(&encoder->pause, frame->timestamp))
		return;

	encoder_apply_pending_update(encoder);
	if (!encoder->start_ts)
		__atomic_store_n(&encoder->start_ts, frame->timestamp, __ATOMIC_RELEASE);

	*next_key = index + 1 == count ? 0 : *next_key + 1;

	const bool success =
	    encoder->info.encode_texture(encoder->context.data, frame->handle, encoder->cur_pts,
					 *lock_key, next_key, &pkt, &received);
	encoder_deliver_packet(encoder, success, received, &pkt);

	*lock_key = *next_key;
	encoder->cur_pts += encoder->timebase_num;
}

static void *zub_gpu_encode_thread(void *param)
{
	struct zub_core_video *video = static_cast<struct zub_core_video *>(param);
	const uint64_t interval = video_output_get_frame_time(video->video);
	DARRAY(zub_encoder_t *) encoders;
	int skip = 1;

	da_init(encoders);
	is_gpu_encode_thread = true;
	os_set_thread_name("zub gpu encode thread");

	while (os_sem_wait(video->gpu_encode_semaphore) == 0) {
		if (__atomic_load_n(&video->gpu_encode_stop, __ATOMIC_ACQUIRE))
			break;
		if (skip > 0) {
			skip--;
			continue;
		}

		os_event_reset(video->gpu_encode_inactive);

		struct zub_tex_frame frame;
		pthread_mutex_lock(&video->gpu_encoder_mutex);
		circular_buffer_pop_front(&video->gpu_encoder_queue, &frame, sizeof(frame));
		video_output_count_gpu_frame(video->video);
		for (size_t i = 0; i < video->gpu_encoders.num; i++) {
			zub_encoder_t *encoder = zub_encoder_get_ref(video->gpu_encoders.array[i]);
			if (encoder)
				da_push_back(encoders, &encoder);
		}
		pthread_mutex_unlock(&video->gpu_encoder_mutex);

		uint64_t lock_key = frame.lock_key;
		uint64_t next_key = frame.lock_key;
		for (size_t i = 0; i < encoders.num; i++)
			encode_with(encoders.array[i], &frame, &lock_key, &next_key, i,
				    encoders.num);

		pthread_mutex_lock(&video->gpu_encoder_mutex);
		frame.lock_key = next_key;
		if (--frame.count > 0) {
			frame.timestamp += interval;
			push_frame_front(&video->gpu_encoder_queue, &frame);
			video_output_count_gpu_skipped(video->video);
		} else {
			circular_buffer_push_back(&video->gpu_encoder_avail_queue, &frame,
						  sizeof(frame));
		}
		pthread_mutex_unlock(&video->gpu_encoder_mutex);

		os_event_signal(video->gpu_encode_inactive);
		for (size_t i = 0; i < encoders.num; i++)
			zub_encoder_release(encoders.array[i]);
		da_resize(encoders, 0);

		/* Its last encoder failed on this thread: it ends here and is joined later. */
		if (__atomic_load_n(&video->gpu_encode_stop, __ATOMIC_ACQUIRE))
			break;
	}

	da_free(encoders);
	return nullptr;
}
