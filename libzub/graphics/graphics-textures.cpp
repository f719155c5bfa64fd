/* Texture-like resources: 2D, cube and volume textures with their mipmap rules, two-plane
 * YUV pairs, image uploads, copies, staging surfaces, depth buffers and sampler states. */
#include "graphics-internal.h"

#include <cstring>

// Creates, queries, fills, copies and destroys texture-like resources by checking the arguments
// and passing them to the device's function table. Creation of 2D and cube textures first goes
// through a shared rule that drops mipmap requests the device could not honour. Two-plane pairs
// try a native device function and otherwise fall back to two ordinary textures, whereas the
// matching staging surfaces have no fallback. Entries that a device may leave out are tested for
// null before use. A mapped texture or staging surface has to be unmapped with the matching call.
#define G thread_graphics
#define EXPORTS thread_graphics->exports
#define DEVICE thread_graphics->device

/* A side of 1 does not count: such a texture has no mip chain worth building. */
static inline bool is_pow2(uint32_t size)
{
	// A power of two has a single bit set, so clearing its lowest set bit leaves zero: 8 and 7
	// share no bits, while 12 and 11 leave 8. The lower bound also shuts out 0, which would pass
	// the bit test.
	return size >= 2 && (size & (size - 1)) == 0;
}

/* Clears the mipmap request where the backend could not honour it.  Returns true when the
 * request was dropped because of the render-target flag. */
static bool drop_impossible_mipmaps(bool pow2, uint32_t *levels, uint32_t *flags)
{
	// Either sign counts as a request: the build flag, or a level count other than 1. A count of 0
	// is therefore treated as asking for mipmaps too.
	bool uses_mipmaps = (*flags & GS_BUILD_MIPMAPS) || *levels != 1;
	if (!uses_mipmaps)
		return false;

	// The size is tested before the render-target flag, so a texture that breaks both rules is
	// reported for its size and gives false.
	if (!pow2) {
		blog(LOG_WARNING, "Cannot use mipmaps with a non-power-of-two texture.  "
				  "Disabling mipmaps for this texture.");
		*levels = 1;
		*flags &= ~GS_BUILD_MIPMAPS;
		// The request was dropped here as well; false only says that the render-target flag was
		// not the reason, so gs_cubetexture_create keeps its data.
		return false;
	}

	// Only a power-of-two texture with a mipmap request gets this far. A render target that asks
	// for one level without the build flag has already returned without a warning.
	if (*flags & GS_RENDER_TARGET) {
		blog(LOG_WARNING, "Cannot use mipmaps with render targets.  "
				  "Disabling mipmaps for this texture.");
		*levels = 1;
		*flags &= ~GS_BUILD_MIPMAPS;
		return true;
	}
	return false;
}

/* --- 2D textures ---------------------------------------------------------------------- */

gs_texture_t *gs_texture_create(uint32_t width, uint32_t height, enum gs_color_format color_format,
				uint32_t levels, const uint8_t **data, uint32_t flags)
{
	if (!gs_valid("gs_texture_create"))
		return nullptr;

	// Both sides must be powers of two. The parameters are changed in place, so the device sees
	// the adjusted values: 1920 by 1080 with 4 levels is created with 1 level, while 1024 by 512
	// keeps its 4. The return value is ignored because initial data stays usable for a 2D texture.
	drop_impossible_mipmaps(is_pow2(width) && is_pow2(height), &levels, &flags);
	return EXPORTS.device_texture_create(DEVICE, width, height, color_format, levels, data,
					     flags);
}

void gs_texture_destroy(gs_texture_t *tex)
{
	if (!gs_valid("gs_texture_destroy"))
		return;
	// A null texture is accepted as nothing to do, so cleanup code can destroy a resource that was
	// never created. The context check comes first and applies even then.
	if (!tex)
		return;
	EXPORTS.gs_texture_destroy(tex);
}

