// Transition sources: the two slots, starting, setting and clearing a switch, timing and
// manual mode, size and placement, the tick, the tree walk and the saved state.
#include "zub-source-internal.h"
#include "zub-scene.h"
#include "graphics/math-extra.h"
#include "util/platform.h"

#include <math.h>

// Keeps the state of a transition: slot A is what shows at rest, slot B the destination of a
// running switch. A start checks the destination, sets mode and clock, fills slot B and raises the
// video and audio flags. The two renders each clear their own flag, and the later one calls
// transition_finish and then, unlocked, transition_handle_stop. The tick refreshes size, matrices
// and manual progress. A filled slot owns one reference, and source_active says whether its source
// counts as the transition's active child, so the two must change together.
static inline struct zub_transition_state &state(zub_source_t *transition)
{
	return transition->transition;
}

/* The null-parameter and kind check of the operations that take a transition. */
static bool is_transition(const zub_source_t *transition, const char *f)
{
	if (!transition) {
		blog(LOG_DEBUG, "%s: Null '%s' parameter", f, "transition");
		return false;
	}
	// A source of another kind is refused without a log line; only null is logged.
	return transition->info.type == ZUB_SOURCE_TYPE_TRANSITION;
}

// Needs a parameter named transition in the calling function, whose own name goes into the log.
// Void functions leave the argument empty, which makes a plain return.
#define CHECK_TRANSITION(result)                                                                   \
	do {                                                                                       \
		if (!is_transition(transition, __func__))                                          \
			return result;                                                             \
	} while (false)

/* ---------------------------------------------------------------------------------------
 * Life cycle */

bool transition_init(zub_source_t *transition)
{
	struct zub_transition_state &tr = state(transition);
	if (pthread_mutex_init(&tr.texture_mutex, nullptr) != 0)
		return false;
	// Each flag is set right after its lock is made, so transition_free can clean up an init that
	// failed halfway.
	tr.texture_mutex_valid = true;
	if (pthread_mutex_init(&tr.mutex, nullptr) != 0)
		return false;
	tr.mutex_valid = true;

	tr.alignment = ZUB_ALIGN_LEFT | ZUB_ALIGN_TOP;
	tr.texrender[0] = gs_texrender_create(GS_RGBA, GS_ZS_NONE);
	tr.texrender[1] = gs_texrender_create(GS_RGBA, GS_ZS_NONE);
	tr.source_active[0] = true;
	// recalculate_transition_matrix leaves the matrix alone for a slot that is empty or has no
	// size, so it must be usable from the start.
	matrix4_identity(&tr.matrices[0]);
	matrix4_identity(&tr.matrices[1]);
	return tr.texrender[0] && tr.texrender[1];
}

void transition_free(zub_source_t *transition)
{
	struct zub_transition_state &tr = state(transition);
	if (tr.texture_mutex_valid)
		pthread_mutex_destroy(&tr.texture_mutex);
	if (tr.mutex_valid)
		pthread_mutex_destroy(&tr.mutex);
	tr.texture_mutex_valid = tr.mutex_valid = false;

	// With no renderers left there is no need to enter the graphics context; a second call also
	// ends here, as the pointers are nulled below.
	if (!tr.texrender[0] && !tr.texrender[1])
		return;
	zub_enter_graphics();
	gs_texrender_destroy(tr.texrender[0]);
	gs_texrender_destroy(tr.texrender[1]);
	zub_leave_graphics();
	tr.texrender[0] = tr.texrender[1] = nullptr;
}

void transition_enum_sources(zub_source_t *transition, zub_source_enum_proc_t callback, void *param)
{
	struct zub_transition_state &tr = state(transition);
	// The callback runs with the mutex held, so it must not call anything that locks this
	// transition again.
	pthread_mutex_lock(&tr.mutex);
	for (size_t i = 0; i < 2; i++) {
		if (tr.sources[i])
			callback(transition, tr.sources[i], param);
	}
	pthread_mutex_unlock(&tr.mutex);
}

/* ---------------------------------------------------------------------------------------
 * Timing */

