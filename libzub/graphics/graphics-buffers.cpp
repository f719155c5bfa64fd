/* Buffer-like and device resources: shaders and their parameters, vertex and index buffers
 * (with the optional private copy of the caller's data), GPU timers, swap chains, desktop
 * duplicators, monitor queries and device-loss callbacks. */
#include "graphics-internal.h"
#include "util/platform.h"

// The functions here are thin gates in front of the backend's function table in the calling
// thread's graphics object. Control runs the same way through them: check the context and the
// required pointers, then jump through EXPORTS, with DEVICE passed along where the backend creates
// something or answers for the device. A failed check ends the call with a neutral result such as
// null, 0 or false. No state is kept here, so objects belong to the backend that made them. The
// steps beyond forwarding are reading shader files, copying buffer data on GS_DUP_BUFFER,
// defaulting the back buffer count and testing slots of optional features.
#define G thread_graphics
#define EXPORTS thread_graphics->exports
#define DEVICE thread_graphics->device

/* --- shaders -------------------------------------------------------------------------- */

gs_shader_t *gs_vertexshader_create(const char *shader, const char *file, char **error_string)
{
	// The check must come before EXPORTS or DEVICE is used, because both macros dereference
	// thread_graphics. Only the shader text is required; file and error_string go to the backend
	// as given, null included.
	if (!gs_valid_p("gs_vertexshader_create", shader, "shader"))
		return nullptr;
	return EXPORTS.device_vertexshader_create(DEVICE, shader, file, error_string);
}

gs_shader_t *gs_pixelshader_create(const char *shader, const char *file, char **error_string)
{
	if (!gs_valid_p("gs_pixelshader_create", shader, "shader"))
		return nullptr;
	return EXPORTS.device_pixelshader_create(DEVICE, shader, file, error_string);
}

// Both shader creation slots fit this one signature, which lets shader_from_file serve vertex and
// pixel shaders alike.
typedef gs_shader_t *(*create_shader_func)(gs_device_t *, const char *, const char *, char **);

// Reads the whole file, hands its text to create and returns whatever that gives. func names the
// public caller for the validity check, and fail_msg is used as a format string, so it must hold
// exactly one %s for the path.
static gs_shader_t *shader_from_file(const char *func, const char *fail_msg,
				     create_shader_func create, const char *file,
				     char **error_string)
{
	if (!gs_valid_p(func, file, "file"))
		return nullptr;

	// A null here means the file could not be read. That case is logged and leaves *error_string
	// untouched, so a caller has to test the returned shader and not rely on an error text being
	// set.
	char *text = os_quick_read_utf8_file(file);
	if (!text) {
		blog(LOG_ERROR, fail_msg, file);
		return nullptr;
	}

	gs_shader_t *shader = create(DEVICE, text, file, error_string);
	// The text is released whether or not creation succeeded, so it is valid only for the duration
	// of the create call.
	bfree(text);
	return shader;
}

gs_shader_t *gs_vertexshader_create_from_file(const char *file, char **error_string)
{
	// The slot is read while the arguments are evaluated, before shader_from_file can check the
	// context. Testing G here avoids dereferencing a null graphics object.
	return shader_from_file(
	    "gs_vertexshader_create_from_file", "Could not load vertex shader file '%s'",
	    G ? G->exports.device_vertexshader_create : nullptr, file, error_string);
}

gs_shader_t *gs_pixelshader_create_from_file(const char *file, char **error_string)
{
	return shader_from_file(
	    "gs_pixelshader_create_from_file", "Could not load pixel shader file '%s'",
	    G ? G->exports.device_pixelshader_create : nullptr, file, error_string);
}

void gs_shader_destroy(gs_shader_t *shader)
{
	if (!gs_valid("gs_shader_destroy"))
		return;
	// Destroying null is a quiet no-op, so cleanup code can pass handles that were never created.
	// The context is still checked first, even for null.
	if (!shader)
		return;
	EXPORTS.gs_shader_destroy(shader);
}

