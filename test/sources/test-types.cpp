// The test source and filter types: each callback writes to the journal, so tests can
// check which callbacks ran, in which order and on which thread.
#include "sources-test.h"

namespace
{

// Expects type_data to be a C string. base_type stores the id there, which makes each type's
// display name equal to its id.
const char *type_name(void *type_data)
{
	return static_cast<const char *>(type_data);
}

// The source pointer is kept because later callbacks receive only this data and need the source
// for their journal entries. The size is read once here and again at each update.
void *create(zub_data_t *settings, zub_source_t *source)
{
	TestData *data = new TestData;
	data->source = source;
	data->width = (uint32_t)zub_data_get_int(settings, "width");
	data->height = (uint32_t)zub_data_get_int(settings, "height");
	Journal::get().add(source, "create");
	return data;
}

// Still writes the create event, then returns null, which leaves a source without plugin data for
// the tests of that state.
void *create_fails(zub_data_t *, zub_source_t *source)
{
	Journal::get().add(source, "create");
	return nullptr;
}

void destroy(void *data)
{
	TestData *d = static_cast<TestData *>(data);
	// The entry is written first because it reads the source from the data that is deleted next.
	Journal::get().add(d->source, "destroy");
	delete d;
}

// These are defaults and not user values, so a width set by a test wins over 64.
void defaults(zub_data_t *settings)
{
	zub_data_set_default_int(settings, "width", 64);
	zub_data_set_default_int(settings, "height", 32);
}

// Reports the size last read from the settings, so a change still waiting for the tick is not
// visible here.
uint32_t width(void *data)
{
	return static_cast<TestData *>(data)->width;
}

uint32_t height(void *data)
{
	return static_cast<TestData *>(data)->height;
}

void update(void *data, zub_data_t *settings)
{
	TestData *d = static_cast<TestData *>(data);
	d->updates++;
	d->width = (uint32_t)zub_data_get_int(settings, "width");
	d->height = (uint32_t)zub_data_get_int(settings, "height");
	Journal::get().add(d->source, "update");
	if (d->update_again) {
		// The flag has to be cleared before the call. Where updates run at once, the call comes
		// straight back into this function, and a flag still set would recurse without end.
		d->update_again = false;
		zub_source_update(d->source, nullptr);
	}
}

// Defines a callback whose whole effect is one journal entry. Tests compare the event text
// literally, so changing a string here means changing their expected lists.
#define JOURNAL_CALLBACK(fn, event)                                                                \
	void fn(void *data)                                                                        \
	{                                                                                          \
		Journal::get().add(static_cast<TestData *>(data)->source, event);                  \
	}

JOURNAL_CALLBACK(show, "show")
JOURNAL_CALLBACK(hide, "hide")
JOURNAL_CALLBACK(activate, "activate")
JOURNAL_CALLBACK(deactivate, "deactivate")
JOURNAL_CALLBACK(media_restart, "media_restart")
JOURNAL_CALLBACK(media_stop, "media_stop")
JOURNAL_CALLBACK(media_next, "media_next")
JOURNAL_CALLBACK(media_previous, "media_previous")

void video_tick(void *data, float)
{
	Journal::get().add(static_cast<TestData *>(data)->source, "tick");
}

void video_render(void *data, gs_effect_t *effect)
{
	// The text tells whether the caller passed an effect, which a test could not see otherwise.
	Journal::get().add(static_cast<TestData *>(data)->source,
			   effect ? "render(effect)" : "render");
}

void filter_pass_render(void *data, gs_effect_t *)
{
	zub_source_t *filter = static_cast<TestData *>(data)->source;
	// The entry comes before the pass-through draws what lies below, so a filter appears ahead of
	// its input, as in "f:render", "cam:render".
	Journal::get().add(filter, "render");
	zub_source_skip_video_filter(filter);
}

/* Draws the input through the filter processing calls with the core's default effect. */
template <enum zub_allow_direct_render allow> void filter_process_render(void *data, gs_effect_t *)
{
	// The choice is a template argument because a render callback has no parameter to carry it;
	// each value yields a function of its own to register.
	zub_source_t *filter = static_cast<TestData *>(data)->source;
	Journal::get().add(filter, "render");
	// The end call belongs to a successful begin and must be left out when begin returns false.
	if (zub_source_process_filter_begin(filter, GS_RGBA, allow))
		zub_source_process_filter_end(filter, zub->video.default_effect, 0, 0);
}

void filter_removed(void *data, zub_source_t *parent)
{
	// Names the source that the filter was taken from, so a test can tell one removal from
	// another. The parent is read here and must not be null.
	Journal::get().add(static_cast<TestData *>(data)->source,
			   std::string("filter_remove(") + parent->context.name + ")");
}

void enum_active(void *data, zub_source_enum_proc_t callback, void *param)
{
	TestData *d = static_cast<TestData *>(data);
	for (zub_source_t *child : d->active_children)
		callback(d->source, child, param);
}

// Reports the active children first and the hidden ones after them, which fixes the order that the
// full tree walk is checked against.
void enum_all(void *data, zub_source_enum_proc_t callback, void *param)
{
	TestData *d = static_cast<TestData *>(data);
	enum_active(data, callback, param);
	for (zub_source_t *child : d->hidden_children)
		callback(d->source, child, param);
}

void save(void *data, zub_data_t *settings)
{
	Journal::get().add(static_cast<TestData *>(data)->source, "save");
	// Leaves a mark in the settings by which a test can see that the callback ran before they were
	// stored.
	zub_data_set_bool(settings, "saved", true);
}

void load(void *data, zub_data_t *)
{
	Journal::get().add(static_cast<TestData *>(data)->source, "load");
}

void media_play_pause(void *data, bool pause)
{
	Journal::get().add(static_cast<TestData *>(data)->source, pause ? "pause" : "play");
}

int64_t media_get_duration(void *)
{
	return 90000;
}

int64_t media_get_time(void *data)
{
	return static_cast<TestData *>(data)->media_time;
}

void media_set_time(void *data, int64_t ms)
{
	// Stored as given, without limiting it to the fixed duration of 90000, so media_get_time
	// returns exactly what was set.
	static_cast<TestData *>(data)->media_time = ms;
}

int32_t media_get_state(void *)
{
	// The state is constant: play, pause and stop only write to the journal and do not change it.
	return 6;
}

void mouse_click(void *data, const struct zub_mouse_event *, int32_t button, bool up,
		 uint32_t clicks)
{
	// Records button, direction and click count but not the position: button 0 pressed with 2
	// clicks gives "click 0 down 2".
	Journal::get().add(static_cast<TestData *>(data)->source,
			   "click " + std::to_string(button) + (up ? " up " : " down ") +
			       std::to_string(clicks));
}

void mouse_move(void *data, const struct zub_mouse_event *, bool leave)
{
	Journal::get().add(static_cast<TestData *>(data)->source, leave ? "leave" : "move");
}

void mouse_wheel(void *data, const struct zub_mouse_event *, int x, int y)
{
	// Horizontal comes before vertical, so x 0 and y -3 give "wheel 0,-3".
	Journal::get().add(static_cast<TestData *>(data)->source,
			   "wheel " + std::to_string(x) + "," + std::to_string(y));
}

void focus(void *data, bool focus)
{
	// Inside the body the name means the bool parameter, which hides the function of the same
	// name.
	Journal::get().add(static_cast<TestData *>(data)->source, focus ? "focus" : "blur");
}

void key_click(void *data, const struct zub_key_event *, bool up)
{
	Journal::get().add(static_cast<TestData *>(data)->source, up ? "key up" : "key down");
}

// Builds the description shared by all test types; the caller then replaces or clears what sets
// its type apart before registering it.
zub_source_info base_type(const char *id, enum zub_source_type kind, uint32_t flags)
{
	zub_source_info info = {};
	info.id = id;
	info.type = kind;
	info.output_flags = flags;
	// The pointer is stored, not the text, so the id must be a string that outlives the
	// registration. The cast is needed because type_data is not const, and type_name only reads
	// it.
	info.type_data = const_cast<char *>(id);
	info.get_name = type_name;
	info.create = create;
	info.destroy = destroy;
	info.get_defaults = defaults;
	info.update = update;
	info.show = show;
	info.hide = hide;
	info.activate = activate;
	info.deactivate = deactivate;
	info.video_tick = video_tick;
	info.save = save;
	info.load = load;
	info.filter_remove = filter_removed;
	if (flags & ZUB_SOURCE_VIDEO) {
		info.video_render = video_render;
		// Async types get no size callbacks, since their size comes from the frame fields of the
		// source. Filters with the video flag do get them and have to clear them if they should
		// report their target's size.
		if (!(flags & ZUB_SOURCE_ASYNC)) {
			info.get_width = width;
			info.get_height = height;
		}
	}
	return info;
}

// Adds the mouse, focus and key callbacks as well as the media ones. The media and interaction
// types therefore have the same callbacks and differ only in id and output flags.
void add_media(zub_source_info &info)
{
	info.media_play_pause = media_play_pause;
	info.media_restart = media_restart;
	info.media_stop = media_stop;
	info.media_next = media_next;
	info.media_previous = media_previous;
	info.media_get_duration = media_get_duration;
	info.media_get_time = media_get_time;
	info.media_set_time = media_set_time;
	info.media_get_state = media_get_state;
	info.mouse_click = mouse_click;
	info.mouse_move = mouse_move;
	info.mouse_wheel = mouse_wheel;
	info.focus = focus;
	info.key_click = key_click;
}

} // namespace