float transition_calc_time(zub_source_t *transition, uint64_t ts)
{
	struct zub_transition_state &tr = state(transition);
	// Takes no lock, because the audio render calls this with the mutex already held.
	if (tr.mode == ZUB_TRANSITION_MODE_MANUAL)
		return tr.manual_val;

	uint64_t start = tr.start_time;
	// An audio timestamp can lie before the start of the switch; the unsigned subtraction below
	// would wrap to a huge elapsed time.
	if (ts <= start)
		return 0.0f;
	uint64_t elapsed = ts - start;
	// A duration of 0 is complete at the first time after the start, which also keeps the division
	// below from dividing by zero.
	if (!tr.duration || elapsed >= tr.duration)
		return 1.0f;
	// With a duration of 300,000,000 ns, a time 150,000,000 ns after the start gives 0.5.
	return (float)((double)elapsed / (double)tr.duration);
}

float zub_transition_get_time(zub_source_t *transition)
{
	return transition_calc_time(transition, zub_get_video_frame_time());
}

void zub_transition_set_manual_time(zub_source_t *transition, float t)
{
	struct zub_transition_state &tr = state(transition);
	pthread_mutex_lock(&tr.mutex);
	// Sets only the target; the value the renders see follows in transition_tick. Starting or
	// setting the transition puts both back to 0.
	tr.manual_target = t;
	pthread_mutex_unlock(&tr.mutex);
}

void zub_transition_set_manual_torque(zub_source_t *transition, float torque, float clamp)
{
	struct zub_transition_state &tr = state(transition);
	pthread_mutex_lock(&tr.mutex);
	tr.manual_torque = torque;
	tr.manual_clamp = clamp;
	pthread_mutex_unlock(&tr.mutex);
}

void zub_transition_enable_fixed(zub_source_t *transition, bool enable, uint32_t duration_ms)
{
	CHECK_TRANSITION();
	// While enabled, this duration replaces the one passed to zub_transition_start. It is read at
	// the start, so a switch already running keeps its length.
	state(transition).use_fixed_duration = enable;
	state(transition).fixed_duration = duration_ms;
}

bool zub_transition_fixed(zub_source_t *transition)
{
	CHECK_TRANSITION(false);
	return state(transition).use_fixed_duration;
}

/* ---------------------------------------------------------------------------------------
 * Size and placement */

void zub_transition_set_size(zub_source_t *transition, uint32_t cx, uint32_t cy)
{
	CHECK_TRANSITION();
	// A zero leaves that dimension to the slots' own size. The matrices follow at the next
	// recalculation, usually the tick.
	state(transition).cx = cx;
	state(transition).cy = cy;
}

void zub_transition_get_size(const zub_source_t *transition, uint32_t *cx, uint32_t *cy)
{
	// Null or a source of another kind reports 0 by 0, and either output pointer may be null.
	uint32_t w = 0, h = 0;
	if (is_transition(transition, __func__)) {
		w = transition->transition.cx;
		h = transition->transition.cy;
	}
	if (cx)
		*cx = w;
	if (cy)
		*cy = h;
}

void zub_transition_set_alignment(zub_source_t *transition, uint32_t alignment)
{
	CHECK_TRANSITION();
	state(transition).alignment = alignment;
}

uint32_t zub_transition_get_alignment(const zub_source_t *transition)
{
	CHECK_TRANSITION(0);
	return transition->transition.alignment;
}

void zub_transition_set_scale_type(zub_source_t *transition, enum zub_transition_scale_type type)
{
	CHECK_TRANSITION();
	state(transition).scale_type = type;
}

enum zub_transition_scale_type zub_transition_get_scale_type(const zub_source_t *transition)
{
	CHECK_TRANSITION(ZUB_TRANSITION_SCALE_MAX_ONLY);
	return transition->transition.scale_type;
}

