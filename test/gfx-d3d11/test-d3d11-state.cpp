/* Render settings of the device: the setters' change detection and dirty flags, the
 * projection formulas and the projection stack. */
#include "d3d11-fixture.h"

namespace
{

// Checks that the device's state setters raise a dirty flag when a value really changes, and that
// projections are computed and stacked correctly. A setter compares the new value with the stored
// one and marks the state group it belongs to: blend, raster, depth-stencil or framebuffer. This
// struct gathers the four flags so that a test can compare them in one go. The setter cases share
// one device and run in order, so each starts from the state the earlier ones left.
struct flags {
	bool blend, raster, zstencil, framebuffer;
	bool operator==(const flags &o) const
	{
		return blend == o.blend && raster == o.raster && zstencil == o.zstencil &&
		       framebuffer == o.framebuffer;
	}
};

// Clears the marks alone; the stored settings stay, so the next setter is still compared with
// them.
void clear_flags(gs_device_t *device)
{
	device->blendStateChanged = device->rasterStateChanged = device->zstencilStateChanged =
	    device->curFramebufferInvalidate = false;
}

flags flags_of(gs_device_t *device)
{
	return {device->blendStateChanged, device->rasterStateChanged, device->zstencilStateChanged,
		device->curFramebufferInvalidate};
}

} // namespace

TEST_F(d3d11_device_test, SettersMarkOnlyRealChanges)
{
	EXPECT_TRUE(device->blendStateChanged && device->rasterStateChanged &&
		    device->zstencilStateChanged)
	    << "a new device applies every state at its first draw";

	struct {
		const char *what;
		void (*set)(gs_device_t *);
		// Members left out of the braces are false: {} expects no mark, {true} blend alone and
		// {false, false, true} depth-stencil alone.
		flags marked;
	} cases[] = {
	    {"blending already on", [](gs_device_t *d) { device_enable_blending(d, true); }, {}},
	    {"blending off", [](gs_device_t *d) { device_enable_blending(d, false); }, {true}},
	    {"default factors",
	     [](gs_device_t *d) {
		     device_blend_function_separate(d, GS_BLEND_SRCALPHA, GS_BLEND_INVSRCALPHA,
						    GS_BLEND_ONE, GS_BLEND_INVSRCALPHA);
	     },
	     {}},
	    {"alpha factors differ",
	     [](gs_device_t *d) {
		     // This sets the same pair for colour and alpha. The source alpha factor was
		     // GS_BLEND_ONE, so it changes although the colour factors do not.
		     device_blend_function(d, GS_BLEND_SRCALPHA, GS_BLEND_INVSRCALPHA);
	     },
	     {true}},
	    {"same op", [](gs_device_t *d) { device_blend_op(d, GS_BLEND_OP_ADD); }, {}},
	    {"other op", [](gs_device_t *d) { device_blend_op(d, GS_BLEND_OP_MAX); }, {true}},
	    {"colour writes", [](gs_device_t *d) { device_enable_color(d, 1, 1, 1, 0); }, {true}},
	    {"cull back", [](gs_device_t *d) { device_set_cull_mode(d, GS_BACK); }, {}},
	    {"cull none",
	     [](gs_device_t *d) { device_set_cull_mode(d, GS_NEITHER); },
	     {false, true}},
	    {"depth test on", [](gs_device_t *d) { device_enable_depth_test(d, true); }, {}},
	    {"depth less", [](gs_device_t *d) { device_depth_function(d, GS_LESS); }, {}},
	    {"depth always",
	     [](gs_device_t *d) { device_depth_function(d, GS_ALWAYS); },
	     {false, false, true}},
	    {"stencil on",
	     [](gs_device_t *d) { device_enable_stencil_test(d, true); },
	     {false, false, true}},
	    {"stencil write on", [](gs_device_t *d) { device_enable_stencil_write(d, true); }, {}},
	    {"stencil test always",
	     [](gs_device_t *d) { device_stencil_function(d, GS_STENCIL_BOTH, GS_ALWAYS); },
	     {}},
	    {"back stencil test",
	     [](gs_device_t *d) { device_stencil_function(d, GS_STENCIL_BACK, GS_EQUAL); },
	     {false, false, true}},
	    {"stencil keep",
	     [](gs_device_t *d) {
		     device_stencil_op(d, GS_STENCIL_FRONT, GS_KEEP, GS_KEEP, GS_KEEP);
	     },
	     {}},
	    {"front stencil replace",
	     [](gs_device_t *d) {
		     // The third operation is the one for a passed depth test, read back as zpass below.
		     device_stencil_op(d, GS_STENCIL_FRONT, GS_KEEP, GS_KEEP, GS_REPLACE);
	     },
	     {false, false, true}},
	    {"sRGB off", [](gs_device_t *d) { device_enable_framebuffer_srgb(d, false); }, {}},
	    {"sRGB on",
	     [](gs_device_t *d) { device_enable_framebuffer_srgb(d, true); },
	     {false, false, false, true}},
	};
	for (const auto &c : cases) {
		// Setters raise flags but do not lower them, so without this a mark from one case would
		// show up in the next.
		clear_flags(device);
		c.set(device);
		EXPECT_TRUE(flags_of(device) == c.marked) << c.what;
	}
	EXPECT_EQ(device_get_cull_mode(device), GS_NEITHER);
	EXPECT_TRUE(device_framebuffer_srgb_enabled(device));
	// The final values show that a call for one side leaves the other alone: GS_STENCIL_BACK
	// changed the back test to GS_EQUAL while the front kept GS_ALWAYS.
	EXPECT_EQ(device->zstencilState.stencilFront.test, GS_ALWAYS);
	EXPECT_EQ(device->zstencilState.stencilBack.test, GS_EQUAL);
	EXPECT_EQ(device->zstencilState.stencilFront.zpass, GS_REPLACE);
	EXPECT_EQ(device->zstencilState.stencilBack.zpass, GS_KEEP);
}

