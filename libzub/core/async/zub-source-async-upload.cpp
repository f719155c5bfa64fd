// Async frames into textures on the graphics thread: the per-layout plane textures and
// conversion target, the upload with its GPU conversion from YUV and 10-bit formats, and
// the once-per-frame update that runs the async video filters and the audio timing.
#include "zub-source-internal.h"
#include "graphics/vec4.h"

#include <math.h>

// Brings the frames of an async source into textures in two stages. The layout check remakes the
// textures when a frame's size, format, range or transfer differs from the last; the upload then
// fills them and, where the format needs it, draws the planes into a conversion target. The upload
// drops a frame whose size or format differs from the recorded layout, so the check has to come
// first. The once-per-frame update takes a frame, filters, uploads and releases it. Deinterlacing
// passes its own texture set through the same check, filter and upload steps, and everything
// shares source->async_video.
struct plane_desc {
	uint32_t width;
	uint32_t height;
	enum gs_color_format format;
};

/* The planes a conversion kind reads; 0 for none. */
static int plane_layout(enum zub_convert_kind kind, uint32_t w, uint32_t h,
			enum gs_color_format texture_format, struct plane_desc planes[4])
{
	// Chroma sizes round up so that an odd last column or row keeps its sample: 5x3 pixels give
	// 3x2 chroma texels.
	const uint32_t hw = (w + 1) / 2, hh = (h + 1) / 2;
	// Writes the planes in the order given, which is the order of frame->data, and returns their
	// number. The caller's array has four slots, so no list may be longer.
	auto set = [&](std::initializer_list<plane_desc> list) {
		int n = 0;
		for (const plane_desc &p : list)
			planes[n++] = p;
		return n;
	};

	switch (kind) {
	case ZUB_CONVERT_NONE:
		return 0;
	case ZUB_CONVERT_NV12:
		return set({{w, h, GS_R8}, {hw, hh, GS_R8G8}});
	case ZUB_CONVERT_420:
		return set({{w, h, GS_R8}, {hw, hh, GS_R8}, {hw, hh, GS_R8}});
	case ZUB_CONVERT_420_A:
		return set({{w, h, GS_R8}, {hw, hh, GS_R8}, {hw, hh, GS_R8}, {w, h, GS_R8}});
	case ZUB_CONVERT_422:
		return set({{w, h, GS_R8}, {hw, h, GS_R8}, {hw, h, GS_R8}});
	case ZUB_CONVERT_422_A:
		return set({{w, h, GS_R8}, {hw, h, GS_R8}, {hw, h, GS_R8}, {w, h, GS_R8}});
	case ZUB_CONVERT_422_PACK:
		// One BGRA texel holds the four bytes of two pixels, hence the half width: 1920 pixels
		// become 960 texels.
		return set({{hw, h, GS_BGRA}});
	case ZUB_CONVERT_444:
		return set({{w, h, GS_R8}, {w, h, GS_R8}, {w, h, GS_R8}});
	case ZUB_CONVERT_444_A:
		return set({{w, h, GS_R8}, {w, h, GS_R8}, {w, h, GS_R8}, {w, h, GS_R8}});
	case ZUB_CONVERT_444_A_PACK:
		return set({{w, h, GS_BGRA}});
	case ZUB_CONVERT_800:
		return set({{w, h, GS_R8}});
	case ZUB_CONVERT_RGB_LIMITED:
		return set({{w, h, texture_format}});
	case ZUB_CONVERT_BGR3:
		// Three bytes per pixel have no matching texture format here, so each byte is its own
		// texel: 640 pixels become 1920 texels.
		return set({{w * 3, h, GS_R8}});
	case ZUB_CONVERT_I010_SRGB:
	case ZUB_CONVERT_I010_PQ:
	case ZUB_CONVERT_I010_HLG:
		return set({{w, h, GS_R16}, {hw, hh, GS_R16}, {hw, hh, GS_R16}});
	case ZUB_CONVERT_P010_SRGB:
	case ZUB_CONVERT_P010_PQ:
	case ZUB_CONVERT_P010_HLG:
		return set({{w, h, GS_R16}, {hw, hh, GS_RG16}});
	}
	// A kind without a case has no planes, which create_textures takes as no GPU conversion.
	return 0;
}

