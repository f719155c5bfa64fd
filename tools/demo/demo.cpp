// Demonstration of what the studio core does so far, on its built-in defaults: settings in
// INI and JSON form, a signal, and one frame rendered on the GPU through an effect, timed
// by the profiler and written to a picture file.
//
// Usage: tavi-demo [output.bmp]   (default: tavi-demo-frame.bmp in the current folder)
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "callback/calldata.h"
#include "callback/signal.h"
#include "graphics/effect.h"
#include "graphics/graphics.h"
#include "graphics/vec4.h"
#include "util/base.h"
#include "util/bmem.h"
#include "util/config-file.h"
#include "util/platform.h"
#include "util/profiler.h"
#include "zub-data.h"

namespace {

// main() runs the stages in order: it parses these defaults, builds a JSON object from them, emits
// a signal, then renders and saves a frame. render_frame() returns tightly packed BGRA rows, the
// layout write_bmp() expects. The "demo" profiler scope encloses the whole sequence, with
// "render_frame" nested inside it. What each stage creates is released before the final allocation
// count, because the exit code is 0 only if the picture was written and that count is zero.
const char *kDefaults = "[Video]\nBaseCX=640\nBaseCY=360\nRenderer=OpenGL\n"
			"[Scene]\nName=Main\nTint=0xFFFFD080\n";

// render_frame() looks up "image", "tint" and "Draw" by these names, so renaming one here means
// changing it there too. The default tint of all ones leaves the sampled colour unchanged.
const char *kEffect = R"(uniform float4x4 ViewProj;
uniform texture2d image;
uniform float4 tint = {1.0, 1.0, 1.0, 1.0};

sampler_state linear_sampler {
	Filter   = Linear;
	AddressU = Clamp;
	AddressV = Clamp;
};

struct VertInOut {
	float4 pos : POSITION;
	float2 uv  : TEXCOORD0;
};

VertInOut VSDefault(VertInOut vert_in)
{
	VertInOut vert_out;
	vert_out.pos = mul(float4(vert_in.pos.xyz, 1.0), ViewProj);
	vert_out.uv  = vert_in.uv;
	return vert_out;
}

float4 PSDraw(VertInOut vert_in) : TARGET
{
	return image.Sample(linear_sampler, vert_in.uv) * tint;
}

technique Draw
{
	pass
	{
		vertex_shader = VSDefault(vert_in);
		pixel_shader  = PSDraw(vert_in);
	}
}
)";

void on_scene_renamed(void *param, calldata_t *data)
{
	blog(LOG_INFO, "signal: scene renamed to '%s'", calldata_string(data, "name"));
	UNUSED_PARAMETER(param);
}

// Writes 32-bit BGRA rows (top row first) as a bottom-up 24-bit BMP.
bool write_bmp(const char *path, const std::vector<uint8_t> &bgra, uint32_t w, uint32_t h)
{
	FILE *f = os_fopen(path, "wb");
	if (!f)
		return false;
	// BMP rows are padded to a multiple of 4 bytes. A width of 5 needs 15 bytes and gets 16; a
	// width of 640 needs 1920 and gets no padding.
	uint32_t row = (w * 3 + 3) & ~3u;
	// The pixels follow a 14-byte file header and a 40-byte info header. At 640x360 the file is 54
	// + 691200 = 691254 bytes.
	uint32_t size = 54 + row * h;
	uint8_t header[54] = {'B', 'M'};
	// Stores the value lowest byte first, as BMP requires, whatever the byte order of the host.
	auto put32 = [&](int at, uint32_t v) {
		for (int i = 0; i < 4; i++)
			header[at + i] = (uint8_t)(v >> (8 * i));
	};
	put32(2, size);
	put32(10, 54);
	put32(14, 40);
	put32(18, w);
	// A positive height tells readers that the bottom row comes first, which is why the loop below
	// walks y downwards.
	put32(22, h);
	header[26] = 1;
	header[28] = 24;
	put32(34, row * h);
	bool ok = fwrite(header, 1, sizeof(header), f) == sizeof(header);
	// The pixel loop fills only the first w * 3 bytes, so the padding at the end stays zero in
	// each row.
	std::vector<uint8_t> line(row, 0);
	// The test comes before the decrement, so the unsigned y runs from h - 1 to 0 and the loop
	// ends cleanly, also when h is 0.
	for (uint32_t y = h; ok && y-- > 0;) {
		for (uint32_t x = 0; x < w; x++)
			for (int c = 0; c < 3; c++)
				line[x * 3 + c] = bgra[(y * w + x) * 4 + c];
		ok = fwrite(line.data(), 1, row, f) == row;
	}
	// fclose() stands first so that the file is closed even when an earlier write failed.
	return fclose(f) == 0 && ok;
}

