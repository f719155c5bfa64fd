// The core's raw media as other parts of the core and the host reach it: the raw outputs,
// raw frame receivers counted for the graphics thread, and the frame counters.
#include "zub-internal.h"
#include "media-io/video-io.h"

struct video_output *zub_get_video(void)
{
	return zub ? zub->video.video : nullptr;
}

struct audio_output *zub_get_audio(void)
{
	return zub ? zub->audio.audio : nullptr;
}

bool zub_connect_raw_video(video_t *video, const struct video_scale_info *conversion,
			   void (*callback)(void *param, struct video_data *frame), void *param)
{
	if (zub)
		__atomic_add_fetch(&zub->video.raw_active, 1, __ATOMIC_ACQ_REL);
	return video_output_connect(video, conversion, callback, param);
}

void zub_disconnect_raw_video(video_t *video,
			      void (*callback)(void *param, struct video_data *frame), void *param)
{
	if (zub)
		__atomic_sub_fetch(&zub->video.raw_active, 1, __ATOMIC_ACQ_REL);
	video_output_disconnect(video, callback, param);
}

uint64_t zub_get_frame_interval_ns(void)
{
	return zub ? zub->video.video_frame_interval_ns : 0;
}

uint32_t zub_get_total_frames(void)
{
	return zub ? __atomic_load_n(&zub->video.total_frames, __ATOMIC_RELAXED) : 0;
}

uint32_t zub_get_lagged_frames(void)
{
	return zub ? __atomic_load_n(&zub->video.lagged_frames, __ATOMIC_RELAXED) : 0;
}

bool zub_nv12_tex_active(void)
{
	return zub && zub->video.using_nv12_tex;
}

bool zub_p010_tex_active(void)
{
	return zub && zub->video.using_p010_tex;
}