static void destroy_textures(struct zub_source_async *a)
{
	// Goes over all slots, not a->planes: that count is 0 for a plain or CPU-converted texture,
	// though slot 0 is in use. The pointers are cleared because a null slot 0 tells the check that
	// there is no texture.
	for (int i = 0; i < MAX_AV_PLANES; i++) {
		gs_texture_destroy(a->textures[i]);
		a->textures[i] = nullptr;
	}
	gs_texrender_destroy(a->texrender);
	a->texrender = nullptr;
}

/* Makes the textures of the frame's layout; inside the graphics context. */
static void create_textures(zub_source_t *source, const struct zub_source_frame *frame)
{
	struct zub_source_async *a = &source->async_video;
	destroy_textures(a);
	// The previous set goes too, because deinterlacing swaps it with the current one and both must
	// have the same layout.
	deinterlace_destroy_prev_textures(source);

	const enum zub_convert_kind kind =
	    zub_async_convert_kind(frame->format, frame->full_range, frame->trc);
	a->texture_format = zub_async_texture_format(frame->format);

	struct plane_desc planes[4] = {};
	a->planes = plane_layout(kind, frame->width, frame->height, a->texture_format, planes);
	a->cpu_conversion = zub_async_cpu_conversion_wanted(frame, a->texture_format);
	// CPU conversion wins over the planes found above: with the count at 0 the GPU path stays off,
	// and a single RGBA texture of the frame's size is made below.
	if (a->cpu_conversion) {
		a->planes = 0;
		a->texture_format = GS_RGBA;
	}
	a->gpu_conversion = kind != ZUB_CONVERT_NONE && a->planes > 0;
	if (a->gpu_conversion) {
		a->texrender = gs_texrender_create(a->texture_format, GS_ZS_NONE);
		for (int i = 0; i < a->planes; i++) {
			// The plane sizes and formats are kept so that the previous-frame textures can be made
			// later, when deinterlacing is switched on without a frame at hand.
			a->plane_widths[i] = planes[i].width;
			a->plane_heights[i] = planes[i].height;
			a->plane_formats[i] = planes[i].format;
			a->textures[i] =
			    gs_texture_create(planes[i].width, planes[i].height, planes[i].format,
					      1, nullptr, GS_DYNAMIC);
		}
	} else {
		a->textures[0] = gs_texture_create(frame->width, frame->height, a->texture_format,
						   1, nullptr, GS_DYNAMIC);
	}

	// With the mode off they are left out; the mode setter makes them once it is turned on.
	if (source->deinterlace_mode != ZUB_DEINTERLACE_MODE_DISABLE)
		deinterlace_create_prev_textures(source);
}

bool zub_async_texture_check(zub_source_t *source, const struct zub_source_frame *frame)
{
	// A false result means there is no texture to upload into. Any change of layout remakes the
	// whole set, even if only the range differs, as the conversion kind depends on it.
	struct zub_source_async *a = &source->async_video;
	/* The context also serialises the graphics thread's check with direct frames set
	 * from a type's thread. */
	const bool graphics = zub && zub->video.graphics;
	if (graphics)
		gs_enter_context(zub->video.graphics);

	// layout_known makes the first frame count as a change even if its values happen to equal the
	// starting ones.
	const bool same = a->layout_known && source->async_width == frame->width &&
			  source->async_height == frame->height && a->format == frame->format &&
			  a->full_range == frame->full_range && a->trc == frame->trc;
	if (!same) {
		source->async_width = frame->width;
		source->async_height = frame->height;
		a->format = frame->format;
		a->full_range = frame->full_range;
		a->trc = frame->trc;
		a->layout_known = true;
		if (graphics)
			create_textures(source, frame);
	}

	// Read before the context is left, as another thread could be remaking the textures
	// afterwards.
	const bool exists = a->textures[0] != nullptr;
	if (graphics)
		gs_leave_context();
	return exists;
}

