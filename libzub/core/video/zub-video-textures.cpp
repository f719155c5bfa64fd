// Textures and staging surfaces of the frame path: the conversion techniques and plane
// render targets of each output format, the encode textures of the shared-texture path,
// the staging ring and the main and output textures.
#include "zub-internal.h"
#include "util/base.h"

#include <string.h>

/* Format and size of one converted plane. */
struct plane_desc {
	enum gs_color_format format;
	uint32_t width, height;
};

/* The planes of the formats converted on the GPU; 0 for other formats.  NV12 is
 * converted into packed planes: RGBA targets a quarter as wide (a reset makes the output
 * width a multiple of four), four bytes of a row in each texel, so that the rasteriser
 * shades a quarter of the pixels.  Their rows hold the same bytes as the planes'. */
static int plane_descs(enum video_format format, uint32_t w, uint32_t h,
		       struct plane_desc planes[ZUB_NUM_CHANNELS])
{
	switch (format) {
	case VIDEO_FORMAT_I420:
		planes[0] = {GS_R8, w, h};
		planes[1] = {GS_R8, w / 2, h / 2};
		planes[2] = {GS_R8, w / 2, h / 2};
		return 3;
	case VIDEO_FORMAT_NV12:
		planes[0] = {GS_RGBA_UNORM, w / 4, h};
		planes[1] = {GS_RGBA_UNORM, w / 4, h / 2};
		return 2;
	case VIDEO_FORMAT_I444:
		planes[0] = {GS_R8, w, h};
		planes[1] = {GS_R8, w, h};
		planes[2] = {GS_R8, w, h};
		return 3;
	case VIDEO_FORMAT_I010:
		planes[0] = {GS_R16, w, h};
		planes[1] = {GS_R16, w / 2, h / 2};
		planes[2] = {GS_R16, w / 2, h / 2};
		return 3;
	case VIDEO_FORMAT_P010:
		planes[0] = {GS_R16, w, h};
		planes[1] = {GS_RG16, w / 2, h / 2};
		return 2;
	default:
		return 0;
	}
}

static void set_techniques(struct zub_core_video *video, const char *y, const char *u,
			   const char *v)
{
	video->conversion_techs[0] = y;
	video->conversion_techs[1] = u;
	video->conversion_techs[2] = v;
	video->conversion_needed = true;
}

/* The technique names of 10-bit formats by transfer: PQ, HLG or sRGB. */
static const char *by_transfer(enum video_colorspace cs, const char *pq, const char *hlg,
			       const char *srgb)
{
	if (cs == VIDEO_CS_2100_PQ)
		return pq;
	if (cs == VIDEO_CS_2100_HLG)
		return hlg;
	return srgb;
}

static void pick_techniques(struct zub_core_video *video, const struct zub_video_info *ovi)
{
	float width_i = 1.0f / (float)ovi->output_width;
	float height_i = 1.0f / (float)ovi->output_height;
	enum video_colorspace cs = ovi->colorspace;

	switch (ovi->output_format) {
	case VIDEO_FORMAT_I420:
		set_techniques(video, "Planar_Y", "Planar_U_Left", "Planar_V_Left");
		video->conversion_width_i = width_i;
		video->conversion_height_i = height_i;
		break;
	case VIDEO_FORMAT_NV12:
		set_techniques(video, "NV12_Y_Packed", "NV12_UV_Packed", nullptr);
		video->conversion_width_i = width_i;
		video->conversion_height_i = height_i;
		break;
	case VIDEO_FORMAT_I444:
		set_techniques(video, "Planar_Y", "Planar_U", "Planar_V");
		break;
	case VIDEO_FORMAT_I010:
		set_techniques(video, by_transfer(cs, "I010_PQ_Y", "I010_HLG_Y", "I010_SRGB_Y"),
			       by_transfer(cs, "I010_PQ_U", "I010_HLG_U", "I010_SRGB_U"),
			       by_transfer(cs, "I010_PQ_V", "I010_HLG_V", "I010_SRGB_V"));
		video->conversion_width_i = width_i;
		video->conversion_height_i = height_i;
		break;
	case VIDEO_FORMAT_P010:
		set_techniques(video, by_transfer(cs, "P010_PQ_Y", "P010_HLG_Y", "P010_SRGB_Y"),
			       by_transfer(cs, "P010_PQ_UV", "P010_HLG_UV", "P010_SRGB_UV"),
			       nullptr);
		video->conversion_width_i = width_i;
		video->conversion_height_i = height_i;
		break;
	default:
		break;
	}
}

