/* Immediate-mode drawing (vertices given one call at a time) and sprites, both through the
 * buffers the graphics object made at creation. */
#include "graphics-internal.h"
#include "vec2.h"
#include "vec3.h"

#include <cstring>
#include <utility>

// Drawing runs as a capture: gs_render_start picks a mode, the vertex, normal, colour and texcoord
// calls append to arrays in the thread's graphics object, and gs_render_stop draws them. In
// one-shot mode the arrays alias the immediate buffer's storage; in the other mode they grow on
// the heap and gs_render_save hands them to a new vertex buffer. using_immediate records which of
// the two owns the storage, so it decides what may be freed. Sprites skip the capture and rewrite
// the four vertices of one shared buffer before each draw.
#define G thread_graphics
#define EXPORTS thread_graphics->exports
#define DEVICE thread_graphics->device

/* Empties the capture arrays without freeing: their storage belongs to the immediate
 * buffer or has been handed to a saved buffer. */
static void forget_capture_arrays(graphics_t *graphics)
{
	da_init(graphics->verts);
	da_init(graphics->norms);
	da_init(graphics->colors);
	for (size_t i = 0; i < GS_MAX_TEXTURES; i++)
		da_init(graphics->texverts[i]);
}

static void free_capture_arrays(graphics_t *graphics)
{
	da_free(graphics->verts);
	da_free(graphics->norms);
	da_free(graphics->colors);
	for (size_t i = 0; i < GS_MAX_TEXTURES; i++)
		da_free(graphics->texverts[i]);
}

// Drops a capture that was started but not turned into a buffer. Only heap captures are freed; in
// one-shot mode the record and arrays are the immediate buffer's own, and freeing them would pull
// its storage away.
void gs_free_pending_capture(graphics_t *graphics)
{
	if (!graphics->using_immediate) {
		free_capture_arrays(graphics);
		gs_vbdata_destroy(graphics->vbd);
	}
	graphics->vbd = nullptr;
}

/* Points the capture arrays at the immediate buffer's own storage, empty with room for
 * IMMEDIATE_COUNT entries, so one-shot capture never allocates. */
template <typename T> static void point_at(T &list, void *storage)
{
	// The capacity must equal the real size of the storage. Pushing beyond it would make the array
	// try to reallocate memory it does not own, which valid_capture_size prevents.
	list.array = static_cast<decltype(list.array)>(storage);
	list.num = 0;
	list.capacity = IMMEDIATE_COUNT;
}

void gs_render_start(bool b_new)
{
	if (!gs_valid("gs_render_start"))
		return;

	// This must run before using_immediate changes, because the flag still describes who owns the
	// previous capture's arrays.
	gs_free_pending_capture(G);
	G->using_immediate = !b_new;
	forget_capture_arrays(G);

	if (b_new) {
		// Heap capture starts with empty arrays that grow as needed, so IMMEDIATE_COUNT does not
		// limit it.
		G->vbd = gs_vbdata_create();
		return;
	}

	G->vbd = EXPORTS.gs_vertexbuffer_get_data(G->immediate_vertbuffer);
	// The storage is reused between captures and still holds old colours. Filling it with
	// 0xFFFFFFFF makes a capture that gives no colours draw with every channel at full.
	memset(G->vbd->colors, 0xFF, sizeof(uint32_t) * IMMEDIATE_COUNT);
	point_at(G->verts, G->vbd->points);
	point_at(G->norms, G->vbd->normals);
	point_at(G->colors, G->vbd->colors);
	point_at(G->texverts[0], G->vbd->tvarray[0].array);
}

static inline bool valid_capture_size(graphics_t *graphics, size_t num, const char *family)
{
	// The test runs before a push, so num is the count already stored: at IMMEDIATE_COUNT - 1 one
	// more entry fits, at IMMEDIATE_COUNT it is refused. Heap captures always pass.
	if (graphics->using_immediate && num >= IMMEDIATE_COUNT) {
		blog(LOG_ERROR, "%s: tried to use over %u for immediate rendering", family,
		     (unsigned)IMMEDIATE_COUNT);
		return false;
	}
	return true;
}

static void push_vertex(float x, float y, float z)
{
	if (!valid_capture_size(G, G->verts.num, "gs_vertex"))
		return;
	struct vec3 v;
	vec3_set(&v, x, y, z);
	da_push_back(G->verts, &v);
}

static void push_normal(float x, float y, float z)
{
	if (!valid_capture_size(G, G->norms.num, "gs_normal"))
		return;
	struct vec3 v;
	vec3_set(&v, x, y, z);
	da_push_back(G->norms, &v);
}