/* ---------------------------------------------------------------------------------------
 * GPU conversion */

static const char *conversion_technique(enum video_format format, bool full_range, uint8_t trc)
{
	switch (format) {
	case VIDEO_FORMAT_I420:
		return "I420_Reverse";
	case VIDEO_FORMAT_NV12:
		return "NV12_Reverse";
	case VIDEO_FORMAT_YVYU:
		return "YVYU_Reverse";
	case VIDEO_FORMAT_YUY2:
		return "YUY2_Reverse";
	case VIDEO_FORMAT_UYVY:
		return "UYVY_Reverse";
	case VIDEO_FORMAT_I444:
		return "I444_Reverse";
	case VIDEO_FORMAT_I422:
		return "I422_Reverse";
	case VIDEO_FORMAT_I40A:
		return "I40A_Reverse";
	case VIDEO_FORMAT_I42A:
		return "I42A_Reverse";
	case VIDEO_FORMAT_YUVA:
		return "YUVA_Reverse";
	case VIDEO_FORMAT_AYUV:
		return "AYUV_Reverse";
	// Y800 and BGR3 pick their technique by range; the YUV formats around them use one technique
	// for both.
	case VIDEO_FORMAT_Y800:
		return full_range ? "Y800_Full" : "Y800_Limited";
	case VIDEO_FORMAT_BGR3:
		return full_range ? "BGR3_Full" : "BGR3_Limited";
	case VIDEO_FORMAT_I010:
		// Any transfer other than sRGB and HLG is taken as PQ, here and for P010.
		return trc == ZUB_TRC_SRGB  ? "I010_SRGB_Reverse"
		       : trc == ZUB_TRC_HLG ? "I010_HLG_2020_709_Reverse"
					    : "I010_PQ_2020_709_Reverse";
	case VIDEO_FORMAT_P010:
		return trc == ZUB_TRC_SRGB  ? "P010_SRGB_Reverse"
		       : trc == ZUB_TRC_HLG ? "P010_HLG_2020_709_Reverse"
					    : "P010_PQ_2020_709_Reverse";
	case VIDEO_FORMAT_NONE:
	case VIDEO_FORMAT_RGBA:
	case VIDEO_FORMAT_BGRA:
	case VIDEO_FORMAT_BGRX:
		return "RGB_Limited";
	}
	// A format without a technique gives null, and gpu_convert then leaves without drawing.
	return nullptr;
}

static void set_float(gs_effect_t *effect, const char *name, float value)
{
	gs_effect_set_float(gs_effect_get_param_by_name(effect, name), value);
}

static void set_row(gs_effect_t *effect, const char *name, const float *row)
{
	struct vec4 v;
	vec4_set(&v, row[0], row[1], row[2], row[3]);
	gs_effect_set_vec4(gs_effect_get_param_by_name(effect, name), &v);
}

