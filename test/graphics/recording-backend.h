/* The recording graphics backend used by the graphics-interface tests and benchmark.
 *
 * It exports every backend function by name, keeps just enough state to answer queries
 * (sizes, types, the last target and viewport), allocates its objects with the core's
 * allocator, "uploads" vertex data by reading every array for the buffer's vertex count
 * (so sanitizer builds catch short arrays), and appends one journal line per call:
 *     name(arg, arg, ...)
 * with pointers as %p, floats as %g, bools as true/false and texts quoted.
 *
 * Tests reach the journal and the control record through dlsym on the same library the
 * graphics object loaded (see recording-backend-access.h). */
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <stdbool.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Scripted answers; rec_reset restores the defaults noted here. */
struct rec_control {
	bool recording;               /* append journal lines (true) */
	int create_result;            /* device_create's result (0) */
	int vertexbuffer_failures_at; /* the n-th device_vertexbuffer_create fails, from 1 (0: none)
				       */
	int texture_failures_at;      /* the n-th texture creation fails, from 1 (0: none) */
	bool zstencil_fails;          /* device_zstencil_create returns null (false) */
	bool texture_is_rect;         /* gs_texture_is_rect's answer (false) */
	bool native_nv12;             /* device_texture_create_nv12/p010 succeed (false) */
	bool enum_adapters;        /* device_enum_adapters reports two adapters (false: declines) */
	uint32_t adapter_count;    /* gs_get_adapter_count (2) */
	uint32_t swap_cx, swap_cy; /* device_get_size (1920 x 1080) */
	uint32_t map_linesize;     /* gs_texture_map line size (0: width x 4) */
	uint32_t vertexbuffer_creates; /* counts device_vertexbuffer_create calls */
	uint32_t texture_creates;      /* counts texture creations */
	bool parse_shaders; /* shaders parse their text; uniforms become parameters (false) */
	const char *preprocessor_name; /* device_preprocessor_name's answer ("_OPENGL") */
};

typedef struct rec_control *(*rec_control_func)(void);
typedef void (*rec_reset_func)(void);
typedef size_t (*rec_count_func)(void);
typedef const char *(*rec_line_func)(size_t index);
typedef unsigned long (*rec_live_objects_func)(void);
/* The text a shader was created from (exported as rec_shader_text).  The definition has
 * this declaration in sight, so that callers through the pointer type call the function's
 * own type. */
struct gs_shader;
const char *rec_shader_text(const struct gs_shader *shader);
typedef const char *(*rec_shader_text_func)(const struct gs_shader *shader);

#ifdef __cplusplus
}
#endif
