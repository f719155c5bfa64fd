/* A graphics backend that records every call instead of drawing (see recording-backend.h).
 * Built as gfx-recording.so and, with linker version scripts, as variants that lack some
 * functions. */
#include "recording-backend.h"
#include "graphics/shader-parser.h"
#include "graphics/device-exports.h"
#include "graphics/vec2.h"
#include "graphics/vec3.h"
#include "graphics/vec4.h"
#include "graphics/matrix4.h"
#include "util/bmem.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <type_traits>
#include <vector>

// Implements the device and gs_ functions a graphics backend exports, without drawing. A call
// writes its name and arguments as one line to the journal, then answers from the control record,
// from a constant, or from small heap objects that remember what they were created with. Tests
// reach the journal and the control record through the rec_ functions, to choose failures and
// capabilities beforehand and read the lines afterwards. Objects made with new are counted in
// live_objects until they are deleted, which shows leaks. The journal is guarded by journal_mutex;
// the control record is plain shared memory.
#define REC_EXPORT extern "C" __attribute__((visibility("default")))

namespace
{

rec_control control;
std::mutex journal_mutex;
std::vector<std::string> journal;
// Atomic because it changes outside journal_mutex. rec_reset leaves it alone, since objects
// created before a reset still have to be destroyed after it.
std::atomic<long> live_objects{0};

void reset_control()
{
	// Clears each switch and counter first, so a field added to rec_control starts from its own
	// default unless it is set below.
	control = rec_control{};
	control.recording = true;
	control.adapter_count = 2;
	control.swap_cx = 1920;
	control.swap_cy = 1080;
	control.preprocessor_name = "_OPENGL";
}

// Sets the defaults while the library loads, before a test can call rec_reset. It must stay below
// control: objects of one file are constructed in the order they are declared, and this one writes
// to control.
struct control_init {
	control_init() { reset_control(); }
} control_init_instance;

// The plain overloads for bool and const char * win over the templates below, so a bool prints as
// a word and not as 1, and a string prints its text and not its address.
std::string fmt(bool v)
{
	return v ? "true" : "false";
}
std::string fmt(const char *s)
{
	// Quotes keep an empty string, "", apart from a null pointer, null.
	return s ? "\"" + std::string(s) + "\"" : "null";
}
std::string fmt(float v)
{
	char buf[32];
	// %g keeps six significant digits and drops trailing zeros: 1.0f prints as 1, 0.5f as 0.5 and
	// 1234567.0f as 1.23457e+06. Expected lines in tests have to be written that way.
	snprintf(buf, sizeof(buf), "%g", v);
	return buf;
}
// Takes the other pointers, function pointers and char ** included, and prints the address. The
// format has to stay the same as that of P() in the fixture, which tests use to build expected
// lines.
template <typename T> std::string fmt(T *p)
{
	char buf[32];
	snprintf(buf, sizeof(buf), "%p", (const void *)p);
	return buf;
}
// uint8_t lands here too and so prints as a number, not as a character.
template <typename T> std::enable_if_t<std::is_integral<T>::value, std::string> fmt(T v)
{
	return std::to_string(v);
}
// Enumerators print as their number, so an expected line holds the value and not the name.
template <typename T> std::enable_if_t<std::is_enum<T>::value, std::string> fmt(T v)
{
	return std::to_string((long long)v);
}

// Builds one line from the arguments in order, each through the fmt overload for its type:
// rec("f", 1, true) gives f(1, true), and without arguments f().
template <typename... A> void rec(const char *name, const A &...args)
{
	// Turning recording off silences the journal only; the calling function still does its work
	// and counts its failures.
	if (!control.recording)
		return;
	std::string line = name;
	line += '(';
	bool first = true;
	((line += (first ? "" : ", ") + fmt(args), first = false), ...);
	line += ')';
	// Taken after the line is complete, so the lock covers just the append and lines from several
	// threads do not mix.
	std::lock_guard<std::mutex> lock(journal_mutex);
	journal.push_back(std::move(line));
}

/* Reads every array the buffer claims, as a real upload would. */
uint32_t upload(const gs_vb_data *vbd)
{
	// The sum makes the loops touch each byte; callers drop it. What counts is the reading: an
	// array shorter than the buffer claims is then read past its end, where a memory checker can
	// report it.
	uint32_t sum = 0;
	auto read = [&sum](const void *p, size_t n) {
		const uint8_t *b = (const uint8_t *)p;
		for (size_t i = 0; i < n; i++)
			sum += b[i];
	};
	if (!vbd)
		return 0;
	// Points, normals and tangents take 16 bytes a vertex, so four vertices read 64 bytes from
	// each array that is present; colours take 4 bytes a vertex.
	if (vbd->points)
		read(vbd->points, 16 * vbd->num);
	if (vbd->normals)
		read(vbd->normals, 16 * vbd->num);
	if (vbd->tangents)
		read(vbd->tangents, 16 * vbd->num);
	if (vbd->colors)
		read(vbd->colors, 4 * vbd->num);
	// Each texture coordinate has width floats of 4 bytes: width 2 and four vertices read 32
	// bytes. Without tvarray the loop does not start, whatever num_tex says.
	for (size_t i = 0; vbd->tvarray && i < vbd->num_tex; i++)
		read(vbd->tvarray[i].array, vbd->tvarray[i].width * 4 * vbd->num);
	return sum;
}

// Counts a creation and tells whether this one must fail. The count goes up first, so failures_at
// starts at 1: with 3 the third creation fails and the fourth works again. Zero or a negative
// value fails none. Counters run on across the fixture's clear_journal, which restores them, and
// start over at rec_reset.
bool next_fails(uint32_t &counter, int failures_at)
{
	counter++;
	return failures_at > 0 && counter == (uint32_t)failures_at;
}

} // namespace

// The first three values are cast straight to gs_texture_type by device_get_texture_type, so they
// must keep matching that enum. K_OTHER marks objects that are not textures.
enum object_kind { K_TEX2D = 0, K_TEX3D = 1, K_CUBE = 2, K_OTHER = 3 };

// Common base of the backend's objects. It holds the fields the getters give back and owns three
// blocks: pixels, vbd and indices. One kind of object uses only some of the fields; the rest keep
// their defaults.
struct rec_object {
	int kind = K_OTHER;
	uint32_t width = 0, height = 0, depth = 0;
	gs_color_format format = GS_UNKNOWN;
	uint32_t levels = 0;
	uint32_t flags = 0;
	// Null until the first map, which allocates it; linesize is set at the same moment.
	uint8_t *pixels = nullptr;
	uint32_t linesize = 0;
	gs_vb_data *vbd = nullptr;
	void *indices = nullptr;
	size_t num = 0;
	gs_index_type index_type = GS_UNSIGNED_SHORT;