int gs_shader_get_num_params(const gs_shader_t *shader)
{
	// An invalid call gives 0, which a caller cannot tell from a shader without parameters.
	if (!gs_valid_p("gs_shader_get_num_params", shader, "shader"))
		return 0;
	return EXPORTS.gs_shader_get_num_params(shader);
}

gs_sparam_t *gs_shader_get_param_by_idx(gs_shader_t *shader, uint32_t param)
{
	// Only the shader handle is checked; the index goes to the backend without a range test here.
	if (!gs_valid_p("gs_shader_get_param_by_idx", shader, "shader"))
		return nullptr;
	return EXPORTS.gs_shader_get_param_by_idx(shader, param);
}

gs_sparam_t *gs_shader_get_param_by_name(gs_shader_t *shader, const char *name)
{
	if (!gs_valid_p2("gs_shader_get_param_by_name", shader, "shader", name, "name"))
		return nullptr;
	return EXPORTS.gs_shader_get_param_by_name(shader, name);
}

gs_sparam_t *gs_shader_get_viewproj_matrix(const gs_shader_t *shader)
{
	if (!gs_valid_p("gs_shader_get_viewproj_matrix", shader, "shader"))
		return nullptr;
	return EXPORTS.gs_shader_get_viewproj_matrix(shader);
}

gs_sparam_t *gs_shader_get_world_matrix(const gs_shader_t *shader)
{
	if (!gs_valid_p("gs_shader_get_world_matrix", shader, "shader"))
		return nullptr;
	return EXPORTS.gs_shader_get_world_matrix(shader);
}

void gs_shader_get_param_info(const gs_sparam_t *param, struct gs_shader_param_info *info)
{
	if (!gs_valid_p2("gs_shader_get_param_info", param, "param", info, "info"))
		return;
	EXPORTS.gs_shader_get_param_info(param, info);
}

void gs_shader_set_bool(gs_sparam_t *param, bool val)
{
	// The scalar setters check only the handle. Whether the value suits the parameter's declared
	// type is not examined at this level.
	if (!gs_valid_p("gs_shader_set_bool", param, "param"))
		return;
	EXPORTS.gs_shader_set_bool(param, val);
}

void gs_shader_set_float(gs_sparam_t *param, float val)
{
	if (!gs_valid_p("gs_shader_set_float", param, "param"))
		return;
	EXPORTS.gs_shader_set_float(param, val);
}

void gs_shader_set_int(gs_sparam_t *param, int val)
{
	if (!gs_valid_p("gs_shader_set_int", param, "param"))
		return;
	EXPORTS.gs_shader_set_int(param, val);
}

void gs_shader_set_matrix3(gs_sparam_t *param, const struct matrix3 *val)
{
	// Setters that take a pointer need both the parameter and the value, so a null value is
	// refused here and never reaches the backend.
	if (!gs_valid_p2("gs_shader_set_matrix3", param, "param", val, "val"))
		return;
	EXPORTS.gs_shader_set_matrix3(param, val);
}

void gs_shader_set_matrix4(gs_sparam_t *param, const struct matrix4 *val)
{
	if (!gs_valid_p2("gs_shader_set_matrix4", param, "param", val, "val"))
		return;
	EXPORTS.gs_shader_set_matrix4(param, val);
}

void gs_shader_set_vec2(gs_sparam_t *param, const struct vec2 *val)
{
	if (!gs_valid_p2("gs_shader_set_vec2", param, "param", val, "val"))
		return;
	EXPORTS.gs_shader_set_vec2(param, val);
}

void gs_shader_set_vec3(gs_sparam_t *param, const struct vec3 *val)
{
	if (!gs_valid_p2("gs_shader_set_vec3", param, "param", val, "val"))
		return;
	EXPORTS.gs_shader_set_vec3(param, val);
}