void recalculate_transition_size(zub_source_t *transition)
{
	struct zub_transition_state &tr = state(transition);
	uint32_t cx = 0, cy = 0;
	pthread_mutex_lock(&tr.mutex);
	for (size_t i = 0; i < 2; i++) {
		if (!tr.sources[i])
			continue;
		uint32_t w = zub_source_get_width(tr.sources[i]);
		uint32_t h = zub_source_get_height(tr.sources[i]);
		// Width and height are maximised separately: slots of 1920x800 and 1280x1080 give
		// 1920x1080, which neither has. The result is built in locals, so readers of the atomics
		// never see a partial maximum.
		cx = w > cx ? w : cx;
		cy = h > cy ? h : cy;
	}
	tr.actual_cx = cx;
	tr.actual_cy = cy;
	pthread_mutex_unlock(&tr.mutex);
}

void transition_render_size(const struct zub_transition_state &tr, uint32_t *cx, uint32_t *cy)
{
	// Each set size is loaded once, so the test and the value used agree even if another thread
	// changes it. A set size of 1280x0 over an actual 1920x1080 gives 1280x1080.
	const uint32_t fixed_cx = tr.cx, fixed_cy = tr.cy;
	*cx = fixed_cx ? fixed_cx : tr.actual_cx.load();
	*cy = fixed_cy ? fixed_cy : tr.actual_cy.load();
}

/* The alignment rule of scene items: right before left, bottom before top, halves
 * truncated toward zero. */
static void alignment_offset(struct vec2 *v, uint32_t align, int cx, int cy)
{
	// cx and cy are the space left over, negative when the source is larger than the area.
	// Centred, 101 gives 50 and -101 gives -50.
	if (align & ZUB_ALIGN_RIGHT)
		v->x += (float)cx;
	else if (!(align & ZUB_ALIGN_LEFT))
		v->x += (float)(cx / 2);
	if (align & ZUB_ALIGN_BOTTOM)
		v->y += (float)cy;
	else if (!(align & ZUB_ALIGN_TOP))
		v->y += (float)(cy / 2);
}

void recalculate_transition_matrix(zub_source_t *transition, size_t i)
{
	struct zub_transition_state &tr = state(transition);
	uint32_t rcx, rcy;
	transition_render_size(tr, &rcx, &rcy);
	float cx = (float)rcx, cy = (float)rcy;

	pthread_mutex_lock(&tr.mutex);
	zub_source_t *source = tr.sources[i];
	if (!source) {
		pthread_mutex_unlock(&tr.mutex);
		return;
	}
	uint32_t w = zub_source_get_width(source);
	uint32_t h = zub_source_get_height(source);
	// The source pointer is not used beyond this point; the rest works on the two numbers read
	// under the lock.
	pthread_mutex_unlock(&tr.mutex);
	if (!w || !h)
		return;

	float sw = (float)w, sh = (float)h;
	float source_aspect = sw / sh;
	float aspect = cx / cy;
	struct vec2 scale = {{{1.0f, 1.0f}}};

	enum zub_transition_scale_type type = tr.scale_type;
	// Shrinks but never enlarges: in a 1920x1080 area a 3840x2160 source is scaled by 0.5, while a
	// 1280x720 one keeps scale 1.
	if (type == ZUB_TRANSITION_SCALE_MAX_ONLY && (sw > cx || sh > cy))
		type = ZUB_TRANSITION_SCALE_ASPECT;
	if (type == ZUB_TRANSITION_SCALE_ASPECT) {
		// The tighter side decides: 2560x1080 in 1920x1080 is relatively wider than the area, so s
		// is 1920 / 2560 = 0.75 and the picture becomes 1920x810.
		float s = source_aspect > aspect ? cx / sw : cy / sh;
		vec2_set(&scale, s, s);
	} else if (type == ZUB_TRANSITION_SCALE_STRETCH) {
		vec2_set(&scale, cx / sw, cy / sh);
	}

	struct vec2 offset;
	vec2_zero(&offset);
	// In that example 270 rows are left over, so centring moves the picture down by 135.
	alignment_offset(&offset, tr.alignment, (int)(cx - sw * scale.x), (int)(cy - sh * scale.y));

	struct matrix4 m;
	matrix4_identity(&m);
	// Scale comes before translation, so the offset stays in output pixels and is not scaled
	// itself.
	matrix4_scale3f(&m, &m, scale.x, scale.y, 1.0f);
	matrix4_translate3f(&m, &m, offset.x, offset.y, 0.0f);
	tr.matrices[i] = m;
}

