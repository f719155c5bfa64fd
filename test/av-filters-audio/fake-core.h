/* Test doubles of the core services the audio filters call: a switchable audio output
 * format, named sources with weak references and audio capture callbacks, and an
 * injectable clock for the compressor's side-chain look-ups. */
#pragma once

#include "zub.h"
#include "zub-source-audio.h"
#include "zub-video.h"
#include "media-io/audio-io.h"

#include <cstdint>
#include <string>
#include <vector>

struct zub_source {
	std::string name;
	uint32_t output_flags = ZUB_SOURCE_AUDIO;
	zub_source_t *parent = nullptr;
	int refs = 1;
	bool alive = true;
	std::vector<std::pair<zub_source_audio_capture_t, void *>> captures;
};

/* Opens a real audio output of rate Hz with the given channel layout for the filters to
 * read; replaces the previous one. */
void fake_audio_set(uint32_t rate, enum speaker_layout speakers);
void fake_audio_close();

/* A public named source known to zub_get_source_by_name (owned by the registry). */
zub_source_t *fake_source_add(const std::string &name, uint32_t flags = ZUB_SOURCE_AUDIO);
/* Marks the source gone: look-ups and weak references no longer find it. */
void fake_source_remove(zub_source_t *source);
/* Forgets every source. */
void fake_sources_clear();
/* Weak references not yet released. */
int fake_weak_live();

/* The compressor's clock for tests. */
extern uint64_t fake_now_ns;
uint64_t fake_clock();