void gs_shader_set_vec4(gs_sparam_t *param, const struct vec4 *val)
{
	if (!gs_valid_p2("gs_shader_set_vec4", param, "param", val, "val"))
		return;
	EXPORTS.gs_shader_set_vec4(param, val);
}

void gs_shader_set_texture(gs_sparam_t *param, gs_texture_t *val)
{
	// Only the parameter is required. A null texture is passed on, unlike the null vectors and
	// matrices refused above.
	if (!gs_valid_p("gs_shader_set_texture", param, "param"))
		return;
	EXPORTS.gs_shader_set_texture(param, val);
}

void gs_shader_set_val(gs_sparam_t *param, const void *val, size_t size)
{
	// size is forwarded unchecked, so it must be the number of bytes that val really points to.
	if (!gs_valid_p2("gs_shader_set_val", param, "param", val, "val"))
		return;
	EXPORTS.gs_shader_set_val(param, val, size);
}

void gs_shader_set_default(gs_sparam_t *param)
{
	if (!gs_valid_p("gs_shader_set_default", param, "param"))
		return;
	EXPORTS.gs_shader_set_default(param);
}

void gs_shader_set_next_sampler(gs_sparam_t *param, gs_samplerstate_t *sampler)
{
	// The sampler may be null as far as this layer is concerned; it is forwarded as it is.
	if (!gs_valid_p("gs_shader_set_next_sampler", param, "param"))
		return;
	EXPORTS.gs_shader_set_next_sampler(param, sampler);
}

/* --- vertex and index buffers --------------------------------------------------------- */

static void *dup_array(const void *src, size_t size)
{
	// A missing source array stays null in the copy, so the copy has the same set of vertex
	// attributes as the original.
	return src ? bmemdup(src, size) : nullptr;
}

// Makes a deep copy: a new record with its own block for each array present in src. The caller's
// record and arrays are only read, and stay the caller's to free.
static struct gs_vb_data *gs_vbdata_dup(const struct gs_vb_data *src)
{
	struct gs_vb_data *dst = gs_vbdata_create();
	size_t num = src->num;

	dst->num = num;
	// Vectors are copied at 16 bytes apiece, so 3 vertices take 48 bytes. Source arrays must
	// therefore hold full 16-byte elements, not three packed floats.
	dst->points = (struct vec3 *)dup_array(src->points, 16 * num);
	dst->normals = (struct vec3 *)dup_array(src->normals, 16 * num);
	dst->tangents = (struct vec3 *)dup_array(src->tangents, 16 * num);
	dst->colors = (uint32_t *)dup_array(src->colors, sizeof(uint32_t) * num);

	// Both the array and a non-zero count are needed; otherwise the copy keeps the empty texture
	// state gs_vbdata_create gave it.
	if (src->tvarray && src->num_tex) {
		dst->num_tex = src->num_tex;
		dst->tvarray = (struct gs_texcoord_set *)bzalloc(sizeof(struct gs_texcoord_set) *
								 src->num_tex);
		for (size_t i = 0; i < src->num_tex; i++) {
			const struct gs_texcoord_set &set = src->tvarray[i];
			dst->tvarray[i].width = set.width;
			// width counts floats per vertex, so a set of width 2 with 4 vertices copies 2 * 4 * 4
			// = 32 bytes.
			dst->tvarray[i].array =
			    dup_array(set.array, set.width * num * sizeof(float));
		}
	}
	return dst;
}

gs_vertbuffer_t *gs_vertexbuffer_create(struct gs_vb_data *data, uint32_t flags)
{
	if (!gs_valid("gs_vertexbuffer_create"))
		return nullptr;

	// With GS_DUP_BUFFER the backend receives a private copy and the caller keeps its own data.
	// Without the flag the caller's pointer itself is passed on. Null or empty data is never
	// copied, since there is nothing to duplicate.
	if (data && data->num && (flags & GS_DUP_BUFFER))
		data = gs_vbdata_dup(data);

	// flags go on unchanged, GS_DUP_BUFFER included, although the copying has already been done
	// here.
	return EXPORTS.device_vertexbuffer_create(DEVICE, data, flags);
}