static void set_conversion_params(zub_source_t *source, gs_effect_t *effect,
				  const struct zub_source_frame *frame,
				  gs_texture_t *const textures[MAX_AV_PLANES])
{
	static const char *const images[] = {"image", "image1", "image2", "image3"};
	// Empty slots are skipped, so a two-plane format sets image and image1 only.
	for (int i = 0; i < 4; i++)
		if (textures[i])
			gs_effect_set_texture(gs_effect_get_param_by_name(effect, images[i]),
					      textures[i]);

	const float width = (float)source->async_width;
	const float height = (float)source->async_height;
	set_float(effect, "width", width);
	set_float(effect, "height", height);
	// For a width of 1920 the half is 960, and width_x2_i, one over twice the width, is about
	// 0.00026.
	set_float(effect, "width_d2", width * 0.5f);
	set_float(effect, "height_d2", height * 0.5f);
	set_float(effect, "width_x2_i", 0.5f / width);

	const float peak = zub_get_video_hdr_nominal_peak_level();
	const float white = zub_get_video_sdr_white_level();
	// HLG is relative to the display, so its maximum is the nominal peak; the others use the 10000
	// nits of PQ. With white at 300 nits, PQ gives a ratio of about 33.3.
	const float maximum = frame->trc == ZUB_TRC_HLG ? peak : 10000.0f;
	set_float(effect, "maximum_over_sdr_white_nits", maximum / white);
	// The HLG system gamma less one, as the gamma is applied as a factor of luminance to that
	// power. A peak of 1000 nits gives 0.2, one of 2000 about 0.33.
	set_float(effect, "hlg_exponent", 1.2f + 0.42f * log10f(peak / 1000.0f) - 1.0f);

	// The first twelve floats of the matrix are three rows of four, starting at 0, 4 and 8.
	set_row(effect, "color_vec0", frame->color_matrix);
	set_row(effect, "color_vec1", frame->color_matrix + 4);
	set_row(effect, "color_vec2", frame->color_matrix + 8);

	// One limit per component, three floats each; a full-range frame does not set them.
	if (!frame->full_range) {
		gs_effect_set_val(gs_effect_get_param_by_name(effect, "color_range_min"),
				  frame->color_range_min, sizeof(float) * 3);
		gs_effect_set_val(gs_effect_get_param_by_name(effect, "color_range_max"),
				  frame->color_range_max, sizeof(float) * 3);
	}
}

static void gpu_convert(zub_source_t *source, const struct zub_source_frame *frame,
			gs_texture_t *const textures[MAX_AV_PLANES], gs_texrender_t *texrender)
{
	struct zub_source_async *a = &source->async_video;
	gs_texrender_reset(texrender);
	// A plane without data is not written, so its texture keeps what it held before.
	for (int i = 0; i < a->planes; i++)
		if (textures[i] && frame->data[i])
			gs_texture_set_image(textures[i], frame->data[i], frame->linesize[i],
					     false);

	gs_effect_t *effect = zub_lazy_effect(&zub->video, ZUB_LAZY_CONVERSION);
	const char *name = conversion_technique(frame->format, frame->full_range, frame->trc);
	gs_technique_t *tech = effect && name ? gs_effect_get_technique(effect, name) : nullptr;
	// Begin comes last in the test: once it succeeds, every path below must reach
	// gs_texrender_end.
	if (!tech || !gs_texrender_begin(texrender, source->async_width, source->async_height))
		return;

	const bool ten_bit =
	    frame->format == VIDEO_FORMAT_I010 || frame->format == VIDEO_FORMAT_P010;
	const bool previous_srgb = gs_framebuffer_srgb_enabled();
	// The ten-bit techniques are drawn with sRGB encoding on write; the results of the other
	// formats are stored just as the shader returns them.
	gs_enable_framebuffer_srgb(ten_bit);
	// The target must receive the converted colour and alpha themselves, not a mix with its old
	// content.
	gs_enable_blending(false);

	gs_technique_begin(tech);
	gs_technique_begin_pass(tech, 0);
	set_conversion_params(source, effect, frame, textures);
	gs_draw(GS_TRIS, 0, 3);
	gs_technique_end_pass(tech);
	gs_technique_end(tech);

	// Blending is on afterwards whatever it was before, while the sRGB state goes back to its
	// saved value.
	gs_enable_blending(true);
	gs_enable_framebuffer_srgb(previous_srgb);
	gs_texrender_end(texrender);
}