static void destroy_conversion_textures(struct zub_core_video *video)
{
	for (int c = 0; c < ZUB_NUM_CHANNELS; c++) {
		gs_texture_destroy(video->convert_textures[c]);
		video->convert_textures[c] = nullptr;
		gs_texture_destroy(video->convert_textures_encode[c]);
		video->convert_textures_encode[c] = nullptr;
	}
}

static bool create_encode_textures(struct zub_core_video *video, const struct zub_video_info *ovi)
{
	uint32_t flags = GS_RENDER_TARGET | GS_SHARED_KM_TEX;
	if (video->using_nv12_tex)
		return gs_texture_create_nv12(&video->convert_textures_encode[0],
					      &video->convert_textures_encode[1], ovi->output_width,
					      ovi->output_height, flags);
	if (video->using_p010_tex)
		return gs_texture_create_p010(&video->convert_textures_encode[0],
					      &video->convert_textures_encode[1], ovi->output_width,
					      ovi->output_height, flags);
	return true;
}

bool zub_set_conversion_techniques(struct zub_core_video *video, const struct zub_video_info *ovi)
{
	video->conversion_needed = false;
	memset(video->conversion_techs, 0, sizeof(video->conversion_techs));
	video->conversion_width_i = 0.0f;
	video->conversion_height_i = 0.0f;

	pick_techniques(video, ovi);
	/* The shared textures of GPU encoders hold plain planes, not packed ones. */
	memcpy(video->conversion_techs_encode, video->conversion_techs,
	       sizeof(video->conversion_techs_encode));
	if (ovi->output_format == VIDEO_FORMAT_NV12) {
		video->conversion_techs_encode[0] = "NV12_Y";
		video->conversion_techs_encode[1] = "NV12_UV";
	}

	video->using_nv12_tex = ovi->output_format == VIDEO_FORMAT_NV12 && gs_nv12_available();
	video->using_p010_tex = ovi->output_format == VIDEO_FORMAT_P010 && gs_p010_available();

	if (!video->conversion_needed) {
		blog(LOG_INFO, "GPU conversion not available for format: %u",
		     (unsigned int)ovi->output_format);
		video->gpu_conversion = false;
		video->using_nv12_tex = false;
		video->using_p010_tex = false;
		blog(LOG_INFO, "NV12 texture support not available");
		return true;
	}

	blog(LOG_INFO, video->using_nv12_tex ? "NV12 texture support enabled"
					     : "NV12 texture support not available");
	blog(LOG_INFO, video->using_p010_tex ? "P010 texture support enabled"
					     : "P010 texture support not available");

	destroy_conversion_textures(video);
	if (!create_encode_textures(video, ovi)) {
		destroy_conversion_textures(video);
		return false;
	}

	/* Raw frames converted on the CPU leave as RGBA rows: no plane targets. */
	if (video->cpu_conversion)
		return true;

	struct plane_desc planes[ZUB_NUM_CHANNELS];
	int count = plane_descs(ovi->output_format, ovi->output_width, ovi->output_height, planes);
	for (int c = 0; c < count; c++) {
		video->convert_textures[c] =
		    gs_texture_create(planes[c].width, planes[c].height, planes[c].format, 1,
				      nullptr, GS_RENDER_TARGET);
		if (!video->convert_textures[c]) {
			destroy_conversion_textures(video);
			return false;
		}
	}
	return true;
}