void gs_vertexbuffer_destroy(gs_vertbuffer_t *vertbuffer)
{
	if (!gs_valid("gs_vertexbuffer_destroy"))
		return;
	if (!vertbuffer)
		return;
	EXPORTS.gs_vertexbuffer_destroy(vertbuffer);
}

void gs_vertexbuffer_flush(gs_vertbuffer_t *vertbuffer)
{
	if (!gs_valid_p("gs_vertexbuffer_flush", vertbuffer, "vertbuffer"))
		return;
	EXPORTS.gs_vertexbuffer_flush(vertbuffer);
}

void gs_vertexbuffer_flush_direct(gs_vertbuffer_t *vertbuffer, const struct gs_vb_data *data)
{
	// The data is handed over directly with no copy made here, so its arrays must match what the
	// buffer was created with.
	if (!gs_valid_p2("gs_vertexbuffer_flush_direct", vertbuffer, "vertbuffer", data, "data"))
		return;
	EXPORTS.gs_vertexbuffer_flush_direct(vertbuffer, data);
}

struct gs_vb_data *gs_vertexbuffer_get_data(const gs_vertbuffer_t *vertbuffer)
{
	if (!gs_valid_p("gs_vertexbuffer_get_data", vertbuffer, "vertbuffer"))
		return nullptr;
	return EXPORTS.gs_vertexbuffer_get_data(vertbuffer);
}

// Follows the same rule as vertex buffers: the flag decides whether the backend gets a copy of the
// indices or the caller's own block.
gs_indexbuffer_t *gs_indexbuffer_create(enum gs_index_type type, void *indices, size_t num,
					uint32_t flags)
{
	if (!gs_valid("gs_indexbuffer_create"))
		return nullptr;

	if (indices && num && (flags & GS_DUP_BUFFER)) {
		// num counts indices, not bytes. Six indices copy 12 bytes when they are GS_UNSIGNED_SHORT
		// and 24 bytes for any other type.
		size_t width = type == GS_UNSIGNED_SHORT ? 2 : 4;
		indices = bmemdup(indices, width * num);
	}

	return EXPORTS.device_indexbuffer_create(DEVICE, type, indices, num, flags);
}

void gs_indexbuffer_destroy(gs_indexbuffer_t *indexbuffer)
{
	if (!gs_valid("gs_indexbuffer_destroy"))
		return;
	if (!indexbuffer)
		return;
	EXPORTS.gs_indexbuffer_destroy(indexbuffer);
}

void gs_indexbuffer_flush(gs_indexbuffer_t *indexbuffer)
{
	if (!gs_valid_p("gs_indexbuffer_flush", indexbuffer, "indexbuffer"))
		return;
	EXPORTS.gs_indexbuffer_flush(indexbuffer);
}

void gs_indexbuffer_flush_direct(gs_indexbuffer_t *indexbuffer, const void *data)
{
	if (!gs_valid_p2("gs_indexbuffer_flush_direct", indexbuffer, "indexbuffer", data, "data"))
		return;
	EXPORTS.gs_indexbuffer_flush_direct(indexbuffer, data);
}

void *gs_indexbuffer_get_data(const gs_indexbuffer_t *indexbuffer)
{
	if (!gs_valid_p("gs_indexbuffer_get_data", indexbuffer, "indexbuffer"))
		return nullptr;
	return EXPORTS.gs_indexbuffer_get_data(indexbuffer);
}

size_t gs_indexbuffer_get_num_indices(const gs_indexbuffer_t *indexbuffer)
{
	if (!gs_valid_p("gs_indexbuffer_get_num_indices", indexbuffer, "indexbuffer"))
		return 0;
	return EXPORTS.gs_indexbuffer_get_num_indices(indexbuffer);
}