	// Inherited by the derived types, so a new of any of them is counted and its memory comes from
	// the allocator whose blocks the fixture counts. An object embedded in another, such as
	// gs_shader::viewproj, does not pass here and is not counted.
	static void *operator new(size_t size)
	{
		live_objects++;
		return bzalloc(size);
	}
	static void operator delete(void *ptr)
	{
		if (!ptr)
			return;
		// Must mirror operator new: one step down for each object, and bfree for memory that came
		// from bzalloc.
		live_objects--;
		bfree(ptr);
	}
	virtual ~rec_object()
	{
		// Runs for each kind of object, so these three calls get null wherever the object holds no
		// such block.
		bfree(pixels);
		gs_vbdata_destroy(vbd);
		bfree(indices);
	}
};

// Remembers the state that the device getters report. The shader and target pointers are borrowed:
// deleting the device does not delete them.
struct gs_device : rec_object {
	gs_rect viewport{};
	gs_texture_t *render_target = nullptr;
	gs_zstencil_t *zstencil_target = nullptr;
	gs_color_space space = GS_CS_SRGB;
	gs_cull_mode cull = GS_BACK;
	gs_shader_t *vertex_shader = nullptr;
	gs_shader_t *pixel_shader = nullptr;
	bool framebuffer_srgb = false;
};
struct gs_swap_chain : rec_object {
	// A copy of the description the swap chain was created with.
	gs_init_data data;
};
struct gs_texture : rec_object {
};
struct gs_stage_surface : rec_object {
};
struct gs_zstencil_buffer : rec_object {
};
struct gs_sampler_state : rec_object {
	gs_sampler_desc desc;
};
// Has a name only when it came from a parsed uniform; an empty name is how
// gs_shader_get_param_info recognises the embedded parameters.
struct gs_shader_param : rec_object {
	std::string name; /* set in shader-parsing mode */
	gs_shader_param_type type = GS_SHADER_PARAM_UNKNOWN;
};
// Carries two embedded parameters, which serve the matrix getters, and in shader-parsing mode a
// list of heap parameters. The embedded ones live and die with the shader and must not be deleted
// on their own.
struct gs_shader : rec_object {
	gs_shader_param viewproj;
	gs_shader_param world;
	std::string text;
	std::vector<gs_shader_param *> params; /* shader-parsing mode: one per uniform */
	~gs_shader() override
	{
		// The list owns its parameters; each was counted as a live object and would show up as a
		// leak if it stayed.
		for (gs_shader_param *param : params)
			delete param;
	}
};
struct gs_vertex_buffer : rec_object {
};
struct gs_index_buffer : rec_object {
};
struct gs_timer : rec_object {
};
struct gs_timer_range : rec_object {
};
struct gs_duplicator : rec_object {
};

/* --- journal access ------------------------------------------------------------------- */

REC_EXPORT rec_control *rec_get_control(void)
{
	// The live record and not a copy: what a test writes through the pointer holds from the next
	// backend call on, and the creation counters can be read back from it.
	return &control;
}

// Empties the journal and sets the control record to its defaults, creation counters included. A
// test that wants to keep its settings goes through the fixture's clear_journal.
REC_EXPORT void rec_reset(void)
{
	std::lock_guard<std::mutex> lock(journal_mutex);
	journal.clear();
	reset_control();
}

REC_EXPORT size_t rec_count(void)
{
	std::lock_guard<std::mutex> lock(journal_mutex);
	return journal.size();
}

// Gives null past the end. The pointer leads into the journal itself, so it holds only until a
// line is added or the journal is cleared; the fixture copies each line at once.
REC_EXPORT const char *rec_line(size_t index)
{
	std::lock_guard<std::mutex> lock(journal_mutex);
	return index < journal.size() ? journal[index].c_str() : nullptr;
}

REC_EXPORT unsigned long rec_live_objects(void)
{
	return (unsigned long)live_objects.load();
}

/* --- device and swap chain ------------------------------------------------------------ */

const char *device_get_name(void)
{
	rec("device_get_name");
	return "Recording";
}

int device_get_type(void)
{
	rec("device_get_type");
	return GS_DEVICE_OPENGL;
}

// Offers two fixed adapters. A callback that returns false ends the walk, so the second is offered
// only when the first call returned true. With enum_adapters off the callback is not called and
// the result is false.
bool device_enum_adapters(gs_enum_adapters_cb callback, void *param)
{
	rec("device_enum_adapters", callback, param);
	if (!control.enum_adapters)
		return false;
	if (callback(param, "Recording Adapter 0", 0))
		callback(param, "Recording Adapter 1", 1);
	return true;
}

const char *device_preprocessor_name(void)
{
	rec("device_preprocessor_name");
	return control.preprocessor_name;
}

// A non-zero create_result is handed back as it is, with a null device and nothing allocated, so a
// failed creation leaves no live object behind.
int device_create(gs_device_t **device, uint32_t adapter)
{
	rec("device_create", adapter);
	if (control.create_result != 0) {
		*device = nullptr;
		return control.create_result;
	}
	*device = new gs_device;
	return 0;
}

void device_destroy(gs_device_t *device)
{
	// Here and in the other destroy functions the line is written before the delete, while the
	// pointer is still valid.
	rec("device_destroy", device);
	delete device;
}

void device_enter_context(gs_device_t *device)
{
	rec("device_enter_context", device);
}

void device_leave_context(gs_device_t *device)
{
	rec("device_leave_context", device);
}

void *device_get_device_obj(gs_device_t *device)
{
	rec("device_get_device_obj", device);
	return device;
}

gs_swapchain_t *device_swapchain_create(gs_device_t *device, const gs_init_data *data)
{
	// Writes the fields and not the address of data, so a test can compare the values that reached
	// the backend.
	rec("device_swapchain_create", device, data->window, data->cx, data->cy,
	    data->num_backbuffers, data->format, data->zsformat, data->adapter);
	gs_swapchain_t *swap = new gs_swapchain_t;
	// Copied, so the caller's gs_init_data need not outlive the call.
	swap->data = *data;
	return swap;
}

// Recorded only: the sizes reported below come from the control record and do not follow a resize.
void device_resize(gs_device_t *device, uint32_t cx, uint32_t cy)
{
	rec("device_resize", device, cx, cy);
}

gs_color_space device_get_color_space(gs_device_t *device)
{
	rec("device_get_color_space", device);
	// GS_CS_SRGB until device_set_render_target_with_color_space stores another one.
	return device->space;
}