// The size must come first, because both matrices are built from the render size.
static void recalculate_all(zub_source_t *transition)
{
	recalculate_transition_size(transition);
	recalculate_transition_matrix(transition, 0);
	recalculate_transition_matrix(transition, 1);
}

/* ---------------------------------------------------------------------------------------
 * Tick */

void transition_tick(zub_source_t *transition, float seconds)
{
	struct zub_transition_state &tr = state(transition);
	recalculate_all(transition);

	pthread_mutex_lock(&tr.mutex);
	if (tr.mode == ZUB_TRANSITION_MODE_MANUAL) {
		// Zero torque means the value jumps straight to the target; otherwise it approaches it
		// over several ticks, depending on the time passed.
		if (tr.manual_torque == 0.0f)
			tr.manual_val = tr.manual_target;
		else
			tr.manual_val = calc_torquef(tr.manual_val, tr.manual_target,
						     tr.manual_torque, tr.manual_clamp, seconds);
	}
	pthread_mutex_unlock(&tr.mutex);

	/* A swap holds the textures; their reset waits for the next frame then. */
	if (pthread_mutex_trylock(&tr.texture_mutex) == 0) {
		gs_texrender_reset(tr.texrender[0]);
		gs_texrender_reset(tr.texrender[1]);
		pthread_mutex_unlock(&tr.texture_mutex);
	}
}

/* ---------------------------------------------------------------------------------------
 * Slots */

zub_source_t *zub_transition_get_source(zub_source_t *transition, enum zub_transition_target target)
{
	CHECK_TRANSITION(nullptr);
	struct zub_transition_state &tr = state(transition);
	pthread_mutex_lock(&tr.mutex);
	// Taken under the lock, so the slot cannot let go of the source between the read and the new
	// reference. The caller owns that reference and must release it.
	zub_source_t *source = zub_source_get_ref(tr.sources[target]);
	pthread_mutex_unlock(&tr.mutex);
	return source;
}

zub_source_t *zub_transition_get_active_source(zub_source_t *transition)
{
	CHECK_TRANSITION(nullptr);
	struct zub_transition_state &tr = state(transition);
	pthread_mutex_lock(&tr.mutex);
	// Either part is enough: while only the audio is still crossing, slot B already counts as the
	// active source.
	bool running = tr.transitioning_video || tr.transitioning_audio;
	zub_source_t *source = zub_source_get_ref(tr.sources[running ? 1 : 0]);
	pthread_mutex_unlock(&tr.mutex);
	return source;
}

void transition_finish(zub_source_t *transition)
{
	struct zub_transition_state &tr = state(transition);
	// The active mark goes before the reference, which keeps the pointer valid. Slot B's reference
	// and active mark pass to slot A without being taken again. The flags are not touched here, so
	// callers clear both first. After a switch to nothing slot A ends up empty.
	if (tr.sources[0] && tr.source_active[0])
		zub_source_remove_active_child(transition, tr.sources[0]);
	zub_source_release_internal(tr.sources[0]);
	tr.sources[0] = tr.sources[1];
	tr.sources[1] = nullptr;
	tr.source_active[0] = true;
	tr.source_active[1] = false;
}

void transition_handle_stop(zub_source_t *transition)
{
	// Callers release the mutex first, as the type's callback and the signal handlers may use the
	// transition. The type hears of the stop before the listeners do.
	if (transition->context.data && transition->info.transition_stop)
		transition->info.transition_stop(transition->context.data);
	zub_source_signal_both(transition, "source_transition_stop", "transition_stop");
}

void zub_transition_force_stop(zub_source_t *transition)
{
	// Runs the type's stop and the signals only; slots, flags and clock stay as they are.
	transition_handle_stop(transition);
}

/* Lets go of the sources taken out of both slots, outside the lock: those that were
 * active stop being the transition's active children, and each loses the slot's
 * reference. */
