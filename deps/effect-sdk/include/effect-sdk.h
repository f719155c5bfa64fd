/* The effect SDK's calls as the beauty engine makes them, plus the stand-in's test
 * interface.  Every call returns 0 on success, else a negative code (BEF_RESULT_*), or
 * the code scripted for it (see tavi_effect_sdk_set_failures).  All calls on one handle
 * come from one thread (the engine's worker); the OpenGL ES calls of
 * bef_effect_ai_process_texture need that thread's current context. */
#pragma once

#include <stdint.h>

#define EFFECT_SDK_EXPORT __attribute__((visibility("default")))

#ifdef __cplusplus
extern "C" {
#endif

typedef void *bef_effect_handle_t;

/* Looks an EGL or OpenGL ES entry point up by name; null when there is none. */
typedef void *(*bef_gl_lookup_func)(const char *name);

#define BEF_RESULT_SUC 0
#define BEF_RESULT_FAIL (-1)
#define BEF_RESULT_INVALID_HANDLE (-3)
#define BEF_RESULT_INVALID_ARGUMENT (-4)
#define BEF_RESULT_MODEL_MISSING (-5)
#define BEF_RESULT_GL_MISSING (-6)

/* The intensity type of the colour filter (bef_effect_ai_set_intensity). */
#define BEF_INTENSITY_TYPE_GLOBAL_FILTER_V2 12

/* The marker file that a model folder must hold for bef_effect_ai_init. */
#define BEF_MODEL_MARKER "effect-models.txt"
/* The file in a colour filter or style folder holding its tint: three gains for red,
 * green and blue ("1.10 1.00 0.85"), each 0 to 4. */
#define BEF_TINT_FILE "tint.txt"

/* Hands the SDK the look-up of EGL (resp. OpenGL ES) entry points.  Fails with
 * BEF_RESULT_GL_MISSING when the look-up is null or finds no basic entry point. */
EFFECT_SDK_EXPORT int bef_effect_ai_load_egl_library_with_func(bef_gl_lookup_func lookup);
EFFECT_SDK_EXPORT int bef_effect_ai_load_glesv2_library_with_func(bef_gl_lookup_func lookup);

/* Creates a handle and writes it to *handle (null on failure). */
EFFECT_SDK_EXPORT int bef_effect_ai_create(bef_effect_handle_t *handle);
/* Readies the handle for width x height; the model folder must hold BEF_MODEL_MARKER.
 * device_name is recorded only. */
EFFECT_SDK_EXPORT int bef_effect_ai_init(bef_effect_handle_t handle, int width, int height,
					 const char *model_dir, const char *device_name);
/* Composer mode and order are recorded; mode 1 turns the composer on. */
EFFECT_SDK_EXPORT int bef_effect_ai_composer_set_mode(bef_effect_handle_t handle, int mode,
						      int order);
/* Replaces the active nodes with count paths (nodes may be null when count is 0).  A node's
 * values are kept while it stays active. */
EFFECT_SDK_EXPORT int bef_effect_ai_composer_set_nodes(bef_effect_handle_t handle,
						       const char **nodes, int count);
/* Sets key of an active node to value; BEF_RESULT_INVALID_ARGUMENT for a node that is not
 * active.  Keys that change pixels: "smooth", "whiten", "sharp", "Filter_ALL". */
EFFECT_SDK_EXPORT int bef_effect_ai_composer_update_node(bef_effect_handle_t handle,
							 const char *path, const char *key,
							 float value);
/* Selects the colour filter folder ("" for none); its tint is read from BEF_TINT_FILE. */
EFFECT_SDK_EXPORT int bef_effect_ai_set_color_filter_v2(bef_effect_handle_t handle,
							const char *path);
/* Sets an intensity; type BEF_INTENSITY_TYPE_GLOBAL_FILTER_V2 is the colour filter's (1.0
 * until set).  Other types are recorded only. */
EFFECT_SDK_EXPORT int bef_effect_ai_set_intensity(bef_effect_handle_t handle, int type,
						  float value);
/* Selects a sticker folder ("" for none); recorded only. */
EFFECT_SDK_EXPORT int bef_effect_ai_set_effect(bef_effect_handle_t handle, const char *path);
EFFECT_SDK_EXPORT int bef_effect_ai_set_width_height(bef_effect_handle_t handle, int width,
						     int height);
/* Face detection stand-in: recorded only. */
EFFECT_SDK_EXPORT int bef_effect_ai_algorithm_texture(bef_effect_handle_t handle,
						      unsigned int texture, double timestamp);
/* Draws input_texture into output_texture (both width x height of the last
 * bef_effect_ai_set_width_height) through the active nodes, in the order smooth, sharp,
 * whiten, each style's "Filter_ALL" tint, the colour filter.  Restores the framebuffer
 * binding and viewport it found. */
EFFECT_SDK_EXPORT int bef_effect_ai_process_texture(bef_effect_handle_t handle,
						    unsigned int input_texture,
						    unsigned int output_texture, double timestamp);
/* Frees the handle and the OpenGL ES objects it made (the context must be current for
 * those to go; otherwise they are left to the context). */
EFFECT_SDK_EXPORT int bef_effect_ai_destroy(bef_effect_handle_t handle);

/* ---- Test interface of the stand-in ---------------------------------------------- */

/* The recorded state of the most recently created live handle as JSON (malloc'd, free
 * with tavi_effect_sdk_free): {"live_handles", "created", "destroyed", "width", "height",
 * "model_dir", "device_name", "mode", "order", "nodes": [path...], "set_nodes_array"
 * and "set_nodes_count" (the arguments of the last set_nodes call), "values": {path: {key: value}},
 * "color_filter", "filter_intensity", "intensities": {type: value}, "sticker",
 * "processed", "calls": [name...], "last_codes": {name: code}}.  "calls" and
 * "last_codes" cover every call since the last reset, handle or not.  Any thread. */
EFFECT_SDK_EXPORT char *tavi_effect_sdk_state_json(void);
EFFECT_SDK_EXPORT void tavi_effect_sdk_free(void *ptr);
/* Forgets the recorded calls and codes (handles stay). */
EFFECT_SDK_EXPORT void tavi_effect_sdk_reset_record(void);
/* Scripts failures: "name[=code]" items separated by ",", name one of egl, glesv2,
 * create, init, set_mode, process (and set_nodes, update_node, set_color_filter,
 * set_intensity, set_effect, set_width_height, algorithm); the code defaults to -1.  A scripted
 * call returns its code and does nothing else.  Null falls back to the environment variable
 * "TAVI_EFFECT_SDK_FAIL" (read at every call), which applies while no script is set. */
EFFECT_SDK_EXPORT void tavi_effect_sdk_set_failures(const char *script);

#ifdef __cplusplus
}
#endif