void device_update_color_space(gs_device_t *device)
{
	rec("device_update_color_space", device);
}

// Reports swap_cx and swap_cy, 1920 by 1080 unless a test changes them, whichever swap chain was
// loaded. Width and height below use the same two fields.
void device_get_size(const gs_device_t *device, uint32_t *cx, uint32_t *cy)
{
	rec("device_get_size", device);
	*cx = control.swap_cx;
	*cy = control.swap_cy;
}

uint32_t device_get_width(const gs_device_t *device)
{
	rec("device_get_width", device);
	return control.swap_cx;
}

uint32_t device_get_height(const gs_device_t *device)
{
	rec("device_get_height", device);
	return control.swap_cy;
}

/* --- object creation ------------------------------------------------------------------ */

static gs_texture_t *make_texture(int kind, uint32_t width, uint32_t height, uint32_t depth,
				  gs_color_format format, uint32_t levels, uint32_t flags)
{
	// One counter serves all the functions that come through here: 2D, cube, volume, GDI, shared
	// and wrapped textures and both planes of a native pair. With texture_failures_at at 2, a 2D
	// texture followed by a cube texture makes the cube fail. The call itself is already in the
	// journal by then.
	if (next_fails(control.texture_creates, control.texture_failures_at))
		return nullptr;
	gs_texture_t *tex = new gs_texture_t;
	tex->kind = kind;
	tex->width = width;
	tex->height = height;
	tex->depth = depth;
	tex->format = format;
	tex->levels = levels;
	tex->flags = flags;
	return tex;
}

// The journal gets the address of data; the pixels behind it are not read or kept.
gs_texture_t *device_texture_create(gs_device_t *device, uint32_t width, uint32_t height,
				    gs_color_format color_format, uint32_t levels,
				    const uint8_t **data, uint32_t flags)
{
	rec("device_texture_create", device, width, height, color_format, levels, data, flags);
	return make_texture(K_TEX2D, width, height, 1, color_format, levels, flags);
}

gs_texture_t *device_cubetexture_create(gs_device_t *device, uint32_t size,
					gs_color_format color_format, uint32_t levels,
					const uint8_t **data, uint32_t flags)
{
	rec("device_cubetexture_create", device, size, color_format, levels, data, flags);
	// A cube keeps its edge length as both width and height, which is where
	// gs_cubetexture_get_size finds it.
	return make_texture(K_CUBE, size, size, 1, color_format, levels, flags);
}

gs_texture_t *device_voltexture_create(gs_device_t *device, uint32_t width, uint32_t height,
				       uint32_t depth, gs_color_format color_format,
				       uint32_t levels, const uint8_t *const *data, uint32_t flags)
{
	rec("device_voltexture_create", device, width, height, depth, color_format, levels, data,
	    flags);
	return make_texture(K_TEX3D, width, height, depth, color_format, levels, flags);
}

gs_zstencil_t *device_zstencil_create(gs_device_t *device, uint32_t width, uint32_t height,
				      gs_zstencil_format format)
{
	rec("device_zstencil_create", device, width, height, format);
	// A plain switch and not a count: creation fails for as long as it is set.
	if (control.zstencil_fails)
		return nullptr;
	gs_zstencil_t *zs = new gs_zstencil_t;
	zs->width = width;
	zs->height = height;
	return zs;
}

gs_stagesurf_t *device_stagesurface_create(gs_device_t *device, uint32_t width, uint32_t height,
					   gs_color_format color_format)
{
	rec("device_stagesurface_create", device, width, height, color_format);
	// Holds no pixels yet; the first map allocates them.
	gs_stagesurf_t *surf = new gs_stagesurf_t;
	surf->width = width;
	surf->height = height;
	surf->format = color_format;
	return surf;
}

gs_samplerstate_t *device_samplerstate_create(gs_device_t *device, const gs_sampler_desc *info)
{
	rec("device_samplerstate_create", device, info->filter, info->address_u, info->address_v,
	    info->address_w, info->max_anisotropy, info->border_color);
	gs_samplerstate_t *ss = new gs_samplerstate_t;
	// The whole description is kept, though the line above shows only some of its fields.
	ss->desc = *info;
	return ss;
}

/* In shader-parsing mode a text the shader parser refuses gives no shader, as a real
 * backend would, and each uniform becomes a parameter of its name and type. */
static gs_shader_t *shader_create(const char *text, const char *file)
{
	gs_shader_t *shader = new gs_shader_t;
	// A std::string must not be built from a null pointer, so a missing text becomes an empty one.
	shader->text = text ? text : "";
	// Outside shader-parsing mode any text gives a shader, and its parameter list stays empty.
	if (!control.parse_shaders)
		return shader;

	shader_parser sp;
	shader_parser_init(&sp);
	// The refused case has to free both the parser and the shader; otherwise the shader would stay
	// in the live count although the caller gets null.
	if (!shader_parse(&sp, text, file)) {
		shader_parser_free(&sp);
		delete shader;
		return nullptr;
	}
	for (size_t i = 0; i < sp.params.num; i++) {
		const shader_var &var = sp.params.array[i];
		// The parser lists other variables as well; only uniforms can be set from outside and
		// become parameters.
		if (var.var_type != SHADER_VAR_UNIFORM)
			continue;
		gs_shader_param *param = new gs_shader_param;
		// Copied into a std::string, because the parser's own names are freed at the end of this
		// function.
		param->name = var.name;
		param->type = get_shader_param_type(var.type);
		shader->params.push_back(param);
	}
	shader_parser_free(&sp);
	return shader;
}

gs_shader_t *device_vertexshader_create(gs_device_t *device, const char *shader, const char *file,
					char **error_string)
{
	// Only the address of error_string is recorded. Nothing is written through it, also when the
	// text is refused, so the caller's value stays as it was. The pixel shader does the same.
	rec("device_vertexshader_create", device, shader, file, error_string);
	return shader_create(shader, file);
}

gs_shader_t *device_pixelshader_create(gs_device_t *device, const char *shader, const char *file,
				       char **error_string)
{
	rec("device_pixelshader_create", device, shader, file, error_string);
	return shader_create(shader, file);
}

REC_EXPORT const char *rec_shader_text(const gs_shader_t *shader)
{
	// The text as it was handed to the backend. The pointer holds as long as the shader lives.
	return shader->text.c_str();
}