/* The plane staging surfaces of one slot; true when every needed one was made. */
static bool init_plane_surfaces(struct zub_core_video *video, const struct zub_video_info *ovi,
				int slot)
{
	struct plane_desc planes[ZUB_NUM_CHANNELS];
	int count = plane_descs(ovi->output_format, ovi->output_width, ovi->output_height, planes);
	for (int c = 0; c < count; c++) {
		video->copy_surfaces[slot][c] =
		    gs_stagesurface_create(planes[c].width, planes[c].height, planes[c].format);
		if (!video->copy_surfaces[slot][c])
			return false;
	}
	return true;
}

static bool init_slot(struct zub_core_video *video, const struct zub_video_info *ovi, int slot)
{
	uint32_t w = ovi->output_width, h = ovi->output_height;

	if (video->using_nv12_tex) {
		video->copy_surfaces_encode[slot] = gs_stagesurface_create_nv12(w, h);
		if (!video->copy_surfaces_encode[slot])
			return false;
	} else if (video->using_p010_tex) {
		video->copy_surfaces_encode[slot] = gs_stagesurface_create_p010(w, h);
		if (!video->copy_surfaces_encode[slot])
			return false;
	}

	if (video->gpu_conversion && !video->cpu_conversion)
		return init_plane_surfaces(video, ovi, slot);

	video->copy_surfaces[slot][0] = gs_stagesurface_create(w, h, GS_RGBA);
	return video->copy_surfaces[slot][0] != nullptr;
}

static void destroy_textures(struct zub_core_video *video)
{
	for (int i = 0; i < ZUB_NUM_TEXTURES; i++) {
		for (int c = 0; c < ZUB_NUM_CHANNELS; c++) {
			gs_stagesurface_destroy(video->copy_surfaces[i][c]);
			video->copy_surfaces[i][c] = nullptr;
		}
		gs_stagesurface_destroy(video->copy_surfaces_encode[i]);
		video->copy_surfaces_encode[i] = nullptr;
	}
	gs_texture_destroy(video->render_texture);
	video->render_texture = nullptr;
	gs_texture_destroy(video->output_texture);
	video->output_texture = nullptr;
}

bool zub_init_textures(struct zub_core_video *video, const struct zub_video_info *ovi)
{
	bool success = true;
	for (int slot = 0; slot < ZUB_NUM_TEXTURES && success; slot++)
		success = init_slot(video, ovi, slot);

	bool ten_bit =
	    ovi->output_format == VIDEO_FORMAT_I010 || ovi->output_format == VIDEO_FORMAT_P010;
	enum gs_color_format format = ten_bit ? GS_RGBA16F : GS_RGBA;

	if (success) {
		video->render_texture = gs_texture_create(ovi->base_width, ovi->base_height, format,
							  1, nullptr, GS_RENDER_TARGET);
		/* A YUV output of the base size is converted straight from the main texture
		 * (see render_output_texture): a second full picture would never be drawn. */
		const bool output_drawn = ovi->output_width != ovi->base_width ||
					  ovi->output_height != ovi->base_height ||
					  ovi->output_format == VIDEO_FORMAT_RGBA;
		if (output_drawn)
			video->output_texture =
			    gs_texture_create(ovi->output_width, ovi->output_height, format, 1,
					      nullptr, GS_RENDER_TARGET);
		success = video->render_texture && (!output_drawn || video->output_texture);
	}

	if (!success) {
		destroy_textures(video);
		return false;
	}

	if (ovi->colorspace == VIDEO_CS_2100_PQ || ovi->colorspace == VIDEO_CS_2100_HLG)
		video->render_space = GS_CS_709_EXTENDED;
	else if (ten_bit)
		video->render_space = GS_CS_SRGB_16F;
	else
		video->render_space = GS_CS_SRGB;
	return true;
}