/* The capture holds GS_MAX_TEXTURES sets; any other index is refused rather than written
 * past them.  In one-shot mode only set 0 is drawn, so other sets are dropped there
 * instead of being given storage that nothing would free. */
static void push_texcoord(const char *f, float x, float y, int unit)
{
	if (unit < 0 || unit >= GS_MAX_TEXTURES) {
		blog(LOG_ERROR, "%s: texture coordinate set %d is out of range (0 to %d)", f, unit,
		     GS_MAX_TEXTURES - 1);
		return;
	}
	if (G->using_immediate && unit != 0)
		return;
	if (!valid_capture_size(G, G->texverts[unit].num, "gs_texcoord"))
		return;

	struct vec2 v;
	vec2_set(&v, x, y);
	da_push_back(G->texverts[unit], &v);
}

void gs_vertex2f(float x, float y)
{
	if (!gs_valid("gs_vertex2f"))
		return;
	push_vertex(x, y, 0.0f);
}

void gs_vertex3f(float x, float y, float z)
{
	if (!gs_valid("gs_vertex3f"))
		return;
	push_vertex(x, y, z);
}

void gs_vertex2v(const struct vec2 *v)
{
	if (!gs_valid("gs_vertex2v"))
		return;
	push_vertex(v->x, v->y, 0.0f);
}

void gs_vertex3v(const struct vec3 *v)
{
	if (!gs_valid("gs_vertex3v"))
		return;
	// The vector is pushed directly rather than through push_vertex, so the capacity check has to
	// be repeated here.
	if (!valid_capture_size(G, G->verts.num, "gs_vertex"))
		return;
	da_push_back(G->verts, v);
}

void gs_normal3f(float x, float y, float z)
{
	if (!gs_valid("gs_normal3f"))
		return;
	push_normal(x, y, z);
}

void gs_normal3v(const struct vec3 *v)
{
	if (!gs_valid("gs_normal3v"))
		return;
	if (!valid_capture_size(G, G->norms.num, "gs_normal"))
		return;
	da_push_back(G->norms, v);
}

void gs_color(uint32_t color)
{
	if (!gs_valid("gs_color"))
		return;
	// Colours are counted apart from vertices. Give one per vertex or none at all, since a partial
	// set shortens the draw in gs_render_stop.
	if (!valid_capture_size(G, G->colors.num, "gs_color"))
		return;
	da_push_back(G->colors, &color);
}

void gs_color4v(const struct vec4 *v)
{
	UNUSED_PARAMETER(v);
}

void gs_texcoord(float x, float y, int unit)
{
	if (!gs_valid("gs_texcoord"))
		return;
	push_texcoord("gs_texcoord", x, y, unit);
}

void gs_texcoord2v(const struct vec2 *v, int unit)
{
	if (!gs_valid("gs_texcoord2v"))
		return;
	push_texcoord("gs_texcoord2v", v->x, v->y, unit);
}

static inline size_t min_count(size_t a, size_t b)
{
	return a < b ? a : b;
}

// Ends the capture and draws it. Mismatched attribute counts are logged and the draw is cut to the
// shortest array, so no vertex is drawn without its attributes.
void gs_render_stop(enum gs_draw_mode mode)
{
	if (!gs_valid("gs_render_stop"))
		return;

	size_t num = G->verts.num;
	// With no vertices nothing is drawn. A heap capture may still hold normals, colours or
	// coordinates, which are freed here.
	if (!num) {
		if (!G->using_immediate)
			gs_free_pending_capture(G);
		return;
	}

	// A count of zero means the attribute was not used and is no mismatch. With 4 vertices and 3
	// normals, num drops to 3.
	if (G->norms.num && G->norms.num != G->verts.num) {
		blog(LOG_ERROR, "gs_render_stop: normal count does not match vertex count");
		num = min_count(num, G->norms.num);
	}
	if (G->colors.num && G->colors.num != G->verts.num) {
		blog(LOG_ERROR, "gs_render_stop: color count does not match vertex count");
		num = min_count(num, G->colors.num);
	}
	if (G->texverts[0].num && G->texverts[0].num != G->verts.num) {
		blog(LOG_ERROR, "gs_render_stop: texture vertex count does not match vertex count");
		num = min_count(num, G->texverts[0].num);
	}

	if (G->using_immediate) {
		// The captured values were written straight into the buffer's own storage, so a flush is
		// all it takes to hand them to the backend before drawing.
		EXPORTS.gs_vertexbuffer_flush(G->immediate_vertbuffer);
		EXPORTS.device_load_vertexbuffer(DEVICE, G->immediate_vertbuffer);
		EXPORTS.device_load_indexbuffer(DEVICE, nullptr);
		// The count is explicit because the immediate buffer is larger than the capture, and the
		// entries past num are left over from earlier use.
		EXPORTS.device_draw(DEVICE, mode, 0, (uint32_t)num);
		forget_capture_arrays(G);
	} else {
		// gs_render_save works out the shortest count again and stores it in the buffer's record,
		// so the draw below passes 0 instead of num. The buffer serves this one draw and is
		// destroyed right after it.
		gs_vertbuffer_t *vb = gs_render_save();
		EXPORTS.device_load_vertexbuffer(DEVICE, vb);
		EXPORTS.device_load_indexbuffer(DEVICE, nullptr);
		EXPORTS.device_draw(DEVICE, mode, 0, 0);
		if (vb)
			EXPORTS.gs_vertexbuffer_destroy(vb);
	}

	G->vbd = nullptr;
}