// Takes over data in both outcomes: the new buffer frees it when destroyed, and a failed creation
// frees it at once. The caller must not free it after either. Null data is allowed and recorded
// with a count of 0.
gs_vertbuffer_t *device_vertexbuffer_create(gs_device_t *device, gs_vb_data *data, uint32_t flags)
{
	rec("device_vertexbuffer_create", device, data, data ? data->num : 0, flags);
	if (next_fails(control.vertexbuffer_creates, control.vertexbuffer_failures_at)) {
		gs_vbdata_destroy(data);
		return nullptr;
	}
	gs_vertbuffer_t *vb = new gs_vertbuffer_t;
	vb->vbd = data;
	vb->flags = flags;
	// A static buffer is read at creation; a dynamic one waits for its flush, so its arrays may
	// still be filled after creation.
	if (!(flags & GS_DYNAMIC))
		upload(data);
	return vb;
}

gs_indexbuffer_t *device_indexbuffer_create(gs_device_t *device, gs_index_type type, void *indices,
					    size_t num, uint32_t flags)
{
	rec("device_indexbuffer_create", device, type, indices, num, flags);
	gs_indexbuffer_t *ib = new gs_indexbuffer_t;
	ib->index_type = type;
	// Now owned by the buffer, whose destructor releases it with bfree; it has to come from the
	// matching allocator.
	ib->indices = indices;
	ib->num = num;
	ib->flags = flags;
	return ib;
}

gs_timer_t *device_timer_create(gs_device_t *device)
{
	rec("device_timer_create", device);
	return new gs_timer_t;
}

gs_timer_range_t *device_timer_range_create(gs_device_t *device)
{
	rec("device_timer_range_create", device);
	// Null plays a backend without timer ranges, so the range functions further down must cope
	// with null.
	return nullptr;
}

gs_texture_type device_get_texture_type(const gs_texture_t *texture)
{
	rec("device_get_texture_type", texture);
	// Works because object_kind uses the same numbers as gs_texture_type.
	return (gs_texture_type)texture->kind;
}

/* --- binding, targets and copies ------------------------------------------------------ */

void device_load_vertexbuffer(gs_device_t *device, gs_vertbuffer_t *vertbuffer)
{
	// The load functions for buffers, textures and samplers leave no trace but their line; only
	// the two shader loads change the device.
	rec("device_load_vertexbuffer", device, vertbuffer);
}

void device_load_indexbuffer(gs_device_t *device, gs_indexbuffer_t *indexbuffer)
{
	rec("device_load_indexbuffer", device, indexbuffer);
}

void device_load_texture(gs_device_t *device, gs_texture_t *tex, int unit)
{
	rec("device_load_texture", device, tex, unit);
}

void device_load_samplerstate(gs_device_t *device, gs_samplerstate_t *samplerstate, int unit)
{
	rec("device_load_samplerstate", device, samplerstate, unit);
}

void device_load_vertexshader(gs_device_t *device, gs_shader_t *vertshader)
{
	rec("device_load_vertexshader", device, vertshader);
	// Remembered for device_get_vertex_shader; null unloads it. The pointer is borrowed, the
	// shader still belongs to its creator.
	device->vertex_shader = vertshader;
}

void device_load_pixelshader(gs_device_t *device, gs_shader_t *pixelshader)
{
	rec("device_load_pixelshader", device, pixelshader);
	device->pixel_shader = pixelshader;
}

void device_load_default_samplerstate(gs_device_t *device, bool b_3d, int unit)
{
	rec("device_load_default_samplerstate", device, b_3d, unit);
}

gs_shader_t *device_get_vertex_shader(const gs_device_t *device)
{
	rec("device_get_vertex_shader", device);
	return device->vertex_shader;
}

gs_shader_t *device_get_pixel_shader(const gs_device_t *device)
{
	rec("device_get_pixel_shader", device);
	return device->pixel_shader;
}

gs_texture_t *device_get_render_target(const gs_device_t *device)
{
	rec("device_get_render_target", device);
	return device->render_target;
}

gs_zstencil_t *device_get_zstencil_target(const gs_device_t *device)
{
	rec("device_get_zstencil_target", device);
	return device->zstencil_target;
}

void device_set_render_target(gs_device_t *device, gs_texture_t *tex, gs_zstencil_t *zstencil)
{
	rec("device_set_render_target", device, tex, zstencil);
	// Both targets are replaced together, so a null zstencil clears an earlier one. The colour
	// space stays as it was, unlike in the function below.
	device->render_target = tex;
	device->zstencil_target = zstencil;
}

void device_set_render_target_with_color_space(gs_device_t *device, gs_texture_t *tex,
					       gs_zstencil_t *zstencil, gs_color_space space)
{
	rec("device_set_render_target_with_color_space", device, tex, zstencil, space);
	device->render_target = tex;
	device->zstencil_target = zstencil;
	device->space = space;
}

void device_set_cube_render_target(gs_device_t *device, gs_texture_t *cubetex, int side,
				   gs_zstencil_t *zstencil)
{
	// Recorded only; the targets that the getters report do not change.
	rec("device_set_cube_render_target", device, cubetex, side, zstencil);
}

void device_enable_framebuffer_srgb(gs_device_t *device, bool enable)
{
	rec("device_enable_framebuffer_srgb", device, enable);
	// Kept so that device_framebuffer_srgb_enabled returns the last value set, which lets code
	// save and restore it.
	device->framebuffer_srgb = enable;
}

bool device_framebuffer_srgb_enabled(gs_device_t *device)
{
	rec("device_framebuffer_srgb_enabled", device);
	return device->framebuffer_srgb;
}

void device_copy_texture(gs_device_t *device, gs_texture_t *dst, gs_texture_t *src)
{
	rec("device_copy_texture", device, dst, src);
}

void device_copy_texture_region(gs_device_t *device, gs_texture_t *dst, uint32_t dst_x,
				uint32_t dst_y, gs_texture_t *src, uint32_t src_x, uint32_t src_y,
				uint32_t src_w, uint32_t src_h)
{
	// The order in the line is target, its position, source, then the source rectangle.
	rec("device_copy_texture_region", device, dst, dst_x, dst_y, src, src_x, src_y, src_w,
	    src_h);
}

void device_stage_texture(gs_device_t *device, gs_stagesurf_t *dst, gs_texture_t *src)
{
	rec("device_stage_texture", device, dst, src);
}

/* --- frames and drawing --------------------------------------------------------------- */

void device_begin_frame(gs_device_t *device)
{
	rec("device_begin_frame", device);
}

void device_begin_scene(gs_device_t *device)
{
	rec("device_begin_scene", device);
}

void device_draw(gs_device_t *device, gs_draw_mode draw_mode, uint32_t start_vert,
		 uint32_t num_verts)
{
	rec("device_draw", device, draw_mode, start_vert, num_verts);
}

void device_end_scene(gs_device_t *device)
{
	rec("device_end_scene", device);
}