// Has to run before a test creates a source by one of these ids.
void register_test_types()
{
	zub_source_info video = base_type(T_VIDEO, ZUB_SOURCE_TYPE_INPUT, ZUB_SOURCE_VIDEO);
	// Only this type reports children; lists filled in on a source of another type are not seen by
	// the tree walks.
	video.enum_active_sources = enum_active;
	video.enum_all_sources = enum_all;
	zub_register_source(&video);

	zub_source_info custom =
	    base_type(T_CUSTOM, ZUB_SOURCE_TYPE_INPUT, ZUB_SOURCE_VIDEO | ZUB_SOURCE_CUSTOM_DRAW);
	zub_register_source(&custom);

	zub_source_info audio = base_type(T_AUDIO, ZUB_SOURCE_TYPE_INPUT, ZUB_SOURCE_AUDIO);
	zub_register_source(&audio);

	zub_source_info async = base_type(T_ASYNC, ZUB_SOURCE_TYPE_INPUT, ZUB_SOURCE_ASYNC_VIDEO);
	zub_register_source(&async);

	zub_source_info nodata = base_type(T_NODATA, ZUB_SOURCE_TYPE_INPUT, ZUB_SOURCE_VIDEO);
	nodata.create = create_fails;
	zub_register_source(&nodata);

	zub_source_info nodup = base_type(T_NODUP, ZUB_SOURCE_TYPE_INPUT,
					  ZUB_SOURCE_VIDEO | ZUB_SOURCE_DO_NOT_DUPLICATE);
	zub_register_source(&nodup);

	zub_source_info media = base_type(T_MEDIA, ZUB_SOURCE_TYPE_INPUT,
					  ZUB_SOURCE_VIDEO | ZUB_SOURCE_CONTROLLABLE_MEDIA);
	add_media(media);
	zub_register_source(&media);

	zub_source_info interact =
	    base_type(T_INTERACT, ZUB_SOURCE_TYPE_INPUT, ZUB_SOURCE_VIDEO | ZUB_SOURCE_INTERACTION);
	add_media(interact);
	zub_register_source(&interact);

	zub_source_info filter = base_type(T_FILTER, ZUB_SOURCE_TYPE_FILTER, ZUB_SOURCE_VIDEO);
	filter.video_render = filter_pass_render;
	// Without these two, the filter reports the size of its target and not the 64 by 32 that
	// base_type's callbacks would give.
	filter.get_width = nullptr;
	filter.get_height = nullptr;
	zub_register_source(&filter);

	zub_source_info sized = base_type(T_SIZED_FILTER, ZUB_SOURCE_TYPE_FILTER, ZUB_SOURCE_VIDEO);
	sized.video_render = filter_pass_render;
	sized.get_defaults = nullptr;
	// Fixed numbers that differ from the default 64 by 32, so a test can tell whether the filter
	// or the source answered.
	sized.get_width = [](void *) -> uint32_t { return 10; };
	sized.get_height = [](void *) -> uint32_t { return 20; };
	zub_register_source(&sized);

	zub_source_info norender =
	    base_type(T_NORENDER_FILTER, ZUB_SOURCE_TYPE_FILTER, ZUB_SOURCE_VIDEO);
	// Keeps the video flag but has no render callback, a combination that base_type alone does not
	// produce.
	norender.video_render = nullptr;
	norender.get_width = nullptr;
	norender.get_height = nullptr;
	zub_register_source(&norender);

	zub_source_info async_filter =
	    base_type(T_ASYNC_FILTER, ZUB_SOURCE_TYPE_FILTER, ZUB_SOURCE_ASYNC_VIDEO);
	async_filter.video_render = nullptr;
	zub_register_source(&async_filter);

	zub_source_info texture_filter =
	    base_type(T_TEXTURE_FILTER, ZUB_SOURCE_TYPE_FILTER, ZUB_SOURCE_VIDEO);
	texture_filter.video_render = filter_process_render<ZUB_DIRECT_RENDER_NEVER>;
	texture_filter.get_width = nullptr;
	texture_filter.get_height = nullptr;
	zub_register_source(&texture_filter);

	// Starts as a copy, so both the id and type_data must be replaced; with type_data left alone,
	// the type would show the other filter's display name.
	zub_source_info direct_filter = texture_filter;
	direct_filter.id = T_DIRECT_FILTER;
	direct_filter.type_data = const_cast<char *>(T_DIRECT_FILTER);
	direct_filter.video_render = filter_process_render<ZUB_DIRECT_RENDER_ALLOWED>;
	zub_register_source(&direct_filter);

	zub_source_info audio_filter =
	    base_type(T_AUDIO_FILTER, ZUB_SOURCE_TYPE_FILTER, ZUB_SOURCE_AUDIO);
	zub_register_source(&audio_filter);
}

static void collect_name(zub_source_t *, zub_source_t *filter, void *param)
{
	static_cast<std::vector<std::string> *>(param)->push_back(filter->context.name);
}

// Returns the names in the order in which the filter enumeration reports them.
std::vector<std::string> filter_names(zub_source_t *source)
{
	std::vector<std::string> names;
	zub_source_enum_filters(source, collect_name, &names);
	return names;
}

std::vector<std::string> chain_of(zub_source_t *source)
{
	std::vector<std::string> chain;
	// Held for the whole loop so that no other thread can change the filter array while it is
	// read.
	pthread_mutex_lock(&source->filter_mutex);
	for (size_t i = 0; i < source->filters.num; i++) {
		zub_source_t *filter = source->filters.array[i];
		// Index 0 is the filter added last. With "first" and then "second" added to "cam", the
		// result is "second->first", "first->cam". Every filter in the array needs a target, since
		// it is read without a check.
		chain.push_back(std::string(filter->context.name) + "->" +
				filter->filter_target->context.name);
	}
	pthread_mutex_unlock(&source->filter_mutex);
	return chain;
}
