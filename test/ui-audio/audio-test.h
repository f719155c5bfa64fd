/* Shared by the audio widget tests against the studio harness: a test audio source type
 * whose speaker layout is set by one pushed block, sources placed in the harness scene
 * (which activates them and gives them a mixer strip) and a fake clock for the meters. */
#pragma once

#include "harness-test.h"

#include <zub.h>
#include <zub-source.h>

#include <atomic>
#include <string>

namespace audiotest
{

/* Registers the type "tavi_test_audio" (an audio-only input) once. */
void RegisterTestAudioType();
/* A new source of that type (the caller's reference) whose speaker layout is layout. */
zub_source_t *CreateAudioSource(const char *name, enum speaker_layout layout);
/* Adds source to the harness scene and waits until it is active; the scene item. */
zub_sceneitem_t *AddToScene(zub_source_t *source);
/* Removes the item from the scene and waits until its source is inactive. */
void RemoveFromScene(zub_sceneitem_t *item);

/* The meters' clock while a test holds a FakeClock: starts at 100 s. */
class FakeClock
{
      public:
	FakeClock();
	~FakeClock();
	void Advance(uint64_t ms) { now += ms * 1000000ULL; }
	static std::atomic<uint64_t> now;
};

} // namespace audiotest