void device_load_swapchain(gs_device_t *device, gs_swapchain_t *swapchain)
{
	rec("device_load_swapchain", device, swapchain);
}

void device_clear(gs_device_t *device, uint32_t clear_flags, const vec4 *color, float depth,
		  uint8_t stencil)
{
	// A null colour is written as four zeros, so in the journal it looks the same as a clear to
	// transparent black. For a null colour, depth 1 and stencil 0 the line ends in 0, 0, 0, 0, 1,
	// 0.
	rec("device_clear", device, clear_flags, color ? color->x : 0.0f, color ? color->y : 0.0f,
	    color ? color->z : 0.0f, color ? color->w : 0.0f, depth, stencil);
}

void device_present(gs_device_t *device)
{
	rec("device_present", device);
}

void device_flush(gs_device_t *device)
{
	rec("device_flush", device);
}

/* --- pipeline state ------------------------------------------------------------------- */

void device_set_cull_mode(gs_device_t *device, gs_cull_mode mode)
{
	// Recorded even when the mode is already set, so the journal shows redundant calls that get as
	// far as the backend.
	rec("device_set_cull_mode", device, mode);
	device->cull = mode;
}

gs_cull_mode device_get_cull_mode(const gs_device_t *device)
{
	rec("device_get_cull_mode", device);
	return device->cull;
}

void device_enable_blending(gs_device_t *device, bool enable)
{
	// Blending, depth, stencil and colour switches exist only as journal lines; the device keeps
	// no state for them and has no getter here.
	rec("device_enable_blending", device, enable);
}

void device_enable_depth_test(gs_device_t *device, bool enable)
{
	rec("device_enable_depth_test", device, enable);
}

void device_enable_stencil_test(gs_device_t *device, bool enable)
{
	rec("device_enable_stencil_test", device, enable);
}

void device_enable_stencil_write(gs_device_t *device, bool enable)
{
	rec("device_enable_stencil_write", device, enable);
}

void device_enable_color(gs_device_t *device, bool red, bool green, bool blue, bool alpha)
{
	rec("device_enable_color", device, red, green, blue, alpha);
}

void device_blend_function(gs_device_t *device, gs_blend_type src, gs_blend_type dest)
{
	rec("device_blend_function", device, src, dest);
}

void device_blend_function_separate(gs_device_t *device, gs_blend_type src_c, gs_blend_type dest_c,
				    gs_blend_type src_a, gs_blend_type dest_a)
{
	rec("device_blend_function_separate", device, src_c, dest_c, src_a, dest_a);
}

void device_blend_op(gs_device_t *device, gs_blend_op_type op)
{
	rec("device_blend_op", device, op);
}

void device_depth_function(gs_device_t *device, gs_depth_test test)
{
	rec("device_depth_function", device, test);
}

void device_stencil_function(gs_device_t *device, gs_stencil_side side, gs_depth_test test)
{
	rec("device_stencil_function", device, side, test);
}

void device_stencil_op(gs_device_t *device, gs_stencil_side side, gs_stencil_op_type fail,
		       gs_stencil_op_type zfail, gs_stencil_op_type zpass)
{
	rec("device_stencil_op", device, side, fail, zfail, zpass);
}

void device_set_viewport(gs_device_t *device, int x, int y, int width, int height)
{
	rec("device_set_viewport", device, x, y, width, height);
	// Kept whole for device_get_viewport, which reports four zeros until the first call.
	device->viewport = {x, y, width, height};
}

void device_get_viewport(const gs_device_t *device, gs_rect *rect)
{
	rec("device_get_viewport", device);
	*rect = device->viewport;
}

void device_set_scissor_rect(gs_device_t *device, const gs_rect *rect)
{
	// The two cases differ in length: a rectangle adds its four numbers after the device, while
	// null, which turns the scissor off, adds a single null pointer.
	if (rect)
		rec("device_set_scissor_rect", device, rect->x, rect->y, rect->cx, rect->cy);
	else
		rec("device_set_scissor_rect", device, rect);
}

void device_ortho(gs_device_t *device, float left, float right, float top, float bottom,
		  float znear, float zfar)
{
	// No matrix is computed or stored; a test sees the six numbers as they arrived. The projection
	// stack below likewise holds nothing.
	rec("device_ortho", device, left, right, top, bottom, znear, zfar);
}

void device_frustum(gs_device_t *device, float left, float right, float top, float bottom,
		    float znear, float zfar)
{
	rec("device_frustum", device, left, right, top, bottom, znear, zfar);
}

void device_projection_push(gs_device_t *device)
{
	rec("device_projection_push", device);
}

void device_projection_pop(gs_device_t *device)
{
	rec("device_projection_pop", device);
}

/* --- textures, staging surfaces, depth buffers, samplers, swap chains ----------------- */

void gs_swapchain_destroy(gs_swapchain_t *swapchain)
{
	rec("gs_swapchain_destroy", swapchain);
	delete swapchain;
}

void gs_texture_destroy(gs_texture_t *tex)
{
	rec("gs_texture_destroy", tex);
	delete tex;
}

uint32_t gs_texture_get_width(const gs_texture_t *tex)
{
	rec("gs_texture_get_width", tex);
	return tex->width;
}

uint32_t gs_texture_get_height(const gs_texture_t *tex)
{
	rec("gs_texture_get_height", tex);
	return tex->height;
}

gs_color_format gs_texture_get_color_format(const gs_texture_t *tex)
{
	rec("gs_texture_get_color_format", tex);
	return tex->format;
}

bool gs_texture_map(gs_texture_t *tex, uint8_t **ptr, uint32_t *linesize)
{
	rec("gs_texture_map", tex);
	// The first map allocates zeroed pixels and later maps return the same block, so what was
	// written is still there after an unmap. The block is freed with the texture.
	if (!tex->pixels) {
		// map_linesize lets a test ask for padded rows. Without it a row is width * 4 bytes
		// whatever the format: 16 by 8 gives a linesize of 64 and 512 bytes. The choice is made
		// once, at the first map; a later change of the control field does not reach this texture.
		tex->linesize = control.map_linesize ? control.map_linesize : tex->width * 4;
		// The cast makes the product a size_t, so large sizes do not wrap at 32 bits.
		tex->pixels = (uint8_t *)bzalloc((size_t)tex->linesize * tex->height);
	}
	*ptr = tex->pixels;
	*linesize = tex->linesize;
	return true;
}

void gs_texture_unmap(gs_texture_t *tex)
{
	rec("gs_texture_unmap", tex);
}