uint32_t gs_texture_get_width(const gs_texture_t *tex)
{
	// The fallback for a failed check is 0, so a caller can tell it from the width of a real
	// texture.
	if (!gs_valid_p("gs_texture_get_width", tex, "tex"))
		return 0;
	return EXPORTS.gs_texture_get_width(tex);
}

uint32_t gs_texture_get_height(const gs_texture_t *tex)
{
	if (!gs_valid_p("gs_texture_get_height", tex, "tex"))
		return 0;
	return EXPORTS.gs_texture_get_height(tex);
}

enum gs_color_format gs_texture_get_color_format(const gs_texture_t *tex)
{
	if (!gs_valid_p("gs_texture_get_color_format", tex, "tex"))
		return GS_UNKNOWN;
	return EXPORTS.gs_texture_get_color_format(tex);
}

bool gs_texture_map(gs_texture_t *tex, uint8_t **ptr, uint32_t *linesize)
{
	// Texture and both output pointers are checked together. On false the outputs should not be
	// used, and there is nothing to unmap.
	if (!gs_valid_p3("gs_texture_map", tex, "tex", ptr, "ptr", linesize, "linesize"))
		return false;
	return EXPORTS.gs_texture_map(tex, ptr, linesize);
}

void gs_texture_unmap(gs_texture_t *tex)
{
	if (!gs_valid_p("gs_texture_unmap", tex, "tex"))
		return;
	EXPORTS.gs_texture_unmap(tex);
}

void gs_texture_set_image(gs_texture_t *tex, const uint8_t *data, uint32_t linesize, bool invert)
{
	if (!gs_valid_p2("gs_texture_set_image", tex, "tex", data, "data"))
		return;

	// Filled in by the map call. The row length of mapped memory is the device's choice and may be
	// larger than that of the source image, which is why rows cannot be assumed to line up.
	uint8_t *ptr;
	uint32_t linesize_out;
	// A failed map returns before anything is written and without an unmap, since nothing was
	// mapped.
	if (!EXPORTS.gs_texture_map(tex, &ptr, &linesize_out))
		return;

	// The shorter of the two row lengths bounds each copy, so neither side is overrun. With source
	// rows of 1900 bytes and mapped rows of 2048, 1900 are copied and the last 148 bytes of each
	// mapped row are not written.
	size_t row_copy = linesize < linesize_out ? linesize : linesize_out;
	// The number of rows comes from the texture and not from the caller, so data must hold at
	// least that many rows of linesize bytes.
	size_t height = EXPORTS.gs_texture_get_height(tex);

	if (invert) {
		// Flips the image by walking the source from its last row up while the destination runs
		// down. With 3 rows of 100 bytes it reads from offsets 200, 100 and 0. The test on height
		// keeps the subtraction from wrapping around when there are no rows.
		const uint8_t *src = data + (size_t)linesize * (height ? height - 1 : 0);
		for (size_t y = 0; y < height; y++) {
			memcpy(ptr + y * linesize_out, src, row_copy);
			src -= linesize;
		}
	} else if (linesize == linesize_out) {
		// Equal row lengths mean the two layouts match, padding included, so one copy replaces the
		// loop.
		memcpy(ptr, data, height * linesize);
	} else {
		// Each side advances by its own row length; using one for both would skew the picture a
		// little more with each row.
		for (size_t y = 0; y < height; y++)
			memcpy(ptr + y * linesize_out, data + y * linesize, row_copy);
	}

	// All three copy branches meet here, so a successful map is matched by one unmap.
	EXPORTS.gs_texture_unmap(tex);
}

void *gs_texture_get_obj(gs_texture_t *tex)
{
	if (!gs_valid_p("gs_texture_get_obj", tex, "tex"))
		return nullptr;
	return EXPORTS.gs_texture_get_obj(tex);
}

