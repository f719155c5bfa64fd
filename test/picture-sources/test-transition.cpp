/* The test transition type and the exported stand-ins of the core's transition calls. */
#include "test-transition.h"

#include "zub-source-filters.h"
#include "zub-source-object.h"

#include <cstring>

namespace
{

// Implements the core's transition calls on top of one plain record per transition source, so a
// test decides what they report and reads back what was asked. Registration ties the callbacks to
// four ids; create makes the record and destroy frees it with its source. Start and set both write
// the journal, then swap the held picture through show, and render draws that picture.
const char *name_of(void *)
{
	return "test transition";
}

void *create(zub_data_t *, zub_source_t *source)
{
	// The source pointer is kept without taking a reference, so destroy releases only the shown
	// picture.
	TestTransition *t = new TestTransition();
	t->source = source;
	return t;
}

void destroy(void *data)
{
	TestTransition *t = static_cast<TestTransition *>(data);
	zub_source_release(t->shown);
	delete t;
}

void render(void *data, gs_effect_t *)
{
	TestTransition *t = static_cast<TestTransition *>(data);
	if (t->shown)
		zub_source_video_render(t->shown);
}

bool audio(void *, uint64_t *, struct zub_source_audio_mix *, uint32_t, size_t, size_t)
{
	return false;
}

void show(TestTransition *t, zub_source_t *source)
{
	zub_source_t *old = t->shown;
	// The new reference is taken before the old one is released, so showing the same source again
	// can't drop its last reference in between.
	t->shown = source ? zub_source_get_ref(source) : nullptr;
	zub_source_release(old);
}

} // namespace

void register_test_transitions()
{
	for (const char *id :
	     {"fade_transition", "cut_transition", "swipe_transition", "slide_transition"}) {
		struct zub_source_info info = {};
		info.id = id;
		info.type = ZUB_SOURCE_TYPE_TRANSITION;
		info.output_flags = ZUB_SOURCE_VIDEO | ZUB_SOURCE_CUSTOM_DRAW;
		info.get_name = name_of;
		info.create = create;
		info.destroy = destroy;
		info.video_render = render;
		info.audio_render = audio;
		zub_register_source(&info);
	}
}

TestTransition *test_transition(zub_source_t *transition)
{
	// The cast is unchecked: a non-null source must be of the type registered here.
	return transition ? static_cast<TestTransition *>(zub_obj_get_data(transition)) : nullptr;
}

std::string picture_name(zub_source_t *image)
{
	if (!image)
		return "null";
	zub_data_t *settings = zub_source_get_settings(image);
	// The text is copied before the settings are released. "/tmp/a/red.png" has its last slash at
	// 6, so the name starts at 7: "red.png". Without a slash, npos + 1 wraps to 0 and the whole
	// text stays.
	std::string file = zub_data_get_string(settings, "file");
	zub_data_release(settings);
	return file.substr(file.rfind('/') + 1);
}

extern "C" {

EXPORT bool zub_transition_start(zub_source_t *transition, enum zub_transition_mode,
				 uint32_t duration_ms, zub_source_t *dest)
{
	TestTransition *t = test_transition(transition);
	t->calls.push_back("start:" + picture_name(dest) + ":" + std::to_string(duration_ms));
	show(t, dest);
	return true;
}

EXPORT void zub_transition_set(zub_source_t *transition, zub_source_t *source)
{
	TestTransition *t = test_transition(transition);
	t->calls.push_back("set:" + picture_name(source));
	show(t, source);
}

EXPORT float zub_transition_get_time(zub_source_t *transition)
{
	return test_transition(transition)->time;
}

EXPORT zub_source_t *zub_transition_get_active_source(zub_source_t *transition)
{
	TestTransition *t = test_transition(transition);
	// The caller gets a reference of its own and has to release it.
	return t->shown ? zub_source_get_ref(t->shown) : nullptr;
}

EXPORT void zub_transition_set_size(zub_source_t *transition, uint32_t cx, uint32_t cy)
{
	TestTransition *t = test_transition(transition);
	t->cx = cx;
	t->cy = cy;
}

EXPORT void zub_transition_set_alignment(zub_source_t *transition, uint32_t alignment)
{
	test_transition(transition)->alignment = alignment;
}

EXPORT void zub_transition_set_scale_type(zub_source_t *transition,
					  enum zub_transition_scale_type type)
{
	test_transition(transition)->scale_type = type;
}

EXPORT bool zub_source_audio_pending(const zub_source_t *source)
{
	return test_transition(const_cast<zub_source_t *>(source))->audio_pending;
}

EXPORT uint64_t zub_source_get_audio_timestamp(const zub_source_t *source)
{
	return test_transition(const_cast<zub_source_t *>(source))->audio_ts;
}

EXPORT void zub_source_get_audio_mix(const zub_source_t *source, struct zub_source_audio_mix *audio)
{
	TestTransition *t = test_transition(const_cast<zub_source_t *>(source));
	// Copies plane pointers, not samples: the test keeps the buffers alive, and planes it didn't
	// set are null.
	for (size_t mix = 0; mix < MAX_AUDIO_MIXES; mix++)
		for (size_t ch = 0; ch < MAX_AUDIO_CHANNELS; ch++)
			audio->output[mix].data[ch] = t->planes[mix][ch];
}
}