static void release_taken(zub_source_t *transition, zub_source_t *const old[2],
			  const bool was_active[2])
{
	for (size_t i = 0; i < 2; i++) {
		if (!old[i])
			continue;
		// Must precede the release, which may drop the last reference to the source.
		if (was_active[i])
			zub_source_remove_active_child(transition, old[i]);
		zub_source_release_internal(old[i]);
	}
}

void zub_transition_set(zub_source_t *transition, zub_source_t *source)
{
	CHECK_TRANSITION();
	struct zub_transition_state &tr = state(transition);
	// Taken before the old contents are released, so setting the source that slot A already holds
	// cannot destroy it in between.
	zub_source_t *held = zub_source_get_ref(source);

	pthread_mutex_lock(&tr.mutex);
	// Slots and marks are copied out under the lock, because release_taken needs the old state
	// after both have been overwritten.
	zub_source_t *old[2] = {tr.sources[0], tr.sources[1]};
	bool was_active[2] = {tr.source_active[0], tr.source_active[1]};
	tr.sources[1] = nullptr;
	tr.transitioning_video = false;
	tr.transitioning_audio = false;
	tr.source_active[0] = true;
	tr.source_active[1] = false;
	tr.sources[0] = held;
	// Manual progress starts from 0 again, so an earlier value cannot leak into the next manual
	// switch.
	tr.manual_target = 0.0f;
	tr.manual_val = 0.0f;
	pthread_mutex_unlock(&tr.mutex);

	release_taken(transition, old, was_active);
	if (held)
		zub_source_add_active_child(transition, held);
}

void zub_transition_clear(zub_source_t *transition)
{
	CHECK_TRANSITION();
	struct zub_transition_state &tr = state(transition);

	pthread_mutex_lock(&tr.mutex);
	zub_source_t *old[2] = {tr.sources[0], tr.sources[1]};
	bool was_active[2] = {tr.source_active[0], tr.source_active[1]};
	tr.sources[0] = tr.sources[1] = nullptr;
	// Unlike zub_transition_set, this leaves slot A inactive as well; a later set, load or finish
	// marks it active again.
	tr.source_active[0] = tr.source_active[1] = false;
	tr.transitioning_video = false;
	tr.transitioning_audio = false;
	pthread_mutex_unlock(&tr.mutex);

	release_taken(transition, old, was_active);
}

/* ---------------------------------------------------------------------------------------
 * Start */

struct contains_check {
	// The source looked for, and a result that stays true once any step of the walk has met it.
	zub_source_t *target;
	bool found;
};

static void find_target(zub_source_t *parent, zub_source_t *child, void *param)
{
	auto *check = static_cast<struct contains_check *>(param);
	// Both ends of each parent and child pair are compared, so the target is found wherever it
	// sits in the tree.
	if (parent == check->target || child == check->target)
		check->found = true;
}

/* Whether dest could never become an active child of the transition: it is the
 * transition itself or holds it somewhere below. */
static bool would_contain_itself(zub_source_t *transition, zub_source_t *dest)
{
	if (dest == transition)
		return true;
	struct contains_check check = {transition, false};
	// Must run without the transition's mutex: if the tree does hold this transition, listing its
	// children locks that mutex in transition_enum_sources.
	zub_source_enum_full_tree(dest, find_target, &check);
	return check.found;
}

/* Puts dest into slot B.  False when dest was refused as an active child (slot B is then
 * empty). */