bool gs_texture_is_rect(const gs_texture_t *tex)
{
	if (!gs_valid_p("gs_texture_is_rect", tex, "tex"))
		return false;
	// This entry is optional for a device; without it no texture is reported as rectangular.
	if (!EXPORTS.gs_texture_is_rect)
		return false;
	return EXPORTS.gs_texture_is_rect(tex);
}

enum gs_texture_type gs_get_texture_type(const gs_texture_t *texture)
{
	// GS_TEXTURE_2D is also the answer for a null texture, so the result alone does not show that
	// the texture exists.
	if (!gs_valid_p("gs_get_texture_type", texture, "texture"))
		return GS_TEXTURE_2D;
	return EXPORTS.device_get_texture_type(texture);
}

void gs_copy_texture(gs_texture_t *dst, gs_texture_t *src)
{
	if (!gs_valid_p2("gs_copy_texture", dst, "dst", src, "src"))
		return;
	EXPORTS.device_copy_texture(DEVICE, dst, src);
}

void gs_copy_texture_region(gs_texture_t *dst, uint32_t dst_x, uint32_t dst_y, gs_texture_t *src,
			    uint32_t src_x, uint32_t src_y, uint32_t src_w, uint32_t src_h)
{
	if (!gs_valid_p("gs_copy_texture_region", dst, "dst"))
		return;
	// Offsets and size go to the device as given; no clipping against either texture is done here.
	EXPORTS.device_copy_texture_region(DEVICE, dst, dst_x, dst_y, src, src_x, src_y, src_w,
					   src_h);
}

void gs_stage_texture(gs_stagesurf_t *dst, gs_texture_t *src)
{
	if (!gs_valid("gs_stage_texture"))
		return;
	EXPORTS.device_stage_texture(DEVICE, dst, src);
}

/* --- two-plane YUV pairs -------------------------------------------------------------- */

typedef bool (*create_pair_func)(gs_device_t *, gs_texture_t **, gs_texture_t **, uint32_t,
				 uint32_t, uint32_t);

// Holds what differs between the two pair formats, so create_yuv_pair can serve both. func is the
// public function's name for the context check, and odd_size_msg is shared with the staging
// surface functions.
struct yuv_pair_kind {
	const char *func;
	const char *odd_size_msg;
	enum gs_color_format luma;
	enum gs_color_format chroma;
};

// The luma plane has one 8-bit channel and the chroma plane two, one for each colour difference
// value.
static const yuv_pair_kind nv12_kind = {
    "gs_texture_create_nv12", "NV12 textures must have dimensions divisible by 2.", GS_R8, GS_R8G8};
// The same layout as NV12 with 16-bit channels in both planes.
static const yuv_pair_kind p010_kind = {"gs_texture_create_p010",
					"P010 textures must have dimensions divisible by 2.",
					GS_R16, GS_RG16};

// Returns true only with both planes created. If creation fails in the fallback, both outputs are
// set to null, but an early return for a bad context or an odd size leaves them untouched.
static bool create_yuv_pair(const yuv_pair_kind &kind, create_pair_func native,
			    gs_texture_t **tex_y, gs_texture_t **tex_uv, uint32_t width,
			    uint32_t height, uint32_t flags)
{
	if (!gs_valid(kind.func))
		return false;

	// Chroma is stored at half size in both directions, so an odd side would have no whole half:
	// 1920 by 1080 gives a 960 by 540 chroma plane, while 1921 by 1080 is refused.
	if ((width & 1) || (height & 1)) {
		blog(LOG_ERROR, "%s", kind.odd_size_msg);
		return false;
	}

	// A null native function and one that reports failure are treated alike: both lead on to the
	// two separate textures below.
	if (native && native(DEVICE, tex_y, tex_uv, width, height, flags))
		return true;

	/* Without native support the planes are two plain textures that shaders combine. */
	gs_texture_t *luma = gs_texture_create(width, height, kind.luma, 1, nullptr, flags);
	// Each chroma texel covers a 2 by 2 block of luma. The divisions are exact because odd sizes
	// were turned away above.
	gs_texture_t *chroma =
	    gs_texture_create(width / 2, height / 2, kind.chroma, 1, nullptr, flags);
	// Half a pair is of no use to the caller, so if one plane is missing the other is destroyed,
	// not leaked.
	if (!luma || !chroma) {
		if (luma)
			EXPORTS.gs_texture_destroy(luma);
		if (chroma)
			EXPORTS.gs_texture_destroy(chroma);
		luma = chroma = nullptr;
	}

	*tex_y = luma;
	*tex_uv = chroma;
	// Testing luma is enough, because the block above sets both pointers to null when either is
	// missing.
	return luma != nullptr;
}