// Turns a heap capture into a vertex buffer that the caller must destroy. It returns null in
// one-shot mode, whose storage cannot be given away, and for a capture without vertices.
gs_vertbuffer_t *gs_render_save(void)
{
	if (!gs_valid("gs_render_save"))
		return nullptr;
	if (G->using_immediate)
		return nullptr;

	if (!G->verts.num) {
		gs_free_pending_capture(G);
		return nullptr;
	}

	size_t num_tex = 0;
	// Sets are taken from 0 up to the first empty one. With sets 0 and 2 filled, num_tex is 1 and
	// set 2 is left out.
	while (num_tex < GS_MAX_TEXTURES && G->texverts[num_tex].num)
		num_tex++;

	/* Every array the buffer will read must hold its vertex count, or the upload would
	 * read past the shorter ones. */
	size_t num = G->verts.num;
	if (G->norms.num)
		num = min_count(num, G->norms.num);
	if (G->colors.num)
		num = min_count(num, G->colors.num);
	for (size_t i = 0; i < num_tex; i++)
		num = min_count(num, G->texverts[i].num);

	struct gs_vb_data *vbd = G->vbd;
	if (!vbd)
		vbd = gs_vbdata_create();
	vbd->num = num;
	// The record takes over the array pointers without copying, so from here on the storage
	// belongs to vbd.
	vbd->points = G->verts.array;
	vbd->normals = G->norms.num ? G->norms.array : nullptr;
	vbd->colors = G->colors.num ? G->colors.array : nullptr;
	vbd->num_tex = num_tex;
	if (num_tex) {
		vbd->tvarray =
		    (struct gs_texcoord_set *)bmalloc(sizeof(struct gs_texcoord_set) * num_tex);
		for (size_t i = 0; i < num_tex; i++) {
			// Captured coordinates are vec2, hence two floats per vertex.
			vbd->tvarray[i].width = 2;
			vbd->tvarray[i].array = G->texverts[i].array;
		}
	}

	/* What the record does not take (sets hidden behind a gap, empty arrays with storage)
	 * would otherwise be lost. */
	if (!vbd->normals)
		da_free(G->norms);
	if (!vbd->colors)
		da_free(G->colors);
	for (size_t i = num_tex; i < GS_MAX_TEXTURES; i++)
		da_free(G->texverts[i]);

	// The pointers now live in the record. Leaving them in the graphics object would let the next
	// gs_render_start free storage that the buffer still uses.
	forget_capture_arrays(G);
	G->vbd = nullptr;

	// Flags of 0 leave out GS_DUP_BUFFER, so the captured arrays themselves are passed on instead
	// of a second copy.
	return gs_vertexbuffer_create(vbd, 0);
}

/* --- sprites -------------------------------------------------------------------------- */

static inline void assign_sprite_uv(float *start, float *end, float size, bool flip)
{
	*start = flip ? size : 0.0f;
	*end = flip ? 0.0f : size;
}

/* Points (0,0) (W,0) (0,H) (W,H) with coordinates in the same vertex order. */
static void fill_sprite(struct gs_vb_data *data, float fcx, float fcy, float u0, float u1, float v0,
			float v1)
{
	// The sprite buffer must provide at least four points and a first texture set two floats wide.
	// Its previous contents are overwritten on every sprite.
	struct vec2 *tvarray = (struct vec2 *)data->tvarray[0].array;

	vec3_zero(data->points);
	vec3_set(data->points + 1, fcx, 0.0f, 0.0f);
	vec3_set(data->points + 2, 0.0f, fcy, 0.0f);
	vec3_set(data->points + 3, fcx, fcy, 0.0f);
	vec2_set(tvarray, u0, v0);
	vec2_set(tvarray + 1, u1, v0);
	vec2_set(tvarray + 2, u0, v1);
	vec2_set(tvarray + 3, u1, v1);
}

