/* The graphics object: creation over a backend library, the per-thread context, and the
 * queries about the device as a whole. */
#include "graphics-internal.h"
#include "util/platform.h"
#include "vec2.h"
#include "vec3.h"

#include <stdlib.h>

// Builds a graphics object over a dynamically loaded backend, ties it to one thread at a time and
// answers questions about the device. Creation loads the library, fills the exports table, makes
// the device and then the shared buffers and default blend state; a failure at any of these steps
// goes through the same teardown as a normal destroy. This per-thread pointer is how the gs_ calls
// find their object. Entering a context takes the object's mutex and sets the pointer, and the
// matching last leave clears it, so the pointer and the reference count must change together.
__thread graphics_t *thread_graphics = nullptr;

/* Shared buffers every renderer draws through; made once so that sprites and one-shot
 * immediate mode never allocate. */
static bool graphics_init_immediate_vb(graphics_t *graphics)
{
	// The exports table is called directly here because thread_graphics is not yet set during
	// creation. The record and its arrays come from the bmalloc family, as the vertex buffer takes
	// them over.
	struct gs_vb_data *vbd = gs_vbdata_create();
	vbd->num = IMMEDIATE_COUNT;
	vbd->points = (struct vec3 *)bmalloc(sizeof(struct vec3) * IMMEDIATE_COUNT);
	vbd->normals = (struct vec3 *)bmalloc(sizeof(struct vec3) * IMMEDIATE_COUNT);
	vbd->colors = (uint32_t *)bmalloc(sizeof(uint32_t) * IMMEDIATE_COUNT);
	vbd->num_tex = 1;
	vbd->tvarray = (struct gs_texcoord_set *)bzalloc(sizeof(struct gs_texcoord_set));
	// Two floats per vertex, matching the struct vec2 elements allocated for the array.
	vbd->tvarray[0].width = 2;
	vbd->tvarray[0].array = bmalloc(sizeof(struct vec2) * IMMEDIATE_COUNT);

	graphics->immediate_vertbuffer =
	    graphics->exports.device_vertexbuffer_create(graphics->device, vbd, GS_DYNAMIC);
	return graphics->immediate_vertbuffer != nullptr;
}

static bool graphics_init_sprite_vb(graphics_t *graphics)
{
	struct gs_vb_data *vbd = gs_vbdata_create();
	vbd->num = SPRITE_COUNT;
	// Zero-filled, unlike the immediate buffer's arrays, whose contents are undefined until a
	// capture writes them.
	vbd->points = (struct vec3 *)bzalloc(sizeof(struct vec3) * SPRITE_COUNT);
	vbd->num_tex = 1;
	vbd->tvarray = (struct gs_texcoord_set *)bzalloc(sizeof(struct gs_texcoord_set));
	vbd->tvarray[0].width = 2;
	vbd->tvarray[0].array = bzalloc(sizeof(struct vec2) * SPRITE_COUNT);

	graphics->sprite_buffer =
	    graphics->exports.device_vertexbuffer_create(graphics->device, vbd, GS_DYNAMIC);
	return graphics->sprite_buffer != nullptr;
}

/* On failure the device is left entered; gs_destroy copes with that. */
static bool graphics_init(graphics_t *graphics)
{
	struct matrix4 top_mat;
	matrix4_identity(&top_mat);
	// The matrix stack must never be empty, so it starts with an identity matrix.
	da_push_back(graphics->matrix_stack, &top_mat);

	graphics->exports.device_enter_context(graphics->device);

	if (!graphics_init_immediate_vb(graphics))
		return false;
	if (!graphics_init_sprite_vb(graphics))
		return false;
	if (pthread_mutex_init(&graphics->mutex, nullptr) != 0)
		return false;
	if (pthread_mutex_init(&graphics->effect_mutex, nullptr) != 0)
		return false;

	graphics->exports.device_blend_function_separate(graphics->device, GS_BLEND_SRCALPHA,
							 GS_BLEND_INVSRCALPHA, GS_BLEND_ONE,
							 GS_BLEND_INVSRCALPHA);
	// Mirrors what is sent to the device here; the recorded state and the device must agree from
	// the start.
	graphics->cur_blend_state = {true,         GS_BLEND_SRCALPHA,    GS_BLEND_INVSRCALPHA,
				     GS_BLEND_ONE, GS_BLEND_INVSRCALPHA, GS_BLEND_OP_ADD};
	graphics->exports.device_blend_op(graphics->device, GS_BLEND_OP_ADD);

	graphics->exports.device_leave_context(graphics->device);
	return true;
}

void gs_tune_software_rasterizer(void)
{
	/* Measured on the live show and the studio's preview: about a fifth less rasteriser
	 * CPU, the same pictures. */
	setenv("LP_PERF", "no_linear", 0);
}

int gs_create(graphics_t **pgraphics, const char *module, uint32_t adapter)
{
	// Zero filling leaves the device, module and stacks empty and the reference count at 0, so
	// gs_destroy can run after any early failure.
	graphics_t *graphics = (graphics_t *)bzalloc(sizeof(graphics_t));
	// Gives gs_destroy valid mutexes to destroy even when creation stops before graphics_init.
	graphics->mutex = PTHREAD_MUTEX_INITIALIZER;
	graphics->effect_mutex = PTHREAD_MUTEX_INITIALIZER;

	graphics->module = os_dlopen(module);
	if (!graphics->module) {
		gs_destroy(graphics);
		return -2;
	}

	if (!gs_bind_backend_functions(&graphics->exports, graphics->module, module)) {
		gs_destroy(graphics);
		return -1;
	}

	int errcode = graphics->exports.device_create(&graphics->device, adapter);
	if (errcode != 0) {
		gs_destroy(graphics);
		return errcode;
	}

	if (!graphics_init(graphics)) {
		gs_destroy(graphics);
		return -1;
	}

	*pgraphics = graphics;
	return 0;
}