bool gs_texture_create_nv12(gs_texture_t **tex_y, gs_texture_t **tex_uv, uint32_t width,
			    uint32_t height, uint32_t flags)
{
	// This lookup runs before create_yuv_pair has called gs_valid, so it has to guard against a
	// null thread_graphics itself.
	create_pair_func native = G ? G->exports.device_texture_create_nv12 : nullptr;
	return create_yuv_pair(nv12_kind, native, tex_y, tex_uv, width, height, flags);
}

bool gs_texture_create_p010(gs_texture_t **tex_y, gs_texture_t **tex_uv, uint32_t width,
			    uint32_t height, uint32_t flags)
{
	create_pair_func native = G ? G->exports.device_texture_create_p010 : nullptr;
	return create_yuv_pair(p010_kind, native, tex_y, tex_uv, width, height, flags);
}

bool gs_nv12_available(void)
{
	if (!gs_valid("gs_nv12_available"))
		return false;
	// A device without this entry counts as not supporting the format. gs_texture_create_nv12 does
	// not consult this answer and can still succeed with separate planes.
	if (!EXPORTS.device_nv12_available)
		return false;
	return EXPORTS.device_nv12_available(DEVICE);
}

bool gs_p010_available(void)
{
	if (!gs_valid("gs_p010_available"))
		return false;
	if (!EXPORTS.device_p010_available)
		return false;
	return EXPORTS.device_p010_available(DEVICE);
}

bool gs_gdi_texture_available(void)
{
	if (!gs_valid("gs_gdi_texture_available"))
		return false;
	return EXPORTS.device_gdi_texture_available();
}

bool gs_shared_texture_available(void)
{
	if (!gs_valid("gs_shared_texture_available"))
		return false;
	return EXPORTS.device_shared_texture_available();
}

/* --- optional texture features -------------------------------------------------------- */

gs_texture_t *gs_texture_create_gdi(uint32_t width, uint32_t height)
{
	if (!gs_valid("gs_texture_create_gdi"))
		return nullptr;
	// The entry is optional, so null can mean either that the feature is missing or that creation
	// failed.
	if (!EXPORTS.device_texture_create_gdi)
		return nullptr;
	return EXPORTS.device_texture_create_gdi(DEVICE, width, height);
}

void *gs_texture_get_dc(gs_texture_t *gdi_tex)
{
	if (!gs_valid_p("gs_texture_get_dc", gdi_tex, "gdi_tex"))
		return nullptr;
	if (!EXPORTS.gs_texture_get_dc)
		return nullptr;
	return EXPORTS.gs_texture_get_dc(gdi_tex);
}

void gs_texture_release_dc(gs_texture_t *gdi_tex)
{
	if (!gs_valid_p("gs_texture_release_dc", gdi_tex, "gdi_tex"))
		return;
	// Does nothing if the device lacks the entry; gs_texture_get_dc has its own test for the
	// matching one.
	if (EXPORTS.gs_texture_release_dc)
		EXPORTS.gs_texture_release_dc(gdi_tex);
}