// Renders the scene into a texture and reads it back as BGRA.
bool render_frame(uint32_t cx, uint32_t cy, uint32_t tint_argb, std::vector<uint8_t> &pixels)
{
	graphics_t *graphics = nullptr;
	int result = gs_create(&graphics, "gfx-opengl.dll", 0);
	if (result != 0) {
		blog(LOG_ERROR, "graphics: could not start the OpenGL backend (%d)", result);
		return false;
	}
	// The graphics calls below work on the current context, so it is entered before any resource
	// is created and left only after they are destroyed.
	gs_enter_context(graphics);
	blog(LOG_INFO, "graphics: %s device ready", gs_get_device_name());

	bool ok = false;
	char *errors = nullptr;
	gs_effect_t *effect = gs_effect_create(kEffect, "demo.effect", &errors);
	// A 2x2 picture stretched over the frame: the linear sampler makes a smooth gradient.
	const uint32_t corners[4] = {0xFF2040E0, 0xFFE04020, 0xFF20C060, 0xFFF0F0F0};
	const uint8_t *planes[1] = {reinterpret_cast<const uint8_t *>(corners)};
	gs_texture_t *picture = gs_texture_create(2, 2, GS_BGRA, 1, planes, 0);
	gs_texture_t *target = gs_texture_create(cx, cy, GS_BGRA, 1, nullptr, GS_RENDER_TARGET);
	gs_stagesurf_t *stage = gs_stagesurface_create(cx, cy, GS_BGRA);

	if (!effect || !picture || !target || !stage) {
		blog(LOG_ERROR, "graphics: could not create the frame's resources%s%s",
		     errors ? ": " : "", errors ? errors : "");
	} else {
		profile_start("render_frame");
		gs_set_render_target(target, nullptr);
		gs_set_viewport(0, 0, (int)cx, (int)cy);
		// One unit equals one pixel, so a sprite drawn at cx by cy covers the whole target.
		gs_ortho(0.0f, (float)cx, 0.0f, (float)cy, -100.0f, 100.0f);
		gs_set_cull_mode(GS_NEITHER);
		struct vec4 clear_color;
		vec4_set(&clear_color, 0.05f, 0.05f, 0.1f, 1.0f);
		gs_clear(GS_CLEAR_COLOR, &clear_color, 1.0f, 0);

		gs_effect_set_color(gs_effect_get_param_by_name(effect, "tint"), tint_argb);
		gs_effect_set_texture(gs_effect_get_param_by_name(effect, "image"), picture);
		// The loop body runs once for each pass of the technique, and "Draw" has one. The
		// parameters are set beforehand so that the pass uses them.
		while (gs_effect_loop(effect, "Draw"))
			gs_draw_sprite(picture, 0, cx, cy);

		// The CPU cannot read the render target directly, so the frame is copied to a staging
		// surface, which can be mapped.
		gs_stage_texture(stage, target);
		uint8_t *data = nullptr;
		uint32_t linesize = 0;
		if (gs_stagesurface_map(stage, &data, &linesize)) {
			pixels.resize((size_t)cx * cy * 4);
			// Mapped rows may be longer than cx * 4 bytes, so rows are copied one at a time,
			// stepping by linesize in the source and by cx * 4 in pixels.
			for (uint32_t y = 0; y < cy; y++)
				memcpy(&pixels[(size_t)y * cx * 4], data + (size_t)y * linesize, cx * 4);
			gs_stagesurface_unmap(stage);
			ok = true;
		}
		profile_end("render_frame");
	}

	// Success and failure both come through here, and the device goes last because the resources
	// belong to it.
	bfree(errors);
	gs_stagesurface_destroy(stage);
	gs_texture_destroy(target);
	gs_texture_destroy(picture);
	gs_effect_destroy(effect);
	gs_leave_context();
	gs_destroy(graphics);
	return ok;
}

} // namespace

