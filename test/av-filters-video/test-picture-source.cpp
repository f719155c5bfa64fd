/* The filter tests' picture source: a texture drawn as stored. */
#include "test-picture-source.h"

#include "graphics/effect.h"
#include "graphics/graphics.h"
#include "util/bmem.h"

namespace
{

/* A texture of the given size, or only a size. */
struct test_picture {
	// Fixed at creation from the settings. test_picture_set leaves them alone, so the source keeps
	// reporting this size whatever the size of the texture handed in.
	uint32_t cx, cy;
	gs_texture_t *texture;
};

const char *test_name(void *)
{
	return "test picture";
}

void *test_picture_create(zub_data_t *settings, zub_source_t *)
{
	// Zeroed memory leaves texture null until test_picture_set is called, which the check in
	// test_picture_render relies on.
	auto *p = static_cast<test_picture *>(bzalloc(sizeof(test_picture)));
	p->cx = (uint32_t)zub_data_get_int(settings, "cx");
	p->cy = (uint32_t)zub_data_get_int(settings, "cy");
	return p;
}

void test_picture_destroy(void *data)
{
	auto *p = static_cast<test_picture *>(data);
	// Textures may only be destroyed inside the graphics context, which this callback enters for
	// itself.
	zub_enter_graphics();
	gs_texture_destroy(p->texture);
	zub_leave_graphics();
	bfree(p);
}

uint32_t test_picture_width(void *data)
{
	return static_cast<test_picture *>(data)->cx;
}

uint32_t test_picture_height(void *data)
{
	return static_cast<test_picture *>(data)->cy;
}

void test_picture_render(void *data, gs_effect_t *effect)
{
	auto *p = static_cast<test_picture *>(data);
	// A source with only a size draws nothing but still reports its width and height.
	if (!p->texture)
		return;
	/* Read with sRGB decoding and written back through the framebuffer's encoding, so the
	 * stored bytes reach the target unchanged. */
	const bool previous = gs_framebuffer_srgb_enabled();
	gs_enable_framebuffer_srgb(true);
	gs_effect_set_texture_srgb(gs_effect_get_param_by_name(effect, "image"), p->texture);
	gs_draw_sprite(p->texture, 0, p->cx, p->cy);
	// Puts back the state found on entry, so drawing that follows is not affected.
	gs_enable_framebuffer_srgb(previous);
}

struct zub_source_info make_picture_info()
{
	// Zeroed first, so every callback not set below is null.
	struct zub_source_info info = {};
	info.id = "vf_test_picture";
	info.type = ZUB_SOURCE_TYPE_INPUT;
	info.output_flags = ZUB_SOURCE_VIDEO | ZUB_SOURCE_SRGB;
	info.get_name = test_name;
	info.create = test_picture_create;
	info.destroy = test_picture_destroy;
	info.get_width = test_picture_width;
	info.get_height = test_picture_height;
	info.video_render = test_picture_render;
	return info;
}

} // namespace

void register_test_picture_source()
{
	// Static, so the record is built once and the pointer handed over stays valid for the rest of
	// the run.
	static const struct zub_source_info info = make_picture_info();
	zub_register_source(&info);
}

// The source must be of this type, as its data is cast unchecked, and rgba must hold cx * cy * 4
// bytes. The old texture is destroyed and the new one stored within one graphics section.
void test_picture_set(zub_source_t *source, uint32_t cx, uint32_t cy, const uint8_t *rgba)
{
	auto *p = static_cast<test_picture *>(zub_obj_get_data(source));
	const uint8_t *planes[] = {rgba};
	zub_enter_graphics();
	gs_texture_destroy(p->texture);
	p->texture = gs_texture_create(cx, cy, GS_RGBA, 1, planes, 0);
	zub_leave_graphics();
}