bool gs_texture_is_rect(const gs_texture_t *tex)
{
	rec("gs_texture_is_rect", tex);
	// One answer for all textures, taken from the control record at the time of the call.
	return control.texture_is_rect;
}

void *gs_texture_get_obj(gs_texture_t *tex)
{
	rec("gs_texture_get_obj", tex);
	// The texture serves as its own native object, so a test can compare the pointer with the
	// handle.
	return tex;
}

void gs_cubetexture_destroy(gs_texture_t *cubetex)
{
	// The cube and volume versions free the same type as gs_texture_destroy; the separate name in
	// the journal shows which function the interface chose.
	rec("gs_cubetexture_destroy", cubetex);
	delete cubetex;
}

uint32_t gs_cubetexture_get_size(const gs_texture_t *cubetex)
{
	rec("gs_cubetexture_get_size", cubetex);
	return cubetex->width;
}

gs_color_format gs_cubetexture_get_color_format(const gs_texture_t *cubetex)
{
	rec("gs_cubetexture_get_color_format", cubetex);
	return cubetex->format;
}

void gs_voltexture_destroy(gs_texture_t *voltex)
{
	rec("gs_voltexture_destroy", voltex);
	delete voltex;
}

uint32_t gs_voltexture_get_width(const gs_texture_t *voltex)
{
	rec("gs_voltexture_get_width", voltex);
	return voltex->width;
}

uint32_t gs_voltexture_get_height(const gs_texture_t *voltex)
{
	rec("gs_voltexture_get_height", voltex);
	return voltex->height;
}

uint32_t gs_voltexture_get_depth(const gs_texture_t *voltex)
{
	rec("gs_voltexture_get_depth", voltex);
	return voltex->depth;
}

gs_color_format gs_voltexture_get_color_format(const gs_texture_t *voltex)
{
	rec("gs_voltexture_get_color_format", voltex);
	return voltex->format;
}

void gs_stagesurface_destroy(gs_stagesurf_t *stagesurf)
{
	rec("gs_stagesurface_destroy", stagesurf);
	delete stagesurf;
}

uint32_t gs_stagesurface_get_width(const gs_stagesurf_t *stagesurf)
{
	rec("gs_stagesurface_get_width", stagesurf);
	return stagesurf->width;
}

uint32_t gs_stagesurface_get_height(const gs_stagesurf_t *stagesurf)
{
	rec("gs_stagesurface_get_height", stagesurf);
	return stagesurf->height;
}

gs_color_format gs_stagesurface_get_color_format(const gs_stagesurf_t *stagesurf)
{
	rec("gs_stagesurface_get_color_format", stagesurf);
	return stagesurf->format;
}

bool gs_stagesurface_map(gs_stagesurf_t *stagesurf, uint8_t **data, uint32_t *linesize)
{
	rec("gs_stagesurface_map", stagesurf);
	// As for textures, allocated zeroed at the first map and kept until destruction, but without
	// the control record's linesize: a row is width * 4 bytes, so 100 by 50 gives 400 and 20000
	// bytes.
	if (!stagesurf->pixels) {
		stagesurf->linesize = stagesurf->width * 4;
		stagesurf->pixels =
		    (uint8_t *)bzalloc((size_t)stagesurf->linesize * stagesurf->height);
	}
	*data = stagesurf->pixels;
	*linesize = stagesurf->linesize;
	return true;
}

void gs_stagesurface_unmap(gs_stagesurf_t *stagesurf)
{
	rec("gs_stagesurface_unmap", stagesurf);
}

void gs_zstencil_destroy(gs_zstencil_t *zstencil)
{
	rec("gs_zstencil_destroy", zstencil);
	delete zstencil;
}

void gs_samplerstate_destroy(gs_samplerstate_t *samplerstate)
{
	rec("gs_samplerstate_destroy", samplerstate);
	delete samplerstate;
}

/* --- buffers and timers --------------------------------------------------------------- */

void gs_vertexbuffer_destroy(gs_vertbuffer_t *vertbuffer)
{
	rec("gs_vertexbuffer_destroy", vertbuffer);
	// Also frees the vertex data the buffer took over at creation.
	delete vertbuffer;
}

void gs_vertexbuffer_flush(gs_vertbuffer_t *vertbuffer)
{
	rec("gs_vertexbuffer_flush", vertbuffer);
	// Reads the buffer's own arrays as they are now, which checks a dynamic buffer after it was
	// refilled.
	upload(vertbuffer->vbd);
}

void gs_vertexbuffer_flush_direct(gs_vertbuffer_t *vertbuffer, const gs_vb_data *data)
{
	rec("gs_vertexbuffer_flush_direct", vertbuffer, data);
	// Reads the caller's arrays instead; the buffer's own data is neither changed nor replaced,
	// and data stays with the caller.
	upload(data);
}

gs_vb_data *gs_vertexbuffer_get_data(const gs_vertbuffer_t *vertbuffer)
{
	rec("gs_vertexbuffer_get_data", vertbuffer);
	// Still owned by the buffer: the caller may fill the arrays but not free them.
	return vertbuffer->vbd;
}

void gs_indexbuffer_destroy(gs_indexbuffer_t *indexbuffer)
{
	rec("gs_indexbuffer_destroy", indexbuffer);
	delete indexbuffer;
}

void gs_indexbuffer_flush(gs_indexbuffer_t *indexbuffer)
{
	rec("gs_indexbuffer_flush", indexbuffer);
}

void gs_indexbuffer_flush_direct(gs_indexbuffer_t *indexbuffer, const void *data)
{
	// Index data is not read in either flush, only its address is recorded.
	rec("gs_indexbuffer_flush_direct", indexbuffer, data);
}

void *gs_indexbuffer_get_data(const gs_indexbuffer_t *indexbuffer)
{
	rec("gs_indexbuffer_get_data", indexbuffer);
	// Stays owned by the buffer, as with vertex data.
	return indexbuffer->indices;
}

size_t gs_indexbuffer_get_num_indices(const gs_indexbuffer_t *indexbuffer)
{
	rec("gs_indexbuffer_get_num_indices", indexbuffer);
	return indexbuffer->num;
}

gs_index_type gs_indexbuffer_get_type(const gs_indexbuffer_t *indexbuffer)
{
	rec("gs_indexbuffer_get_type", indexbuffer);
	return indexbuffer->index_type;
}

void gs_timer_destroy(gs_timer_t *timer)
{
	rec("gs_timer_destroy", timer);
	delete timer;
}

void gs_timer_begin(gs_timer_t *timer)
{
	rec("gs_timer_begin", timer);
}

void gs_timer_end(gs_timer_t *timer)
{
	rec("gs_timer_end", timer);
}