int main(int argc, char **argv)
{
	const char *output = argc > 1 ? argv[1] : "tavi-demo-frame.bmp";
	blog(LOG_INFO, "Tavicast core demonstration");
	blog(LOG_INFO, "system: %d logical cores, %llu MB free memory", os_get_logical_cores(),
	     (unsigned long long)(os_get_sys_free_size() >> 20));
	profiler_start();
	profile_register_root("demo", 0);
	profile_start("demo");

	// Settings: INI defaults, then a JSON settings object built from them.
	config_t *config = nullptr;
	config_open_string(&config, kDefaults);
	uint32_t cx = (uint32_t)config_get_int(config, "Video", "BaseCX");
	uint32_t cy = (uint32_t)config_get_int(config, "Video", "BaseCY");
	// Base 16 accepts the 0x prefix. The value is parsed as unsigned because 0xFFFFD080 is above
	// the signed 32-bit maximum.
	uint32_t tint = (uint32_t)strtoul(config_get_string(config, "Scene", "Tint"), nullptr, 16);

	zub_data_t *scene = zub_data_create();
	zub_data_set_string(scene, "name", config_get_string(config, "Scene", "Name"));
	zub_data_t *video = zub_data_create();
	zub_data_set_int(video, "base_width", cx);
	zub_data_set_int(video, "base_height", cy);
	zub_data_set_obj(scene, "video", video);
	blog(LOG_INFO, "settings: %s", zub_data_get_json(scene));
	// Attaching video to scene does not end this function's own hold on it, so both objects are
	// released.
	zub_data_release(video);
	zub_data_release(scene);

	// Signals: declared by a string, connected, emitted with call data.
	signal_handler_t *signals = signal_handler_create();
	signal_handler_add(signals, "void rename(string name)");
	signal_handler_connect(signals, "rename", on_scene_renamed, nullptr);
	calldata_t cd;
	calldata_init(&cd);
	calldata_set_string(&cd, "name", "Live");
	// The callback reads "name" out of cd, so cd is freed only after the signal has been emitted.
	signal_handler_signal(signals, "rename", &cd);
	calldata_free(&cd);
	signal_handler_destroy(signals);

	// Graphics: one frame through an effect on the OpenGL backend.
	std::vector<uint8_t> pixels;
	bool rendered = render_frame(cx, cy, tint, pixels);
	// Nothing is written unless rendering worked, and a failed write clears rendered, so the exit
	// code covers both steps.
	if (rendered && write_bmp(output, pixels, cx, cy))
		blog(LOG_INFO, "graphics: %ux%u frame written to %s", cx, cy, output);
	else
		rendered = false;

	config_close(config);
	profile_end("demo");
	// Taken after "demo" has ended, so the report includes the finished root scope.
	profiler_snapshot_t *snap = profile_snapshot_create();
	profiler_print(snap);
	profile_snapshot_free(snap);
	profiler_stop();
	profiler_free();

	blog(LOG_INFO, "Number of memory leaks: %ld", bnum_allocs());
	return rendered && bnum_allocs() == 0 ? 0 : 1;
}