gs_texture_t *gs_texture_open_shared(uint32_t handle)
{
	if (!gs_valid("gs_texture_open_shared"))
		return nullptr;
	if (!EXPORTS.device_texture_open_shared)
		return nullptr;
	return EXPORTS.device_texture_open_shared(DEVICE, handle);
}

gs_texture_t *gs_texture_open_nt_shared(uint32_t handle)
{
	if (!gs_valid("gs_texture_open_nt_shared"))
		return nullptr;
	if (!EXPORTS.device_texture_open_nt_shared)
		return nullptr;
	return EXPORTS.device_texture_open_nt_shared(DEVICE, handle);
}

uint32_t gs_texture_get_shared_handle(gs_texture_t *tex)
{
	if (!gs_valid("gs_texture_get_shared_handle"))
		return GS_INVALID_HANDLE;
	// A missing feature gives GS_INVALID_HANDLE and not 0, so callers should compare with that
	// constant.
	if (!EXPORTS.device_texture_get_shared_handle)
		return GS_INVALID_HANDLE;
	return EXPORTS.device_texture_get_shared_handle(tex);
}

gs_texture_t *gs_texture_wrap_obj(void *obj)
{
	if (!gs_valid("gs_texture_wrap_obj"))
		return nullptr;
	// Wrapping is optional too; on null no texture was made around obj.
	if (!EXPORTS.device_texture_wrap_obj)
		return nullptr;
	return EXPORTS.device_texture_wrap_obj(DEVICE, obj);
}

int gs_texture_acquire_sync(gs_texture_t *tex, uint64_t key, uint32_t ms)
{
	if (!gs_valid("gs_texture_acquire_sync"))
		return -1;
	// A missing entry and a failed context check both give -1; other results come from the device
	// unchanged.
	if (!EXPORTS.device_texture_acquire_sync)
		return -1;
	return EXPORTS.device_texture_acquire_sync(tex, key, ms);
}

int gs_texture_release_sync(gs_texture_t *tex, uint64_t key)
{
	if (!gs_valid("gs_texture_release_sync"))
		return -1;
	if (!EXPORTS.device_texture_release_sync)
		return -1;
	return EXPORTS.device_texture_release_sync(tex, key);
}

/* --- cube and volume textures --------------------------------------------------------- */

gs_texture_t *gs_cubetexture_create(uint32_t size, enum gs_color_format color_format,
				    uint32_t levels, const uint8_t **data, uint32_t flags)
{
	if (!gs_valid("gs_cubetexture_create"))
		return nullptr;

	/* A cube render target starts without contents. */
	if (drop_impossible_mipmaps(is_pow2(size), &levels, &flags))
		data = nullptr;
	// One size serves for all faces, so a single power-of-two test covers the whole cube. Levels,
	// flags and data may have been altered above and are passed in that form.
	return EXPORTS.device_cubetexture_create(DEVICE, size, color_format, levels, data, flags);
}

void gs_cubetexture_destroy(gs_texture_t *cubetex)
{
	if (!gs_valid("gs_cubetexture_destroy"))
		return;
	// Null is ignored as in gs_texture_destroy, but cube textures are released through an entry of
	// their own.
	if (!cubetex)
		return;
	EXPORTS.gs_cubetexture_destroy(cubetex);
}

uint32_t gs_cubetexture_get_size(const gs_texture_t *cubetex)
{
	if (!gs_valid_p("gs_cubetexture_get_size", cubetex, "cubetex"))
		return 0;
	return EXPORTS.gs_cubetexture_get_size(cubetex);
}

enum gs_color_format gs_cubetexture_get_color_format(const gs_texture_t *cubetex)
{
	if (!gs_valid_p("gs_cubetexture_get_color_format", cubetex, "cubetex"))
		return GS_UNKNOWN;
	return EXPORTS.gs_cubetexture_get_color_format(cubetex);
}