bool gs_timer_get_data(gs_timer_t *timer, uint64_t *ticks)
{
	// The result is ready at once and has a fixed value. Together with the frequency given by
	// gs_timer_range_get_data, 1000 ticks at 1000000000 a second make one microsecond.
	rec("gs_timer_get_data", timer);
	*ticks = 1000;
	return true;
}

void gs_timer_range_destroy(gs_timer_range_t *range)
{
	rec("gs_timer_range_destroy", range);
	// Deleting null does nothing, so the null range from device_timer_range_create can be passed
	// here.
	delete range;
}

void gs_timer_range_begin(gs_timer_range_t *range)
{
	rec("gs_timer_range_begin", range);
}

void gs_timer_range_end(gs_timer_range_t *range)
{
	rec("gs_timer_range_end", range);
}

/* Like a backend without timer ranges: answers for the null range. */
bool gs_timer_range_get_data(gs_timer_range_t *range, bool *disjoint, uint64_t *frequency)
{
	// The range is only printed and not followed, because it is null here.
	rec("gs_timer_range_get_data", range);
	*disjoint = false;
	*frequency = 1000000000;
	return true;
}

/* --- shaders -------------------------------------------------------------------------- */

void gs_shader_destroy(gs_shader_t *shader)
{
	rec("gs_shader_destroy", shader);
	delete shader;
}

int gs_shader_get_num_params(const gs_shader_t *shader)
{
	rec("gs_shader_get_num_params", shader);
	// Matches gs_shader_get_param_by_idx below, which knows the two embedded parameters.
	return 2;
}

gs_sparam_t *gs_shader_get_param_by_idx(gs_shader_t *shader, uint32_t param)
{
	rec("gs_shader_get_param_by_idx", shader, param);
	// Index 0 is viewproj, 1 is world, and anything above gives null.
	return param == 0 ? &shader->viewproj : param == 1 ? &shader->world : nullptr;
}

gs_sparam_t *gs_shader_get_param_by_name(gs_shader_t *shader, const char *name)
{
	rec("gs_shader_get_param_by_name", shader, name);
	// Compares with the uniforms found by the parser; outside shader-parsing mode the list is
	// empty and the loop does nothing.
	for (gs_shader_param *param : shader->params) {
		if (param->name == name)
			return param;
	}
	// In shader-parsing mode a name the text does not declare must not be found, so the two fixed
	// names below are not tried.
	if (control.parse_shaders)
		return nullptr;
	if (strcmp(name, "ViewProj") == 0)
		return &shader->viewproj;
	if (strcmp(name, "World") == 0)
		return &shader->world;
	return nullptr;
}

gs_sparam_t *gs_shader_get_viewproj_matrix(const gs_shader_t *shader)
{
	rec("gs_shader_get_viewproj_matrix", shader);
	// The getter takes a const shader but hands out a parameter the caller may set; the cast
	// bridges the two. The parameter belongs to the shader.
	return const_cast<gs_sparam_t *>(&shader->viewproj);
}

gs_sparam_t *gs_shader_get_world_matrix(const gs_shader_t *shader)
{
	rec("gs_shader_get_world_matrix", shader);
	return const_cast<gs_sparam_t *>(&shader->world);
}

void gs_shader_get_param_info(const gs_sparam_t *param, gs_shader_param_info *info)
{
	rec("gs_shader_get_param_info", param);
	// A parsed uniform answers with its own type and name. The name points into the parameter and
	// holds as long as its shader lives. The embedded parameters have no name and get the fixed
	// answer below.
	if (!param->name.empty()) {
		info->type = param->type;
		info->name = param->name.c_str();
		return;
	}
	info->type = GS_SHADER_PARAM_MATRIX4X4;
	info->name = "ViewProj";
}

void gs_shader_set_bool(gs_sparam_t *param, bool val)
{
	rec("gs_shader_set_bool", param, val);
}

void gs_shader_set_float(gs_sparam_t *param, float val)
{
	rec("gs_shader_set_float", param, val);
}

void gs_shader_set_int(gs_sparam_t *param, int val)
{
	rec("gs_shader_set_int", param, val);
}

void gs_shader_set_matrix3(gs_sparam_t *param, const matrix3 *val)
{
	// Matrices are recorded by address and not by value, so a test can tell which matrix was
	// passed but not what it held.
	rec("gs_shader_set_matrix3", param, val);
}

void gs_shader_set_matrix4(gs_sparam_t *param, const matrix4 *val)
{
	rec("gs_shader_set_matrix4", param, val);
}

void gs_shader_set_vec2(gs_sparam_t *param, const vec2 *val)
{
	// Vectors are recorded by value, so val must not be null here or in the next two functions.
	rec("gs_shader_set_vec2", param, val->x, val->y);
}

void gs_shader_set_vec3(gs_sparam_t *param, const vec3 *val)
{
	rec("gs_shader_set_vec3", param, val->x, val->y, val->z);
}

void gs_shader_set_vec4(gs_sparam_t *param, const vec4 *val)
{
	rec("gs_shader_set_vec4", param, val->x, val->y, val->z, val->w);
}

void gs_shader_set_texture(gs_sparam_t *param, gs_texture_t *val)
{
	rec("gs_shader_set_texture", param, val);
}

void gs_shader_set_val(gs_sparam_t *param, const void *val, size_t size)
{
	// The address and the size only; the bytes behind val are not read.
	rec("gs_shader_set_val", param, val, size);
}

void gs_shader_set_default(gs_sparam_t *param)
{
	rec("gs_shader_set_default", param);
}

void gs_shader_set_next_sampler(gs_sparam_t *param, gs_samplerstate_t *sampler)
{
	rec("gs_shader_set_next_sampler", param, sampler);
}

/* --- capabilities, markers, monitors, duplication, sharing, device loss --------------- */

bool device_nv12_available(gs_device_t *device)
{
	rec("device_nv12_available", device);
	return control.native_nv12;
}

bool device_p010_available(gs_device_t *device)
{
	rec("device_p010_available", device);
	// Shares the switch with NV12: a test turns both native formats on or off together.
	return control.native_nv12;
}

bool device_is_monitor_hdr(gs_device_t *device, void *monitor)
{
	rec("device_is_monitor_hdr", device, monitor);
	// Lets a test choose the answer by its argument: null gives false, any other pointer true.
	return monitor != nullptr;
}

void device_debug_marker_begin(gs_device_t *device, const char *markername, const float color[4])
{
	// Reads four floats from color, so the array must have them; the marker name appears in
	// quotes.
	rec("device_debug_marker_begin", device, markername, color[0], color[1], color[2],
	    color[3]);
}