static bool set_slot_b(zub_source_t *transition, zub_source_t *dest)
{
	struct zub_transition_state &tr = state(transition);
	zub_source_t *held = zub_source_get_ref(dest);

	pthread_mutex_lock(&tr.mutex);
	// The destination is already in slot B: flags and active mark stay as they are, and only the
	// extra reference is given back.
	if (held && held == tr.sources[1]) {
		pthread_mutex_unlock(&tr.mutex);
		zub_source_release_internal(held);
		return true;
	}

	zub_source_t *old = tr.sources[1];
	bool added;
	if (tr.source_active[1]) {
		added = held && zub_source_add_active_child(transition, held);
		if (added && old)
			zub_source_remove_active_child(transition, old);
	} else {
		// Slot B was not active, so an old source in it has no active mark to take away.
		added = held && zub_source_add_active_child(transition, held);
		if (added)
			tr.source_active[1] = true;
	}

	// Two cases meet here: a null dest, which empties slot B and counts as success, and a refused
	// one, which is a failure. Neither raises the flags; for a switch to nothing
	// zub_transition_start does that.
	if (!added) {
		if (old && tr.source_active[1])
			zub_source_remove_active_child(transition, old);
		tr.sources[1] = nullptr;
		pthread_mutex_unlock(&tr.mutex);
		zub_source_release_internal(held);
		zub_source_release_internal(old);
		return dest == nullptr;
	}

	// Flags and slot change under one lock, so a render never sees a running switch paired with
	// the previous slot B.
	tr.transitioning_video = true;
	tr.transitioning_audio = true;
	tr.sources[1] = held;
	pthread_mutex_unlock(&tr.mutex);

	// Without a complete set size, the render size depends on the slots, and the new source may
	// have changed it.
	if (!tr.cx || !tr.cy)
		recalculate_all(transition);
	zub_source_release_internal(old);
	return true;
}

bool zub_transition_start(zub_source_t *transition, enum zub_transition_mode mode,
			  uint32_t duration_ms, zub_source_t *dest)
{
	CHECK_TRANSITION(false);
	struct zub_transition_state &tr = state(transition);

	// The decisions below use this snapshot. The lock is not kept, because the tree walk, the
	// type's callback and set_slot_b may take it themselves.
	pthread_mutex_lock(&tr.mutex);
	bool same_as_source = dest == tr.sources[0];
	bool same_as_dest = dest == tr.sources[1];
	enum zub_transition_mode current_mode = tr.mode;
	bool running = tr.transitioning_video || tr.transitioning_audio;
	pthread_mutex_unlock(&tr.mutex);

	// The destination already shows and nothing runs, so there is nothing to switch; this includes
	// null while slot A is empty.
	if (same_as_source && !running)
		return false;
	// Repeating a manual start towards the same destination succeeds and keeps the manual value,
	// which the reset below would throw back to 0.
	if (running && mode == ZUB_TRANSITION_MODE_MANUAL &&
	    current_mode == ZUB_TRANSITION_MODE_MANUAL && same_as_dest)
		return true;

	/* A destination that can never be shown inside the transition starts nothing: no
	 * type callback, no clock, no signal. */
	if (dest && !same_as_source && !same_as_dest && would_contain_itself(transition, dest)) {
		blog(LOG_WARNING, "Transition '%s' cannot switch to '%s': it would contain itself",
		     transition->context.name, dest->context.name);
		return false;
	}

	pthread_mutex_lock(&tr.mutex);
	tr.mode = mode;
	tr.manual_target = 0.0f;
	tr.manual_val = 0.0f;
	pthread_mutex_unlock(&tr.mutex);

	// Called without the lock and before slot B is filled, so the type can prepare itself before a
	// render sees the switch running.
	if (transition->context.data && transition->info.transition_start)
		transition->info.transition_start(transition->context.data);

	if (tr.use_fixed_duration)
		duration_ms = tr.fixed_duration;

	// A running switch pointed at one of its own two sources keeps its clock. A third source
	// starts it over: 100 ms into a 300 ms switch, progress returns to 0 and the full duration
	// runs again.
	if (!running || (!same_as_source && !same_as_dest)) {
		tr.start_time = os_gettime_ns();
		// Widened before the multiplication: 5000 ms is 5,000,000,000 ns, too much for 32 bits.
		tr.duration = (uint64_t)duration_ms * 1000000ULL;
	}

	if (!set_slot_b(transition, dest)) {
		/* Refused at the last moment (the tree changed since the check above): the
		 * type's start is balanced, and no signal tells of a switch that never ran. */
		if (transition->context.data && transition->info.transition_stop)
			transition->info.transition_stop(transition->context.data);
		return false;
	}

	// A switch from a shown source to nothing: slot B was already empty, so set_slot_b changed
	// nothing and raised no flags. Without them slot A would simply stay on screen.
	if (!dest && same_as_dest && !same_as_source) {
		pthread_mutex_lock(&tr.mutex);
		tr.transitioning_video = true;
		tr.transitioning_audio = true;
		pthread_mutex_unlock(&tr.mutex);
	}

	// Sent only once the flags are up, so a handler asking transition_active during a normal start
	// finds the switch running.
	zub_source_signal_both(transition, "source_transition_start", "transition_start");
	recalculate_all(transition);
	return true;
}