TEST_F(d3d11_device_test, ProjectionsAndTheirStack)
{
	struct {
		const char *what;
		void (*make)(gs_device_t *, float, float, float, float, float, float);
		// With the arguments below, ortho gives x.x = 2/200 = 0.01, y.y = 2/(0-100) = -0.02, z.z =
		// 1/(3-1) = 0.5 and t.z = 1/(1-3) = -0.5. For frustum z.z is 3/(3-1) = 1.5 and t.z is
		// 1*3/(1-3) = -1.5; the 1 in z.w carries depth into w.
		float expected[16]; /* rows x, y, z, t */
	} cases[] = {
	    {"ortho",
	     device_ortho,
	     {0.01f, 0, 0, 0, 0, -0.02f, 0, 0, 0, 0, 0.5f, 0, -1, 1, -0.5f, 1}},
	    {"frustum",
	     device_frustum,
	     {0.01f, 0, 0, 0, 0, -0.02f, 0, 0, -1, 1, 1.5f, 1, 0, 0, -1.5f, 0}},
	};
	for (const auto &c : cases) {
		/* left 0, right 200, top 0, bottom 100, near 1, far 3 */
		c.make(device, 0, 200, 0, 100, 1, 3);
		// Reads the four rows as 16 floats in a row, which relies on x, y, z and t lying next to
		// each other in matrix4.
		const float *m = &device->curProjMatrix.x.x;
		for (int i = 0; i < 16; i++)
			EXPECT_FLOAT_EQ(m[i], c.expected[i]) << c.what << " element " << i;
	}

	// The last case of the loop left the frustum matrix in place, so it is what the push saves.
	matrix4 frustum = device->curProjMatrix;
	device_projection_push(device);
	device_ortho(device, 0, 2, 0, 2, 0, 1);
	device_projection_pop(device);
	EXPECT_EQ(memcmp(&device->curProjMatrix, &frustum, sizeof(frustum)), 0);
	// The single pushed entry is gone, so the pop after this finds an empty stack.
	device_ortho(device, 0, 2, 0, 2, 0, 1);
	matrix4 ortho = device->curProjMatrix;
	device_projection_pop(device);
	EXPECT_EQ(memcmp(&device->curProjMatrix, &ortho, sizeof(ortho)), 0)
	    << "an empty stack keeps the projection";
}
