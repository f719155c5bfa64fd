// The block and transition types and the fixture shared by the transition tests.
#include "transitions-test.h"

namespace
{

// Supplies two source types, the fixture that registers them in a fresh core, and the signal
// counter. The core calls the types through plain function pointers and passes back the record
// that the create callback returned. For the transition, control goes from the core to the type's
// render or audio callback, back into the core with the source, and from there to blend, mix_a and
// mix_b, which do the test's part. The fixture must start the core before registering and must let
// pending destruction finish before shutting down.
const char *block_name(void *)
{
	return "Block";
}

// Runs both from block_create and as the type's update callback, so new and changed settings take
// the same path. The "color" setting ends up in the field left.
void block_update(void *data, zub_data_t *settings)
{
	auto *b = static_cast<TestBlock *>(data);
	b->width = (uint32_t)zub_data_get_int(settings, "width");
	b->height = (uint32_t)zub_data_get_int(settings, "height");
	b->left = (uint32_t)zub_data_get_int(settings, "color");
}

void *block_create(zub_data_t *settings, zub_source_t *)
{
	auto *b = new TestBlock;
	block_update(b, settings);
	return b;
}

// The release needs the record, so it has to come before the delete.
void block_destroy(void *data)
{
	auto *b = static_cast<TestBlock *>(data);
	colour_block_release(b);
	delete b;
}

uint32_t block_width(void *data)
{
	return static_cast<TestBlock *>(data)->width;
}

uint32_t block_height(void *data)
{
	return static_cast<TestBlock *>(data)->height;
}

void block_render(void *data, gs_effect_t *effect)
{
	colour_block_draw(static_cast<TestBlock *>(data), effect);
}

// Returning false tells the caller that there is no audio for this period, which is the state of a
// new block. Otherwise each requested mix gets the same level in all samples, dated audio_ts.
bool block_audio(void *data, uint64_t *ts_out, struct zub_source_audio_mix *mix, uint32_t mixers,
		 size_t channels, size_t)
{
	auto *b = static_cast<TestBlock *>(data);
	if (!b->audio_ts)
		return false;
	for (size_t m = 0; m < MAX_AUDIO_MIXES; m++) {
		// Bit m of the mask asks for mix m: a mask of 5 fills mixes 0 and 2 and leaves the others
		// untouched.
		if (!(mixers & (1u << m)))
			continue;
		for (size_t c = 0; c < channels; c++)
			for (size_t i = 0; i < AUDIO_OUTPUT_FRAMES; i++)
				mix->output[m].data[c][i] = b->level;
	}
	*ts_out = b->audio_ts;
	return true;
}

const char *transition_name(void *)
{
	return "Test transition";
}

// Keeps the source because the render and audio callbacks receive only this record and need the
// source to call back into the core. No reference is taken: one held here would keep the
// transition from ever being destroyed.
void *transition_create(zub_data_t *, zub_source_t *source)
{
	auto *t = new TestTransition;
	t->source = source;
	return t;
}

void transition_destroy(void *data)
{
	delete static_cast<TestTransition *>(data);
}

// Records the arguments first, then draws just one of the two textures at full size instead of
// mixing them, so a pixel check can tell which slot it came from.
void blend(void *data, gs_texture_t *a, gs_texture_t *b, float t, uint32_t cx, uint32_t cy)
{
	auto *tr = static_cast<TestTransition *>(data);
	tr->blends.push_back({a, b, t, cx, cy});
	gs_texture_t *tex = tr->draw_b ? b : a;
	gs_effect_t *effect = zub_get_base_effect(ZUB_EFFECT_DEFAULT);
	gs_effect_set_texture(gs_effect_get_param_by_name(effect, "image"), tex);
	while (gs_effect_loop(effect, "Draw"))
		gs_draw_sprite(tex, 0, cx, cy);
}

void transition_render(void *data, gs_effect_t *)
{
	zub_transition_video_render(static_cast<TestTransition *>(data)->source, blend);
}

// The gain of slot A falls as that of slot B rises, and the two add up to 1: at t = 0.25, A gets
// 0.75 and B gets 0.25.
float mix_a(void *, float t)
{
	return 1.0f - t;
}

float mix_b(void *, float t)
{
	return t;
}

bool transition_audio(void *data, uint64_t *ts_out, struct zub_source_audio_mix *mix,
		      uint32_t mixers, size_t channels, size_t rate)
{
	return zub_transition_audio_render(static_cast<TestTransition *>(data)->source, ts_out, mix,
					   mixers, channels, rate, mix_a, mix_b);
}

void transition_start(void *data)
{
	static_cast<TestTransition *>(data)->starts++;
}

void transition_stop(void *data)
{
	static_cast<TestTransition *>(data)->stops++;
}

} // namespace