/* ---------------------------------------------------------------------------------------
 * Saved state */

void transition_save_state(zub_source_t *transition, zub_data_t *data)
{
	struct zub_transition_state &tr = state(transition);
	pthread_mutex_lock(&tr.mutex);
	bool running = tr.transitioning_video || tr.transitioning_audio;
	// During a switch the destination is saved, so a load shows where the switch was heading and
	// never resumes it halfway.
	zub_source_t *shown = tr.sources[running ? 1 : 0];
	zub_data_set_string(data, "transition_source_a", shown ? shown->context.name : "");
	zub_data_set_int(data, "transition_alignment", tr.alignment);
	zub_data_set_int(data, "transition_mode", (int)tr.mode);
	zub_data_set_int(data, "transition_scale_type", (int)tr.scale_type);
	zub_data_set_int(data, "transition_cx", tr.cx);
	zub_data_set_int(data, "transition_cy", tr.cy);
	pthread_mutex_unlock(&tr.mutex);
}

void transition_load_state(zub_source_t *transition, zub_data_t *data)
{
	struct zub_transition_state &tr = state(transition);
	const char *name = zub_data_get_string(data, "transition_source_a");
	uint32_t alignment = (uint32_t)zub_data_get_int(data, "transition_alignment");
	int mode = (int)zub_data_get_int(data, "transition_mode");
	int scale_type = (int)zub_data_get_int(data, "transition_scale_type");
	uint32_t cx = (uint32_t)zub_data_get_int(data, "transition_cx");
	uint32_t cy = (uint32_t)zub_data_get_int(data, "transition_cy");

	// The reference from this lookup becomes slot A's own, so no further one is taken below.
	zub_source_t *source = zub_get_source_by_name(name);
	if (!source) {
		blog(LOG_WARNING, "Failed to find source '%s' for transition '%s'", name,
		     transition->context.name);
	} else if (!zub_source_add_active_child(transition, source)) {
		blog(LOG_WARNING,
		     "Cannot set transition '%s' to source '%s' due to infinite recursion",
		     transition->context.name, name);
		// Loading goes on with an empty slot A, so alignment, mode, scale type and size are still
		// applied.
		zub_source_release_internal(source);
		source = nullptr;
	}

	pthread_mutex_lock(&tr.mutex);
	// The old contents are taken out under the lock and let go after it, as in zub_transition_set.
	zub_source_t *old = tr.sources[0];
	bool old_active = tr.source_active[0];
	tr.sources[0] = source;
	// Matches the add_active_child call above, which has already succeeded for any source that got
	// this far.
	tr.source_active[0] = true;
	tr.alignment = alignment;
	tr.mode = (enum zub_transition_mode)mode;
	tr.scale_type = (enum zub_transition_scale_type)scale_type;
	tr.cx = cx;
	tr.cy = cy;
	pthread_mutex_unlock(&tr.mutex);

	/* A slot that held something before the load gives it up like a set would. */
	if (old) {
		if (old_active)
			zub_source_remove_active_child(transition, old);
		zub_source_release_internal(old);
	}
	recalculate_all(transition);
}

bool transition_active(zub_source_t *transition)
{
	if (!transition || transition->info.type != ZUB_SOURCE_TYPE_TRANSITION)
		return false;
	struct zub_transition_state &tr = state(transition);
	// Both flags are read under one lock. Between the end of the video and the end of the audio
	// one is still up, so the switch counts as running until both have fallen.
	pthread_mutex_lock(&tr.mutex);
	bool running = tr.transitioning_video || tr.transitioning_audio;
	pthread_mutex_unlock(&tr.mutex);
	return running;
}
