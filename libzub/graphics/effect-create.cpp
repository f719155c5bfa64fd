// Effect creation from text, and loading from files through the context's effect cache.
#include "effect-parser.h"
#include "graphics-internal.h"
#include "util/platform.h"

// Turns effect text into an effect object and keeps effects that have a path in a list on the
// graphics context, so that loading the same file again returns the existing object. Loading from
// a file searches that list by exact path first, and only on a miss reads the file and hands its
// text to gs_effect_create, which parses it and adds the result at the head. An effect created
// without a path is never listed.
gs_effect_t *gs_effect_create(const char *effect_string, const char *filename,
			      char **error_string)
{
	if (!gs_valid_p("gs_effect_create", effect_string, "effect_string"))
		return nullptr;

	gs_effect_t *effect = (gs_effect_t *)bzalloc(sizeof(gs_effect_t));
	effect->graphics = thread_graphics;
	effect->effect_path = bstrdup(filename);

	struct effect_parser parser;
	ep_init(&parser);
	bool success = effect_parser_parse(&parser, effect, effect_string, filename);
	if (!success) {
		// The message is built from the parser's error list, so this has to happen before
		// effect_parser_free.
		if (error_string)
			*error_string = error_data_buildstring(&parser.cfp.error_list);
		effect_free(effect);
		effect = nullptr;
	} else if (effect->effect_path) {
		pthread_mutex_lock(&thread_graphics->effect_mutex);
		effect->cached = true;
		effect->next = thread_graphics->first_effect;
		thread_graphics->first_effect = effect;
		pthread_mutex_unlock(&thread_graphics->effect_mutex);
	}
	effect_parser_free(&parser);
	return effect;
}

gs_effect_t *gs_effect_create_from_file(const char *file, char **error_string)
{
	if (!gs_valid_p("gs_effect_create_from_file", file, "file"))
		return nullptr;

	// Effects are only ever added at the head and removed at gs_destroy, so the walk
	// needs no lock.
	for (gs_effect_t *effect = thread_graphics->first_effect; effect; effect = effect->next) {
		if (strcmp(effect->effect_path, file) == 0)
			return effect;
	}

	char *text = os_quick_read_utf8_file(file);
	// An unreadable file is only logged; error_string is left untouched, so callers should
	// initialize it.
	if (!text) {
		blog(LOG_ERROR, "Could not load effect file '%s'", file);
		return nullptr;
	}
	gs_effect_t *effect = gs_effect_create(text, file, error_string);
	bfree(text);
	return effect;
}