// Needs a running core and is called again for each test, since each one starts a new core. The
// structs are zeroed first, so callbacks that are not set stay null.
void register_transition_test_types()
{
	struct zub_source_info b = {};
	b.id = T_BLOCK;
	b.type = ZUB_SOURCE_TYPE_INPUT;
	b.output_flags = ZUB_SOURCE_VIDEO | ZUB_SOURCE_COMPOSITE;
	b.get_name = block_name;
	b.create = block_create;
	b.destroy = block_destroy;
	b.update = block_update;
	b.get_width = block_width;
	b.get_height = block_height;
	b.video_render = block_render;
	b.audio_render = block_audio;
	zub_register_source(&b);

	struct zub_source_info t = {};
	t.id = T_TRANSITION;
	t.type = ZUB_SOURCE_TYPE_TRANSITION;
	t.get_name = transition_name;
	t.create = transition_create;
	t.destroy = transition_destroy;
	t.video_render = transition_render;
	t.audio_render = transition_audio;
	t.transition_start = transition_start;
	t.transition_stop = transition_stop;
	zub_register_source(&t);
}

// If the startup fails, the assertion leaves this method and the test body is skipped, but
// TearDown still runs.
void TransitionsTest::SetUp()
{
	ASSERT_TRUE(zub_startup("en-US", nullptr, nullptr));
	register_transition_test_types();
	// The rate and layout match the TEST_RATE and 2 channels that the tests pass when they mix a
	// period by hand.
	zub_audio_set_core_format(TEST_RATE, SPEAKERS_STEREO);
}

void TransitionsTest::TearDown()
{
	// Covers a startup that failed, when there is no core to wait for or shut down.
	if (!zub_initialized())
		return;
	// Sources released at the end of a test may still be waiting on the destruction thread; their
	// destroy callbacks have to run while the core exists.
	os_task_queue_wait(zub->destruction_task_thread);
	zub_shutdown();
}

zub_source_t *TransitionsTest::block(const char *name, uint32_t width, uint32_t height,
				     uint32_t color)
{
	zub_data_t *settings = zub_data_create();
	zub_data_set_int(settings, "width", width);
	zub_data_set_int(settings, "height", height);
	zub_data_set_int(settings, "color", color);
	zub_source_t *source = zub_source_create(T_BLOCK, name, settings, nullptr);
	zub_data_release(settings);
	return source;
}

zub_source_t *TransitionsTest::transition(const char *name, bool private_)
{
	return private_ ? zub_source_create_private(T_TRANSITION, name, nullptr)
			: zub_source_create(T_TRANSITION, name, nullptr, nullptr);
}

// The lookup returns a reference, so the name is copied into the string before the release, after
// which the source might be gone.
std::string TransitionsTest::slot(zub_source_t *transition, zub_transition_target target)
{
	zub_source_t *source = zub_transition_get_source(transition, target);
	std::string name = source ? zub_source_get_name(source) : "";
	zub_source_release(source);
	return name;
}

namespace
{
// Taking the counter as a template argument gives each signal its own callback address, which the
// destructor can name again to disconnect it.
template <int TransitionSignals::*Field> void count(void *param, calldata_t *data)
{
	auto *s = static_cast<TransitionSignals *>(param);
	// The core-wide handler reports all public transitions, so those other than the watched one
	// are filtered out here.
	if (calldata_ptr(data, "source") == s->source)
		(s->*Field)++;
}
} // namespace

// Both handlers store the address of this object, so it has to stay in place until the destructor
// has run.
TransitionSignals::TransitionSignals(zub_source_t *transition)
    : source(zub_source_get_ref(transition))
{
	signal_handler_t *own = transition->context.signals;
	signal_handler_connect(own, "transition_start", count<&TransitionSignals::start>, this);
	signal_handler_connect(own, "transition_video_stop", count<&TransitionSignals::video_stop>,
			       this);
	signal_handler_connect(own, "transition_stop", count<&TransitionSignals::stop>, this);
	signal_handler_t *core = zub_get_signal_handler();
	signal_handler_connect(core, "source_transition_start",
			       count<&TransitionSignals::global_start>, this);
	signal_handler_connect(core, "source_transition_video_stop",
			       count<&TransitionSignals::global_video_stop>, this);
	signal_handler_connect(core, "source_transition_stop",
			       count<&TransitionSignals::global_stop>, this);
}

// Each disconnect repeats the name, callback and parameter of its connect. The reference goes
// last, because the transition's own handler is used until then.
TransitionSignals::~TransitionSignals()
{
	signal_handler_t *own = source->context.signals;
	signal_handler_disconnect(own, "transition_start", count<&TransitionSignals::start>, this);
	signal_handler_disconnect(own, "transition_video_stop",
				  count<&TransitionSignals::video_stop>, this);
	signal_handler_disconnect(own, "transition_stop", count<&TransitionSignals::stop>, this);
	signal_handler_t *core = zub_get_signal_handler();
	signal_handler_disconnect(core, "source_transition_start",
				  count<&TransitionSignals::global_start>, this);
	signal_handler_disconnect(core, "source_transition_video_stop",
				  count<&TransitionSignals::global_video_stop>, this);
	signal_handler_disconnect(core, "source_transition_stop",
				  count<&TransitionSignals::global_stop>, this);
	zub_source_release(source);
}

// Each pair is the own count, then the core-wide one: "start 1/1, video_stop 0/0, stop 0/0" is a
// public transition that has just started.
std::string TransitionSignals::summary() const
{
	return "start " + std::to_string(start) + "/" + std::to_string(global_start) +
	       ", video_stop " + std::to_string(video_stop) + "/" +
	       std::to_string(global_video_stop) + ", stop " + std::to_string(stop) + "/" +
	       std::to_string(global_stop);
}
