/* The captions forwarding of decklink-caption-panel: the chosen source (its name and a weak
 * reference) whose caption packets are appended to the streaming output's caption data
 * while the stream is live, and the scene collection's "decklink_captions" object.  Changed
 * on the interface thread only; the forwarding callback runs on the thread that emits the
 * source's captions. */
#pragma once

#include "zub.h"

#include <string>

struct CaptionState {
	std::string source_name;
	zub_weak_source_t *source = nullptr;

	CaptionState() = default;
	CaptionState(const CaptionState &) = delete;
	CaptionState &operator=(const CaptionState &) = delete;
	~CaptionState() { zub_weak_source_release(source); }
};

/* The one state of the process, created at post-load; null before. */
CaptionState *caption_state();
void create_caption_state();

/* Detaches forwarding from the current source, chooses the source named name (none when
 * no source has it) and attaches forwarding to it when it exists. */
void choose_caption_source(const std::string &name);

/* The save callback: writes or reads "decklink_captions" ("source"). */
void save_caption_settings(zub_data_t *settings, bool saving, void *data);

/* The forwarding callback (parameter unused). */
void forward_captions(void *param, zub_source_t *source, const struct zub_source_cea708 *captions);