void device_debug_marker_end(gs_device_t *device)
{
	rec("device_debug_marker_end", device);
}

bool device_gdi_texture_available(void)
{
	rec("device_gdi_texture_available");
	// Fixed, in contrast to shared textures below, which are reported as available.
	return false;
}

bool device_shared_texture_available(void)
{
	rec("device_shared_texture_available");
	return true;
}

bool device_get_duplicator_monitor_info(gs_device_t *device, int monitor_idx,
					gs_monitor_info *monitor_info)
{
	rec("device_get_duplicator_monitor_info", device, monitor_idx);
	*monitor_info = {90, 10, 20, 1920, 1080};
	return true;
}

int device_duplicator_get_monitor_index(gs_device_t *device, void *monitor)
{
	rec("device_duplicator_get_monitor_index", device, monitor);
	return 3;
}

gs_duplicator_t *device_duplicator_create(gs_device_t *device, int monitor_idx)
{
	rec("device_duplicator_create", device, monitor_idx);
	// Counted as a live object, so the owner has to destroy it.
	return new gs_duplicator_t;
}

void gs_duplicator_destroy(gs_duplicator_t *duplicator)
{
	rec("gs_duplicator_destroy", duplicator);
	delete duplicator;
}

bool gs_duplicator_update_frame(gs_duplicator_t *duplicator)
{
	rec("gs_duplicator_update_frame", duplicator);
	return true;
}

gs_texture_t *gs_duplicator_get_texture(gs_duplicator_t *duplicator)
{
	rec("gs_duplicator_get_texture", duplicator);
	// There is no captured picture: null is returned even though gs_duplicator_update_frame
	// reports success.
	return nullptr;
}

uint32_t gs_get_adapter_count(void)
{
	rec("gs_get_adapter_count");
	// Taken from the control record, 2 by default; device_enum_adapters does not look at it.
	return control.adapter_count;
}

gs_texture_t *device_texture_create_gdi(gs_device_t *device, uint32_t width, uint32_t height)
{
	rec("device_texture_create_gdi", device, width, height);
	return make_texture(K_TEX2D, width, height, 1, GS_BGRA, 1, 0);
}

void *gs_texture_get_dc(gs_texture_t *tex)
{
	rec("gs_texture_get_dc", tex);
	// The texture pointer doubles as the device context, so nothing is allocated and the release
	// below has nothing to free.
	return tex;
}

void gs_texture_release_dc(gs_texture_t *tex)
{
	rec("gs_texture_release_dc", tex);
}

gs_texture_t *device_texture_open_shared(gs_device_t *device, uint32_t handle)
{
	rec("device_texture_open_shared", device, handle);
	// Nothing is really opened, so size and format are fixed: 16 by 16 in GS_BGRA. The result is a
	// new object, counted as live, and it can fail through texture_failures_at like other
	// textures.
	return make_texture(K_TEX2D, 16, 16, 1, GS_BGRA, 1, 0);
}

gs_texture_t *device_texture_open_nt_shared(gs_device_t *device, uint32_t handle)
{
	rec("device_texture_open_nt_shared", device, handle);
	return make_texture(K_TEX2D, 16, 16, 1, GS_BGRA, 1, 0);
}

uint32_t device_texture_get_shared_handle(gs_texture_t *tex)
{
	rec("device_texture_get_shared_handle", tex);
	return 42;
}

gs_texture_t *device_texture_wrap_obj(gs_device_t *device, void *obj)
{
	rec("device_texture_wrap_obj", device, obj);
	// obj is recorded but not stored; gs_texture_get_obj on the result returns the new texture.
	return make_texture(K_TEX2D, 16, 16, 1, GS_BGRA, 1, 0);
}

int device_texture_acquire_sync(gs_texture_t *tex, uint64_t key, uint32_t ms)
{
	rec("device_texture_acquire_sync", tex, key, ms);
	// Succeeds at once: key and ms are recorded, and no waiting takes place.
	return 0;
}

int device_texture_release_sync(gs_texture_t *tex, uint64_t key)
{
	rec("device_texture_release_sync", tex, key);
	return 0;
}

static bool native_pair(gs_texture_t **tex_y, gs_texture_t **tex_uv, uint32_t width,
			uint32_t height, gs_color_format luma, gs_color_format chroma,
			uint32_t flags)
{
	// Without native support the two output pointers are left untouched, so the caller must go by
	// the result.
	if (!control.native_nv12)
		return false;
	*tex_y = make_texture(K_TEX2D, width, height, 1, luma, 1, flags);
	*tex_uv = make_texture(K_TEX2D, width / 2, height / 2, 1, chroma, 1, flags);
	return true;
}

bool device_texture_create_nv12(gs_device_t *device, gs_texture_t **tex_y, gs_texture_t **tex_uv,
				uint32_t width, uint32_t height, uint32_t flags)
{
	rec("device_texture_create_nv12", device, width, height, flags);
	return native_pair(tex_y, tex_uv, width, height, GS_R8, GS_R8G8, flags);
}

bool device_texture_create_p010(gs_device_t *device, gs_texture_t **tex_y, gs_texture_t **tex_uv,
				uint32_t width, uint32_t height, uint32_t flags)
{
	rec("device_texture_create_p010", device, width, height, flags);
	// Differs from NV12 only in its 16-bit plane formats.
	return native_pair(tex_y, tex_uv, width, height, GS_R16, GS_RG16, flags);
}

gs_stagesurf_t *device_stagesurface_create_nv12(gs_device_t *device, uint32_t width,
						uint32_t height)
{
	rec("device_stagesurface_create_nv12", device, width, height);
	// One surface stands for both planes. Its format is not set and stays GS_UNKNOWN, and creation
	// does not depend on native_nv12.
	gs_stagesurf_t *surf = new gs_stagesurf_t;
	surf->width = width;
	surf->height = height;
	return surf;
}

gs_stagesurf_t *device_stagesurface_create_p010(gs_device_t *device, uint32_t width,
						uint32_t height)
{
	rec("device_stagesurface_create_p010", device, width, height);
	gs_stagesurf_t *surf = new gs_stagesurf_t;
	surf->width = width;
	surf->height = height;
	return surf;
}

void device_register_loss_callbacks(gs_device_t *device, const gs_device_loss *callbacks)
{
	// Only the data pointer is recorded. The callbacks are not stored, so this backend does not
	// call them; a test can match the pointer with the one given on unregistering.
	rec("device_register_loss_callbacks", device, callbacks->data);
}

void device_unregister_loss_callbacks(gs_device_t *device, void *data)
{
	rec("device_unregister_loss_callbacks", device, data);
}
