// Views: 64 output channels of one source each, rendered in order; the main view whose
// channels feed the program output and emit "channel_change".
#include "zub-internal.h"
#include "util/base.h"
#include "zub-source-internal.h"

// Holds one counted source reference per channel and draws the channels in array order. A setter
// swaps the pointer under channels_mutex and, after unlocking, activates the new source, then
// deactivates and releases the old one. The main view is embedded in the global zub data and
// shares the getter and render code with views from zub_view_create, but its setter also emits a
// signal whose handlers can substitute the source.
static void release_source(zub_source_t *source)
{
	zub_object_release(reinterpret_cast<zub_object_t *>(source));
}

bool zub_view_init_lock(struct zub_view *view)
{
	if (pthread_mutex_init(&view->channels_mutex, nullptr) != 0) {
		blog(LOG_ERROR, "zub_view_init: Failed to create mutex");
		return false;
	}
	return true;
}

// Leaves the struct's own memory alone, which suits a view embedded in another struct; unlike
// zub_view_destroy, it deactivates nothing.
void zub_view_free(struct zub_view *view)
{
	for (zub_source_t *&source : view->channels) {
		if (source)
			release_source(source);
		source = nullptr;
	}
	pthread_mutex_destroy(&view->channels_mutex);
}

zub_view_t *zub_view_create(void)
{
	// Zeroed memory makes the channels start out null, which the loops over them test for.
	struct zub_view *view = static_cast<struct zub_view *>(bzalloc(sizeof(struct zub_view)));
	if (!zub_view_init_lock(view)) {
		bfree(view);
		return nullptr;
	}
	return view;
}

void zub_view_destroy(zub_view_t *view)
{
	if (!view)
		return;

	for (zub_source_t *&source : view->channels) {
		if (source) {
			zub_source_deactivate(source, AUX_VIEW);
			release_source(source);
		}
		source = nullptr;
	}
	pthread_mutex_destroy(&view->channels_mutex);
	bfree(view);
}

void zub_view_set_source(zub_view_t *view, uint32_t channel, zub_source_t *source)
{
	if (!view || channel >= MAX_CHANNELS)
		return;

	pthread_mutex_lock(&view->channels_mutex);
	source = zub_source_get_ref(source);
	zub_source_t *prev = view->channels[channel];
	view->channels[channel] = source;
	pthread_mutex_unlock(&view->channels_mutex);

	// A source set again on its own channel is activated a second time before its earlier
	// activation is undone.
	if (source)
		zub_source_activate(source, AUX_VIEW);
	if (prev) {
		zub_source_deactivate(prev, AUX_VIEW);
		release_source(prev);
	}
}

zub_source_t *zub_view_get_source(zub_view_t *view, uint32_t channel)
{
	if (!view || channel >= MAX_CHANNELS)
		return nullptr;

	// Taking the reference under the lock keeps a concurrent setter from releasing the source
	// first; the caller must release the result.
	pthread_mutex_lock(&view->channels_mutex);
	zub_source_t *source = zub_source_get_ref(view->channels[channel]);
	pthread_mutex_unlock(&view->channels_mutex);
	return source;
}

void zub_view_render(zub_view_t *view)
{
	if (!view)
		return;

	pthread_mutex_lock(&view->channels_mutex);
	for (zub_source_t *&source : view->channels) {
		if (!source)
			continue;
		if (zub_source_removed(source)) {
			release_source(source);
			source = nullptr;
		} else {
			zub_source_video_render(source);
		}
	}
	pthread_mutex_unlock(&view->channels_mutex);
}

void zub_set_output_source(uint32_t channel, zub_source_t *source)
{
	if (!zub || channel >= MAX_CHANNELS)
		return;
	struct zub_view *view = &zub->data.main_view;

	pthread_mutex_lock(&view->channels_mutex);
	source = zub_source_get_ref(source);
	zub_source_t *prev = view->channels[channel];

	calldata_t params = {0};
	calldata_set_int(&params, "channel", channel);
	calldata_set_ptr(&params, "prev_source", prev);
	calldata_set_ptr(&params, "source", source);
	// Handlers run with channels_mutex held and while the channel still contains prev.
	signal_handler_signal(zub->signals, "channel_change", &params);

	zub_source_t *replaced = static_cast<zub_source_t *>(calldata_ptr(&params, "source"));
	if (replaced != source) {
		// The pointer read back is borrowed, so it needs its own reference before the channel can
		// keep it.
		replaced = zub_source_get_ref(replaced);
		if (source)
			release_source(source);
		source = replaced;
	}
	calldata_free(&params);

	view->channels[channel] = source;
	pthread_mutex_unlock(&view->channels_mutex);

	if (source)
		zub_source_activate(source, MAIN_VIEW);
	if (prev) {
		zub_source_deactivate(prev, MAIN_VIEW);
		release_source(prev);
	}
}

zub_source_t *zub_get_output_source(uint32_t channel)
{
	return zub ? zub_view_get_source(&zub->data.main_view, channel) : nullptr;
}

void zub_render_main_view(void)
{
	if (zub)
		zub_view_render(&zub->data.main_view);
}
