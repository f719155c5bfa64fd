/* The captions tool: it listens to the audio of one source, runs it through a speech
 * recognition provider and sends each recognised phrase to the streaming output as
 * caption text.  Its state lives from module load to the main window's exit event or
 * module unload; everything here runs on the interface thread unless said otherwise. */
#pragma once

#include "captions-handler.h"
#include "zub.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

/* A provider: its display name, and a new handler for a caption callback and a locale
 * name ("en-US"), or a thrown text (std::string). */
struct captions_provider_info {
	std::string (*name)();
	captions_handler *(*create)(captions_cb cb, const std::string &lang);
};

struct captions_state {
	std::string handler_id = "mssapi";
	std::string source_name;
	zub_weak_source_t *source = nullptr;
	std::unique_ptr<captions_handler> handler;
	uint16_t lang_id;
	std::map<std::string, captions_provider_info> handler_types;

	captions_state();
	~captions_state();

	/* Turns captions on for the held source, language and provider; nothing when they
	 * run or the language has no recogniser; a warning line (and a message box when the
	 * provider fails) and no handler when a step fails. */
	void start();
	/* Removes the audio callback from the source, then destroys the handler. */
	void stop();
};

/* The one state; null before init_captions and after free_captions. */
extern captions_state *captions;

/* Whether a recogniser for the language id exists. */
bool language_is_supported(uint16_t id);

struct captions_language {
	std::string name; /* UTF-8 */
	uint16_t id;
};
/* The user's interface language first (under "Captions.CurrentSystemLanguage"), then the
 * other supported languages of the known list under their English names. */
std::vector<captions_language> list_recognizer_languages();

/* The scene collection's "captions" object: written when saving, read (stopping and
 * maybe starting captions again) when loading. */
void save_captions(zub_data_t *settings, bool saving, void *);