static void draw_sprite_buffer(void)
{
	EXPORTS.gs_vertexbuffer_flush(G->sprite_buffer);
	EXPORTS.device_load_vertexbuffer(DEVICE, G->sprite_buffer);
	EXPORTS.device_load_indexbuffer(DEVICE, nullptr);
	// As a strip, vertices 0, 1, 2 and 1, 2, 3 form the two triangles of the rectangle. No index
	// buffer is bound, so the vertices are used in stored order.
	EXPORTS.device_draw(DEVICE, GS_TRISTRIP, 0, 0);
}

void gs_draw_sprite(gs_texture_t *tex, uint32_t flip, uint32_t width, uint32_t height)
{
	if (!gs_valid("gs_draw_sprite"))
		return;

	// A texture can supply a missing size itself. Without one both width and height must be given,
	// which also keeps the size lookups below from being reached with a null texture.
	if (tex) {
		if (EXPORTS.device_get_texture_type(tex) != GS_TEXTURE_2D) {
			blog(LOG_ERROR, "A sprite must be a 2D texture");
			return;
		}
	} else if (!width || !height) {
		blog(LOG_ERROR, "A sprite cannot be drawn without a width/height");
		return;
	}

	// Each side falls back on its own: a 64 by 32 texture drawn with width 128 and height 0 gives
	// a 128 by 32 sprite.
	float fcx = width ? (float)width : (float)EXPORTS.gs_texture_get_width(tex);
	float fcy = height ? (float)height : (float)EXPORTS.gs_texture_get_height(tex);

	/* Rectangle textures address texels, not the unit square. */
	float s = 1.0f, t = 1.0f;
	// gs_texture_is_rect is an optional slot, so it is tested before the call; without it
	// coordinates stay in the 0 to 1 range.
	if (tex && EXPORTS.gs_texture_is_rect && EXPORTS.gs_texture_is_rect(tex)) {
		s = (float)EXPORTS.gs_texture_get_width(tex);
		t = (float)EXPORTS.gs_texture_get_height(tex);
	}

	float u0, u1, v0, v1;
	// Flipping swaps the coordinates and leaves the points alone. With s = 1, GS_FLIP_U gives u0 =
	// 1 and u1 = 0, which mirrors the image in place.
	assign_sprite_uv(&u0, &u1, s, (flip & GS_FLIP_U) != 0);
	assign_sprite_uv(&v0, &v1, t, (flip & GS_FLIP_V) != 0);

	fill_sprite(EXPORTS.gs_vertexbuffer_get_data(G->sprite_buffer), fcx, fcy, u0, u1, v0, v1);
	draw_sprite_buffer();
}

// Draws part of a texture at its own size: the rectangle is sub_cx by sub_cy units, and the sub
// values are in texels.
void gs_draw_sprite_subregion(gs_texture_t *tex, uint32_t flip, uint32_t sub_x, uint32_t sub_y,
			      uint32_t sub_cx, uint32_t sub_cy)
{
	if (!gs_valid("gs_draw_sprite_subregion"))
		return;

	if (tex && EXPORTS.device_get_texture_type(tex) != GS_TEXTURE_2D) {
		blog(LOG_ERROR, "A sprite must be a 2D texture");
		return;
	}

	float tw = (float)gs_texture_get_width(tex);
	float th = (float)gs_texture_get_height(tex);

	// Texel positions become fractions of the texture size. For a width of 100, sub_x 25 and
	// sub_cx 50 give u0 = 0.25 and u1 = 0.75.
	float u0 = (float)sub_x / tw;
	float u1 = (float)(sub_x + sub_cx) / tw;
	float v0 = (float)sub_y / th;
	float v1 = (float)(sub_y + sub_cy) / th;
	// Swapping the two ends mirrors only the chosen region, so the same texels are shown in
	// reverse order.
	if (flip & GS_FLIP_U)
		std::swap(u0, u1);
	if (flip & GS_FLIP_V)
		std::swap(v0, v1);

	fill_sprite(EXPORTS.gs_vertexbuffer_get_data(G->sprite_buffer), (float)sub_cx,
		    (float)sub_cy, u0, u1, v0, v1);
	draw_sprite_buffer();
}