void gs_cubetexture_set_image(gs_texture_t *cubetex, uint32_t side, const void *data,
			      uint32_t linesize, bool invert)
{
	UNUSED_PARAMETER(cubetex);
	UNUSED_PARAMETER(side);
	UNUSED_PARAMETER(data);
	UNUSED_PARAMETER(linesize);
	UNUSED_PARAMETER(invert);
}

gs_texture_t *gs_voltexture_create(uint32_t width, uint32_t height, uint32_t depth,
				   enum gs_color_format color_format, uint32_t levels,
				   const uint8_t *const *data, uint32_t flags)
{
	if (!gs_valid("gs_voltexture_create"))
		return nullptr;
	// Levels and flags reach the device unchanged: the mipmap rule applied to 2D and cube textures
	// is not used for volumes.
	return EXPORTS.device_voltexture_create(DEVICE, width, height, depth, color_format, levels,
						data, flags);
}

void gs_voltexture_destroy(gs_texture_t *voltex)
{
	if (!gs_valid("gs_voltexture_destroy"))
		return;
	if (!voltex)
		return;
	EXPORTS.gs_voltexture_destroy(voltex);
}

uint32_t gs_voltexture_get_width(const gs_texture_t *voltex)
{
	if (!gs_valid_p("gs_voltexture_get_width", voltex, "voltex"))
		return 0;
	return EXPORTS.gs_voltexture_get_width(voltex);
}

uint32_t gs_voltexture_get_height(const gs_texture_t *voltex)
{
	if (!gs_valid_p("gs_voltexture_get_height", voltex, "voltex"))
		return 0;
	return EXPORTS.gs_voltexture_get_height(voltex);
}

uint32_t gs_voltexture_get_depth(const gs_texture_t *voltex)
{
	if (!gs_valid_p("gs_voltexture_get_depth", voltex, "voltex"))
		return 0;
	return EXPORTS.gs_voltexture_get_depth(voltex);
}

enum gs_color_format gs_voltexture_get_color_format(const gs_texture_t *voltex)
{
	if (!gs_valid_p("gs_voltexture_get_color_format", voltex, "voltex"))
		return GS_UNKNOWN;
	return EXPORTS.gs_voltexture_get_color_format(voltex);
}

/* --- staging surfaces ----------------------------------------------------------------- */

gs_stagesurf_t *gs_stagesurface_create(uint32_t width, uint32_t height,
				       enum gs_color_format color_format)
{
	if (!gs_valid("gs_stagesurface_create"))
		return nullptr;
	return EXPORTS.device_stagesurface_create(DEVICE, width, height, color_format);
}

// Shape of the optional device entries that make a single staging surface for both planes, in
// contrast to create_pair_func, which returns two textures.
typedef gs_stagesurf_t *(*create_yuv_stage_func)(gs_device_t *, uint32_t, uint32_t);

// Shared by the NV12 and P010 variants, which differ only in their name, message and device entry.
static gs_stagesurf_t *create_yuv_stagesurface(const char *func, const char *odd_size_msg,
					       create_yuv_stage_func native, uint32_t width,
					       uint32_t height)
{
	if (!gs_valid(func))
		return nullptr;

	// The same even-size rule as create_yuv_pair, so a surface is refused for the sizes at which
	// its texture pair would be refused.
	if ((width & 1) || (height & 1)) {
		blog(LOG_ERROR, "%s", odd_size_msg);
		return nullptr;
	}

	// There is no substitute built from plain surfaces here. Without the device entry the result
	// is null, and the caller has to stage the planes in some other way.
	return native ? native(DEVICE, width, height) : nullptr;
}

gs_stagesurf_t *gs_stagesurface_create_nv12(uint32_t width, uint32_t height)
{
	// The message is taken from nv12_kind so both checks report the same text. The test on G is
	// needed because the argument is evaluated before the helper calls gs_valid.
	return create_yuv_stagesurface("gs_stagesurface_create_nv12", nv12_kind.odd_size_msg,
				       G ? G->exports.device_stagesurface_create_nv12 : nullptr,
				       width, height);
}