enum gs_index_type gs_indexbuffer_get_type(const gs_indexbuffer_t *indexbuffer)
{
	// The fallback is a real index type, so the result alone does not show that the handle was
	// invalid.
	if (!gs_valid_p("gs_indexbuffer_get_type", indexbuffer, "indexbuffer"))
		return GS_UNSIGNED_SHORT;
	return EXPORTS.gs_indexbuffer_get_type(indexbuffer);
}

/* --- timers --------------------------------------------------------------------------- */

gs_timer_t *gs_timer_create(void)
{
	if (!gs_valid("gs_timer_create"))
		return nullptr;
	return EXPORTS.device_timer_create(DEVICE);
}

gs_timer_range_t *gs_timer_range_create(void)
{
	if (!gs_valid("gs_timer_range_create"))
		return nullptr;
	// Ranges are separate backend objects from timers, with their own create, begin, end and
	// destroy calls.
	return EXPORTS.device_timer_range_create(DEVICE);
}

void gs_timer_destroy(gs_timer_t *timer)
{
	if (!gs_valid("gs_timer_destroy"))
		return;
	if (!timer)
		return;
	EXPORTS.gs_timer_destroy(timer);
}

void gs_timer_begin(gs_timer_t *timer)
{
	if (!gs_valid("gs_timer_begin"))
		return;
	// Begin and end ignore a null timer quietly, so a caller whose timer could not be created may
	// keep its timing calls in place.
	if (!timer)
		return;
	EXPORTS.gs_timer_begin(timer);
}

void gs_timer_end(gs_timer_t *timer)
{
	if (!gs_valid("gs_timer_end"))
		return;
	if (!timer)
		return;
	EXPORTS.gs_timer_end(timer);
}

bool gs_timer_get_data(gs_timer_t *timer, uint64_t *ticks)
{
	// Reading is stricter than begin and end: a null timer or a null ticks gives false, and
	// nothing is written to ticks here.
	if (!gs_valid_p2("gs_timer_get_data", timer, "timer", ticks, "ticks"))
		return false;
	return EXPORTS.gs_timer_get_data(timer, ticks);
}

void gs_timer_range_destroy(gs_timer_range_t *range)
{
	if (!gs_valid("gs_timer_range_destroy"))
		return;
	if (!range)
		return;
	EXPORTS.gs_timer_range_destroy(range);
}

void gs_timer_range_begin(gs_timer_range_t *range)
{
	if (!gs_valid("gs_timer_range_begin"))
		return;
	if (!range)
		return;
	EXPORTS.gs_timer_range_begin(range);
}

void gs_timer_range_end(gs_timer_range_t *range)
{
	if (!gs_valid("gs_timer_range_end"))
		return;
	if (!range)
		return;
	EXPORTS.gs_timer_range_end(range);
}

/* The range goes through even when null: a backend without ranges answers for them. */
bool gs_timer_range_get_data(gs_timer_range_t *range, bool *disjoint, uint64_t *frequency)
{
	if (!gs_valid_p2("gs_timer_range_get_data", disjoint, "disjoint", frequency, "frequency"))
		return false;
	return EXPORTS.gs_timer_range_get_data(range, disjoint, frequency);
}

/* --- swap chains ---------------------------------------------------------------------- */

gs_swapchain_t *gs_swapchain_create(const struct gs_init_data *data)
{
	if (!gs_valid_p("gs_swapchain_create", data, "data"))
		return nullptr;

	// The settings are adjusted in a local copy because the caller's struct is const. The backend
	// sees the address of that copy, which is gone once this function returns.
	struct gs_init_data new_data = *data;
	// A count of 0 is treated as unset and becomes 1; other counts pass unchanged.
	if (new_data.num_backbuffers == 0)
		new_data.num_backbuffers = 1;

	return EXPORTS.device_swapchain_create(DEVICE, &new_data);
}