void zub_async_upload(zub_source_t *source, const struct zub_source_frame *frame,
		      gs_texture_t *textures[MAX_AV_PLANES], gs_texrender_t *texrender)
{
	struct zub_source_async *a = &source->async_video;
	/* Textures sized for another layout would be read past the frame's planes. */
	if (frame->width != source->async_width || frame->height != source->async_height ||
	    frame->format != a->format)
		return;

	// Drawing reads these later, so they describe the frame uploaded last, into whichever texture
	// set.
	a->flip = frame->flip;
	a->linear_alpha = (frame->flags & 0x1) != 0;

	if (a->gpu_conversion) {
		// The plane textures cannot be drawn by themselves, so without a target nothing is
		// uploaded.
		if (texrender)
			gpu_convert(source, frame, textures, texrender);
		return;
	}
	if (a->cpu_conversion) {
		zub_async_cpu_convert(frame, textures[0]);
		return;
	}
	// The kind is worked out again because a frame that needs a conversion but has none set up
	// would show its raw bytes as wrong pixels.
	if (textures[0] && frame->data[0] &&
	    zub_async_convert_kind(frame->format, frame->full_range, frame->trc) ==
		ZUB_CONVERT_NONE)
		gs_texture_set_image(textures[0], frame->data[0], frame->linesize[0], false);
}

/* ---------------------------------------------------------------------------------------
 * Once-per-frame update */

struct zub_source_frame *zub_async_filter_frame(zub_source_t *source,
						struct zub_source_frame *frame)
{
	// Held for the whole walk so that the filter list cannot change under it; filter_video
	// therefore runs with this mutex locked.
	pthread_mutex_lock(&source->filter_mutex);
	// Runs from the last entry to the first: three filters go 2, 1, 0. An empty list ends at once,
	// and a null frame stops the walk.
	for (size_t i = source->filters.num; i-- > 0 && frame;) {
		zub_source_t *filter = source->filters.array[i];
		if (!filter->enabled || !filter->context.data || !filter->info.filter_video)
			continue;
		// A filter may hand back another frame, or null when there is none to pass on, so callers
		// must go on with the returned pointer only.
		frame = filter->info.filter_video(filter->context.data, frame);
	}
	pthread_mutex_unlock(&source->filter_mutex);
	return frame;
}

/* A texture made as BGRX takes a BGRA frame (and the reverse) by being remade. */
static void match_alpha_format(zub_source_t *source, const struct zub_source_frame *frame)
{
	struct zub_source_async *a = &source->async_video;
	gs_texture_t *tex = a->textures[0];
	// With GPU conversion slot 0 holds a plane, not finished pixels, so its format says nothing
	// about alpha.
	if (!tex || a->gpu_conversion)
		return;
	const enum gs_color_format current = gs_texture_get_color_format(tex);
	enum gs_color_format wanted;
	if (current == GS_BGRX && frame->format == VIDEO_FORMAT_BGRA)
		wanted = GS_BGRA;
	else if (current == GS_BGRA && frame->format == VIDEO_FORMAT_BGRX)
		wanted = GS_BGRX;
	else
		return;

	const uint32_t w = gs_texture_get_width(tex), h = gs_texture_get_height(tex);
	gs_texture_destroy(tex);
	a->textures[0] = gs_texture_create(w, h, wanted, 1, nullptr, GS_DYNAMIC);
	a->texture_format = wanted;
	// Must follow the new texture, or zub_async_upload would reject the frame for its format.
	a->format = frame->format;
}

void zub_source_async_render_update(zub_source_t *source)
{
	// Several draws of the source within one video frame thus take only one async frame.
	if (source->async_rendered)
		return;

	struct zub_source_frame *frame = zub_source_get_frame(source);
	if (frame)
		frame = zub_async_filter_frame(source, frame);
	// Set even without a frame, so that later calls do not ask again until the flag is cleared.
	source->async_rendered = true;
	if (!frame)
		return;

	struct zub_source_async *a = &source->async_video;
	match_alpha_format(source, frame);
	if (!(a->decoupled && a->unbuffered)) {
		// The distance from the frame's clock to the video clock: 5000 ms against 4980 ms gives 20
		// ms. The signed cast turns a timestamp ahead of the video time into a negative value.
		source->audio.timing_adjust = (int64_t)(zub_get_video_frame_time() - frame->timestamp);
		source->audio.timing_set = true;
	}
	if (a->update_texture) {
		zub_async_upload(source, frame, a->textures, a->texrender);
		a->update_texture = false;
	}
	// Balances zub_source_get_frame on the path with a frame, whether or not it was uploaded.
	zub_source_release_frame(source, frame);
}
