/* The slideshow's playback: showing a slide, advancing on the tick, the media controls
 * and what activation does to them. */
#include "slideshow.h"

#include "zub-source-media.h"
#include "zub-source-object.h"

#include <stdlib.h>

/* Fades the transition to nothing and reports the end of the show. */
static void fade_to_nothing(struct slideshow *ss)
{
	zub_transition_start(ss->transition, ZUB_TRANSITION_MODE_AUTO, ss->tr_speed, nullptr);
	ss->state = SLIDE_MEDIA_ENDED;
	zub_source_media_ended(ss->source);
}

// Shows the slide at cur_item, or fades out when to_null is set or the index has no slide. The
// mutex is recursive because step_slide calls this while already holding it.
void slideshow_show_slide(struct slideshow *ss, bool to_null)
{
	std::lock_guard<std::recursive_mutex> lock(ss->mutex);
	if (!ss->transition)
		return;

	if (!ss->files.empty() && ss->cur_item < ss->files.size()) {
		zub_source_t *picture = ss->files[ss->cur_item].source;
		// A cut is tested before to_null, so it puts the picture up at once even when a fade to
		// nothing was asked for.
		if (ss->use_cut) {
			zub_transition_set(ss->transition, picture);
			return;
		}
		if (!to_null) {
			zub_transition_start(ss->transition, ZUB_TRANSITION_MODE_AUTO, ss->tr_speed,
					     picture);
			return;
		}
	}
	fade_to_nothing(ss);
}

// The count must not be 0, as the remainder would be undefined; callers check it.
static size_t random_item(size_t count)
{
	return (size_t)rand() % count;
}

static size_t file_count(struct slideshow *ss)
{
	std::lock_guard<std::recursive_mutex> lock(ss->mutex);
	return ss->files.size();
}

void slideshow_tick(void *data, float seconds)
{
	struct slideshow *ss = static_cast<struct slideshow *>(data);

	// An update sets slide_time to at least 0.05, so 0 means that no settings were applied yet.
	if (!ss->transition || ss->slide_time == 0.0f)
		return;

	const size_t count = file_count(ss);

	// Carries out the restart that slideshow_activate asked for. use_cut is cleared only after the
	// slide is up, so this one appears at once and later ones use the transition.
	if (ss->restart_on_activate && ss->use_cut) {
		ss->elapsed = 0.0f;
		ss->cur_item = ss->randomize && count ? random_item(count) : 0;
		slideshow_show_slide(ss, false);
		ss->restart_on_activate = false;
		ss->use_cut = false;
		ss->stop = false;
		return;
	}

	if (ss->pause_on_deactivate || ss->manual || ss->stop || ss->paused)
		return;

	if (count == 0) {
		// The reference is needed only to learn whether something is still on screen, so it is
		// given back at once. An emptied list then fades out.
		zub_source_t *active = zub_transition_get_active_source(ss->transition);
		if (active) {
			zub_source_release(active);
			fade_to_nothing(ss);
		}
		return;
	}

	ss->elapsed += seconds;
	if (ss->elapsed <= ss->slide_time)
		return;
	// Carries the surplus over so that the pace does not drift: at 8.7 s per slide, 8.71 leaves
	// 0.01 for the next one.
	ss->elapsed -= ss->slide_time;

	// The index stays on the last slide; hide decides between fading out and starting that slide
	// again.
	if (!ss->loop && ss->cur_item == count - 1) {
		slideshow_show_slide(ss, ss->hide);
		return;
	}

	if (ss->randomize) {
		// Drawing until the index differs would never end with a single slide.
		if (count > 1) {
			size_t next;
			do
				next = random_item(count);
			while (next == ss->cur_item);
			ss->cur_item = next;
		}
	} else if (++ss->cur_item >= count) {
		ss->cur_item = 0;
	}
	slideshow_show_slide(ss, false);
}

void slideshow_activate(void *data)
{
	struct slideshow *ss = static_cast<struct slideshow *>(data);
	// Only flags change here; the next tick does the restart or goes on counting.
	if (ss->behavior == BEHAVIOR_STOP_RESTART) {
		ss->restart_on_activate = true;
		ss->use_cut = true;
	} else if (ss->behavior == BEHAVIOR_PAUSE_UNPAUSE) {
		ss->pause_on_deactivate = false;
	}
}

void slideshow_deactivate(void *data)
{
	struct slideshow *ss = static_cast<struct slideshow *>(data);
	if (ss->behavior == BEHAVIOR_PAUSE_UNPAUSE)
		ss->pause_on_deactivate = true;
}

void slideshow_play_pause(void *data, bool pause)
{
	struct slideshow *ss = static_cast<struct slideshow *>(data);
	// After a stop the index is 0, so the first slide comes back whichever way the call toggles.
	if (ss->stop) {
		ss->stop = false;
		ss->paused = false;
		slideshow_show_slide(ss, false);
	} else {
		ss->paused = pause;
		ss->manual = pause;
	}
	ss->state = pause ? SLIDE_MEDIA_PAUSED : SLIDE_MEDIA_PLAYING;
}

void slideshow_restart(void *data)
{
	struct slideshow *ss = static_cast<struct slideshow *>(data);
	ss->elapsed = 0.0f;
	ss->cur_item = 0;
	ss->paused = false;
	ss->stop = false;
	slideshow_show_slide(ss, false);
	ss->state = SLIDE_MEDIA_PLAYING;
}

void slideshow_stop(void *data)
{
	struct slideshow *ss = static_cast<struct slideshow *>(data);
	ss->elapsed = 0.0f;
	ss->cur_item = 0;
	/* With a cut the first slide stays up; otherwise the show fades out. */
	slideshow_show_slide(ss, !ss->use_cut);
	// Makes the tick return early until a play, a restart or a restarting activation clears it.
	ss->stop = true;
	ss->paused = false;
	ss->state = SLIDE_MEDIA_STOPPED;
}

/* Moves by one slide unless a switch is still running; `step` is +1 or -1. */
static void step_slide(struct slideshow *ss, int step)
{
	if (!ss->transition)
		return;

	std::lock_guard<std::recursive_mutex> lock(ss->mutex);
	const size_t count = ss->files.size();
	if (!count || zub_transition_get_time(ss->transition) < 1.0f)
		return;

	// With three slides, forward goes from 2 to 0 and back goes from 0 to 2. The index is
	// unsigned, so 0 needs its own case, and one beyond the list also goes to the last slide.
	if (step > 0)
		ss->cur_item = ss->cur_item + 1 >= count ? 0 : ss->cur_item + 1;
	else
		ss->cur_item =
		    ss->cur_item == 0 || ss->cur_item > count ? count - 1 : ss->cur_item - 1;
	slideshow_show_slide(ss, false);
}

void slideshow_next(void *data)
{
	step_slide(static_cast<struct slideshow *>(data), 1);
}

void slideshow_previous(void *data)
{
	step_slide(static_cast<struct slideshow *>(data), -1);
}