void gs_swapchain_destroy(gs_swapchain_t *swapchain)
{
	if (!gs_valid("gs_swapchain_destroy"))
		return;
	if (!swapchain)
		return;
	EXPORTS.gs_swapchain_destroy(swapchain);
}

/* --- duplicators, monitors and device loss (optional backend features) ---------------- */

gs_duplicator_t *gs_duplicator_create(int monitor_idx)
{
	if (!gs_valid("gs_duplicator_create"))
		return nullptr;
	// Duplication is an optional feature, so the slot may be null. Calling it untested would jump
	// to address zero; null tells the caller that no duplicator is available.
	if (!EXPORTS.device_duplicator_create)
		return nullptr;
	return EXPORTS.device_duplicator_create(DEVICE, monitor_idx);
}

void gs_duplicator_destroy(gs_duplicator_t *duplicator)
{
	if (!gs_valid("gs_duplicator_destroy"))
		return;
	// A null handle and a backend without the feature end the same way, with nothing to destroy.
	if (!duplicator || !EXPORTS.gs_duplicator_destroy)
		return;
	EXPORTS.gs_duplicator_destroy(duplicator);
}

bool gs_duplicator_update_frame(gs_duplicator_t *duplicator)
{
	if (!gs_valid_p("gs_duplicator_update_frame", duplicator, "duplicator"))
		return false;
	// False covers a missing feature as well as whatever failure the backend reports.
	if (!EXPORTS.gs_duplicator_update_frame)
		return false;
	return EXPORTS.gs_duplicator_update_frame(duplicator);
}

gs_texture_t *gs_duplicator_get_texture(gs_duplicator_t *duplicator)
{
	if (!gs_valid_p("gs_duplicator_get_texture", duplicator, "duplicator"))
		return nullptr;
	if (!EXPORTS.gs_duplicator_get_texture)
		return nullptr;
	return EXPORTS.gs_duplicator_get_texture(duplicator);
}

bool gs_get_duplicator_monitor_info(int monitor_idx, struct gs_monitor_info *monitor_info)
{
	if (!gs_valid_p("gs_get_duplicator_monitor_info", monitor_info, "monitor_info"))
		return false;
	// When the slot is missing, monitor_info is left unwritten, so it may be read only after a
	// true result.
	if (!EXPORTS.device_get_duplicator_monitor_info)
		return false;
	return EXPORTS.device_get_duplicator_monitor_info(DEVICE, monitor_idx, monitor_info);
}

int gs_duplicator_get_monitor_index(void *monitor)
{
	if (!gs_valid("gs_duplicator_get_monitor_index"))
		return 0;
	// The 0 returned without the feature looks the same as an index of 0 from the backend.
	if (!EXPORTS.device_duplicator_get_monitor_index)
		return 0;
	return EXPORTS.device_duplicator_get_monitor_index(DEVICE, monitor);
}

bool gs_is_monitor_hdr(void *monitor)
{
	if (!gs_valid("gs_is_monitor_hdr"))
		return false;
	return EXPORTS.device_is_monitor_hdr(DEVICE, monitor);
}

void gs_register_loss_callbacks(const struct gs_device_loss *callbacks)
{
	if (!gs_valid("gs_register_loss_callbacks"))
		return;
	// On a backend without this slot the registration is dropped silently, and the callbacks will
	// not be invoked.
	if (EXPORTS.device_register_loss_callbacks)
		EXPORTS.device_register_loss_callbacks(DEVICE, callbacks);
}

// Takes only the data pointer, not the callback struct that was registered.
void gs_unregister_loss_callbacks(void *data)
{
	if (!gs_valid("gs_unregister_loss_callbacks"))
		return;
	if (EXPORTS.device_unregister_loss_callbacks)
		EXPORTS.device_unregister_loss_callbacks(DEVICE, data);
}