gs_stagesurf_t *gs_stagesurface_create_p010(uint32_t width, uint32_t height)
{
	return create_yuv_stagesurface("gs_stagesurface_create_p010", p010_kind.odd_size_msg,
				       G ? G->exports.device_stagesurface_create_p010 : nullptr,
				       width, height);
}

void gs_stagesurface_destroy(gs_stagesurf_t *stagesurf)
{
	if (!gs_valid("gs_stagesurface_destroy"))
		return;
	// Null is accepted, so a failed creation needs no special case at cleanup.
	if (!stagesurf)
		return;
	EXPORTS.gs_stagesurface_destroy(stagesurf);
}

uint32_t gs_stagesurface_get_width(const gs_stagesurf_t *stagesurf)
{
	if (!gs_valid_p("gs_stagesurface_get_width", stagesurf, "stagesurf"))
		return 0;
	return EXPORTS.gs_stagesurface_get_width(stagesurf);
}

uint32_t gs_stagesurface_get_height(const gs_stagesurf_t *stagesurf)
{
	if (!gs_valid_p("gs_stagesurface_get_height", stagesurf, "stagesurf"))
		return 0;
	return EXPORTS.gs_stagesurface_get_height(stagesurf);
}

enum gs_color_format gs_stagesurface_get_color_format(const gs_stagesurf_t *stagesurf)
{
	if (!gs_valid_p("gs_stagesurface_get_color_format", stagesurf, "stagesurf"))
		return GS_UNKNOWN;
	return EXPORTS.gs_stagesurface_get_color_format(stagesurf);
}

bool gs_stagesurface_map(gs_stagesurf_t *stagesurf, uint8_t **data, uint32_t *linesize)
{
	if (!gs_valid_p3("gs_stagesurface_map", stagesurf, "stagesurf", data, "data", linesize,
			 "linesize"))
		return false;
	// On success data and linesize describe the mapped memory. Step from row to row by linesize
	// and not by the width in bytes, and call gs_stagesurface_unmap when done.
	return EXPORTS.gs_stagesurface_map(stagesurf, data, linesize);
}

void gs_stagesurface_unmap(gs_stagesurf_t *stagesurf)
{
	if (!gs_valid_p("gs_stagesurface_unmap", stagesurf, "stagesurf"))
		return;
	EXPORTS.gs_stagesurface_unmap(stagesurf);
}

/* --- depth buffers and samplers ------------------------------------------------------- */

gs_zstencil_t *gs_zstencil_create(uint32_t width, uint32_t height, enum gs_zstencil_format format)
{
	if (!gs_valid("gs_zstencil_create"))
		return nullptr;
	// Size and format are not examined here. A failure shows up as null, which
	// texrender_resetbuffer answers by also giving up its colour texture.
	return EXPORTS.device_zstencil_create(DEVICE, width, height, format);
}

void gs_zstencil_destroy(gs_zstencil_t *zstencil)
{
	if (!gs_valid("gs_zstencil_destroy"))
		return;
	// Lets gs_texrender_destroy pass its depth buffer along even when none was created, as with
	// GS_ZS_NONE.
	if (!zstencil)
		return;
	EXPORTS.gs_zstencil_destroy(zstencil);
}

gs_samplerstate_t *gs_samplerstate_create(const struct gs_sampler_desc *info)
{
	// The description is required; a null one gives a null sampler without reaching the device.
	if (!gs_valid_p("gs_samplerstate_create", info, "info"))
		return nullptr;
	return EXPORTS.device_samplerstate_create(DEVICE, info);
}

void gs_samplerstate_destroy(gs_samplerstate_t *samplerstate)
{
	if (!gs_valid("gs_samplerstate_destroy"))
		return;
	if (!samplerstate)
		return;
	EXPORTS.gs_samplerstate_destroy(samplerstate);
}