void gs_destroy(graphics_t *graphics)
{
	if (!gs_obj_valid(graphics, "gs_destroy", "graphics"))
		return;

	while (thread_graphics)
		gs_leave_context();

	if (graphics->device) {
		gs_effect_t *effect = graphics->first_effect;

		// Set by hand, without the mutex or the count, so that gs_ calls made during teardown find
		// this object. It is cleared below, with no gs_leave_context to match.
		thread_graphics = graphics;
		graphics->exports.device_enter_context(graphics->device);

		while (effect && effect_cache_next && effect_destroy_final) {
			// The successor is read first because the effect may not be touched once destroyed.
			gs_effect_t *next = effect_cache_next(effect);
			effect_destroy_final(effect);
			effect = next;
		}

		gs_free_pending_capture(graphics);
		graphics->exports.gs_vertexbuffer_destroy(graphics->sprite_buffer);
		graphics->exports.gs_vertexbuffer_destroy(graphics->immediate_vertbuffer);
		graphics->exports.device_destroy(graphics->device);

		thread_graphics = nullptr;
	}

	pthread_mutex_destroy(&graphics->mutex);
	pthread_mutex_destroy(&graphics->effect_mutex);
	da_free(graphics->matrix_stack);
	da_free(graphics->viewport_stack);
	da_free(graphics->blend_state_stack);
	// The library goes last: the exports used above point into its code.
	if (graphics->module)
		os_dlclose(graphics->module);
	bfree(graphics);
}

void gs_enter_context(graphics_t *graphics)
{
	if (!gs_obj_valid(graphics, "gs_enter_context", "graphics"))
		return;

	// A nested entry only raises the count; locking the mutex again would block the thread on
	// itself.
	if (thread_graphics == graphics) {
		__atomic_fetch_add(&graphics->ref, 1, __ATOMIC_SEQ_CST);
		return;
	}

	// Every nested entry of the other object is dropped, so the thread never waits for one object
	// while holding another. Leaving the new object does not restore the old one.
	while (thread_graphics)
		gs_leave_context();

	pthread_mutex_lock(&graphics->mutex);
	graphics->exports.device_enter_context(graphics->device);
	thread_graphics = graphics;
	__atomic_fetch_add(&graphics->ref, 1, __ATOMIC_SEQ_CST);
}

void gs_leave_context(void)
{
	if (!gs_valid("gs_leave_context"))
		return;

	graphics_t *graphics = thread_graphics;
	// The fetch returns the count before the subtraction. After two entries the count is 2: the
	// first leave reads 2 and keeps the context, the second reads 1 and releases it.
	if (__atomic_fetch_sub(&graphics->ref, 1, __ATOMIC_SEQ_CST) == 1) {
		// The backend context is released before the mutex, so that a waiting thread cannot enter
		// the device while it is still current here.
		graphics->exports.device_leave_context(graphics->device);
		pthread_mutex_unlock(&graphics->mutex);
		thread_graphics = nullptr;
	}
}

graphics_t *gs_get_context(void)
{
	return thread_graphics;
}

int gs_get_device_type(void)
{
	if (!gs_valid("gs_get_device_type"))
		return -1;
	return thread_graphics->exports.device_get_type();
}

const char *gs_get_device_name(void)
{
	if (!gs_valid("gs_get_device_name"))
		return nullptr;
	return thread_graphics->exports.device_get_name();
}

bool gs_software_rasterizer(void)
{
	if (!gs_valid("gs_software_rasterizer"))
		return false;
	using query_t = bool (*)(gs_device_t *);
	// Looked up by name on each call instead of through the exports table; a backend without this
	// symbol counts as not being a software rasteriser.
	auto query = reinterpret_cast<query_t>(
	    os_dlsym(thread_graphics->module, "device_is_software_rasterizer"));
	return query && query(thread_graphics->device);
}

void *gs_get_device_obj(void)
{
	if (!gs_valid("gs_get_device_obj"))
		return nullptr;
	return thread_graphics->exports.device_get_device_obj(thread_graphics->device);
}

uint32_t gs_get_adapter_count(void)
{
	if (!gs_valid("gs_get_adapter_count"))
		return 0;
	// An optional backend function, so its entry may be null.
	if (!thread_graphics->exports.gs_get_adapter_count)
		return 0;
	return thread_graphics->exports.gs_get_adapter_count();
}

void gs_enum_adapters(gs_enum_adapters_cb callback, void *param)
{
	if (!gs_valid_p("gs_enum_adapters", (const void *)callback, "callback"))
		return;

	if (thread_graphics->exports.device_enum_adapters &&
	    thread_graphics->exports.device_enum_adapters(callback, param))
		return;

	callback(param, "Default", 0);
}

const char *gs_preprocessor_name(void)
{
	if (!gs_valid("gs_preprocessor_name"))
		return nullptr;
	return thread_graphics->exports.device_preprocessor_name();
}

gs_effect_t *gs_get_effect(void)
{
	if (!gs_valid("gs_get_effect"))
		return nullptr;
	return thread_graphics->cur_effect;
}

void *os_request_high_performance(const char *reason)
{
	UNUSED_PARAMETER(reason);
	return nullptr;
}

void os_end_high_performance(void *handle)
{
	UNUSED_PARAMETER(handle);
}

void *gs_get_input(void)
{
	return nullptr;
}
