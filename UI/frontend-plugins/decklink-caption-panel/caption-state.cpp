/* The captions forwarding: the chosen source, its callback and the saved choice. */
#include "caption-state.h"

#include "shell-api.h"
#include "zub-source-audio.h"

#include <memory>

// Keeps one caption source attached to forward_captions, which passes its packets to the streaming
// output. The choice is held as a name, for saving, and as a weak reference, for finding the
// source again to detach it. create_caption_state has to run before the functions that choose or
// save, since they use the state unchecked.
static std::unique_ptr<CaptionState> state;

CaptionState *caption_state()
{
	return state.get();
}

void create_caption_state()
{
	state = std::make_unique<CaptionState>();
}

// Runs on the emitting thread and reads nothing from CaptionState, so changing the choice on the
// interface thread needs no lock against it.
void forward_captions(void *, zub_source_t *, const struct zub_source_cea708 *captions)
{
	zub_output_t *output = zub_frontend_get_streaming_output();
	if (!output)
		return;
	if (zub_frontend_streaming_active() && zub_output_active(output))
		zub_output_caption(output, captions);
	zub_output_release(output);
}

static void detach()
{
	zub_source_t *source = zub_weak_source_get_source(state->source);
	if (source)
		zub_source_remove_caption_callback(source, forward_captions, nullptr);
	zub_source_release(source);
}

void choose_caption_source(const std::string &name)
{
	// Must come before the weak reference is released, as detach finds the old source through it.
	detach();
	state->source_name = name;
	zub_weak_source_release(state->source);
	state->source = nullptr;

	zub_source_t *source = zub_get_source_by_name(name.c_str());
	state->source = zub_source_get_weak_source(source);
	zub_source_release(source);

	source = zub_weak_source_get_source(state->source);
	if (source)
		zub_source_add_caption_callback(source, forward_captions, nullptr);
	zub_source_release(source);
}

void save_caption_settings(zub_data_t *settings, bool saving, void *)
{
	if (saving) {
		zub_data_t *obj = zub_data_create();
		zub_data_set_string(obj, "source", state->source_name.c_str());
		zub_data_set_obj(settings, "decklink_captions", obj);
		zub_data_release(obj);
		return;
	}
	// Loading a collection without the object still goes through choose_caption_source, so the
	// previous collection's source does not stay attached.
	zub_data_t *obj = zub_data_get_obj(settings, "decklink_captions");
	if (!obj)
		obj = zub_data_create();
	choose_caption_source(zub_data_get_string(obj, "source"));
	zub_data_release(obj);
}
