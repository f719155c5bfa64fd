/* The NV12/P010 decision at device creation: the adapter's answers, and the probe that
 * draws into both planes of an NV12 texture and reads the chroma plane back. */
#include "d3d11-draw-fixture.h"

namespace
{

struct D3D11Nv12Probe : d3d11_env {
	const char *compiler_format() const override { return TAVI_D3D11_COMPILER47_FORMAT; }

	gs_device_t *device = nullptr;
	JournalReader journal; /* from the last creation on */

	void TearDown() override
	{
		// Null when a test made only devices of its own, as FailuresKeepNv12Enabled does.
		if (device) {
			EXPECT_EQ(object_count(device), 0u) << "the probe's objects are destroyed";
			device_destroy(device);
		}
		d3d11_env::TearDown();
	}

	void create(const d3d11_standin_adapter &adapter)
	{
		if (device)
			device_destroy(device);
		// Cleared so that a failed creation does not leave TearDown the destroyed device to
		// destroy again.
		device = nullptr;
		d3d11_standin_reset();
		// Has to come before device_create: the probe draws during creation, and those draws are
		// what the tests count.
		journal.reset();
		d3d11_standin_add_adapter(&adapter);
		ASSERT_EQ(device_create(&device, 0), 0);
	}
};

const char *const bad_line =
    "Bad NV12 texture handling detected!  Disabling NV12 texture support.";

d3d11_standin_adapter adapter()
{
	// The ull suffix makes the shift 64 bits wide: 4 << 30 is 4294967296, which does not fit in 32
	// bits.
	return test_adapter("Probe Adapter", 0x10de, 0x2484, 4ull << 30);
}

} // namespace

TEST_F(D3D11Nv12Probe, PlaneValueDecides)
{
	struct {
		uint8_t plane;
		bool p010;
		// P010 also depends on the NV12 verdict: the last row offers it, yet both are expected
		// off.
		bool nv12_expected, p010_expected;
	} cases[] = {
	    {0xFF, true, true, true},
	    {0xFF, false, true, false},
	    {0x00, true, false, false},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(testing::Message() << "plane " << (int)c.plane << " p010 " << c.p010);
		d3d11_standin_adapter a = adapter();
		a.plane_value = c.plane;
		a.p010 = c.p010;
		LogCapture log;
		create(a);
		EXPECT_EQ(device_nv12_available(device), c.nv12_expected);
		EXPECT_EQ(device_p010_available(device), c.p010_expected);
		EXPECT_EQ(log.count(LOG_WARNING, bad_line), c.nv12_expected ? 0 : 1);
		// Holds for the rejected plane value too, since the verdict follows both passes.
		EXPECT_EQ(journal.count("Draw"), 2u) << "a luma and a chroma pass";
	}
}

TEST_F(D3D11Nv12Probe, TheStateAfterAProbe)
{
	d3d11_standin_adapter a = adapter();
	create(a);
	ASSERT_TRUE(device_nv12_available(device));

	/* Two draws of four vertices: 128 x 128 into the luma plane, 64 x 64 into the
	 * chroma plane, from a triangle strip set on the context alone. */
	std::vector<d3d11_standin_draw> draws;
	for (size_t i = journal.mark; i < d3d11_standin_journal_size(); i++) {
		d3d11_standin_draw d;
		// False for journal entries that are not draws, which filters them out.
		if (d3d11_standin_journal_draw(i, &d))
			draws.push_back(d);
	}
	ASSERT_EQ(draws.size(), 2u);
	EXPECT_EQ(draws[0].viewport.Width, 128.0f);
	EXPECT_EQ(draws[1].viewport.Width, 64.0f);
	EXPECT_NE(draws[0].target, draws[1].target);
	for (const d3d11_standin_draw &d : draws) {
		EXPECT_EQ(d.count, 4u);
		EXPECT_EQ(d.start, 0u);
		EXPECT_EQ(d.topology, D3D11_PRIMITIVE_TOPOLOGY_TRIANGLESTRIP);
		EXPECT_EQ(d.depth, nullptr);
		EXPECT_EQ(d.vertex_buffers, 1u);
	}
	EXPECT_EQ(device->curTopology, D3D11_PRIMITIVE_TOPOLOGY_UNDEFINED)
	    << "the remembered topology is not changed";

	/* Nothing is restored. */
	EXPECT_EQ(device_get_cull_mode(device), GS_NEITHER);
	EXPECT_FALSE(device->zstencilState.depthEnabled);
	EXPECT_FALSE(device->blendState.blendEnabled);
	gs_rect vp;
	device_get_viewport(device, &vp);
	// Left over from the chroma pass, the second of the two draws.
	EXPECT_EQ(vp.cx, 64);
	EXPECT_EQ(vp.cy, 64);
	EXPECT_EQ(device->blendStates.size(), 1u);
	EXPECT_EQ(device->rasterStates.size(), 1u);
	EXPECT_EQ(device->zstencilStates.size(), 1u);
	EXPECT_EQ(device_get_render_target(device), nullptr);
	EXPECT_EQ(device_get_vertex_shader(device), nullptr);
	EXPECT_EQ(device_get_pixel_shader(device), nullptr);
	EXPECT_EQ(device->curVertexBuffer, nullptr);
}

TEST_F(D3D11Nv12Probe, FailuresKeepNv12Enabled)
{
	struct {
		const char *call;
		const char *line;
	} cases[] = {
	    {"CreateTexture2D", "HasBadNV12Output failed: Failed to create 2D texture (80004005)"},
	    {"Map", "HasBadNV12Output failed: Could not map surface"},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.call);
		LogCapture log;
		d3d11_standin_reset();
		d3d11_standin_adapter a = adapter();
		// This value alone would turn NV12 off, so finding it available below shows that the
		// failure decided and not the pixels.
		a.plane_value = 0;
		d3d11_standin_add_adapter(&a);
		// Fails the first such call with E_FAIL, the 80004005 in the first expected line.
		d3d11_standin_fail(c.call, E_FAIL, 1);
		gs_device_t *probed = nullptr;
		ASSERT_EQ(device_create(&probed, 0), 0);
		EXPECT_TRUE(log.has(LOG_WARNING, c.line)) << log.dump();
		EXPECT_FALSE(log.has(LOG_WARNING, bad_line));
		EXPECT_TRUE(device_nv12_available(probed));
		EXPECT_EQ(object_count(probed), 0u);
		device_destroy(probed);
	}
}

TEST_F(D3D11Nv12Probe, AdaptersThatAreNotProbed)
{
	struct {
		const char *what;
		void (*change)(d3d11_standin_adapter &a);
	} cases[] = {
	    {"basic render driver",
	     [](d3d11_standin_adapter &a) {
		     a.vendor_id = 0x1414;
		     a.device_id = 0x8c;
	     }},
	    {"no ID3D11Device1", [](d3d11_standin_adapter &a) { a.device1 = false; }},
	    {"no extended sharing", [](d3d11_standin_adapter &a) { a.extended_sharing = false; }},
	    {"no NV12", [](d3d11_standin_adapter &a) { a.nv12 = false; }},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.what);
		// A fresh copy per row, so one row's change does not carry into the next.
		d3d11_standin_adapter a = adapter();
		c.change(a);
		create(a);
		EXPECT_FALSE(device_nv12_available(device));
		EXPECT_FALSE(device_p010_available(device));
		// Tells a skipped probe from a rejected one, which would leave two draws.
		EXPECT_EQ(journal.count("Draw"), 0u);
	}
}
