/* The per-output lines of the adapter report against a golden file: HDR and SDR monitors
 * with names, refresh rates and SDR white levels from the display configuration, an output
 * outside the active paths, a monitor without information, an unexpected colour space and
 * a failing HDR description. */
#include "d3d11-fixture.h"

#include <fstream>
#include <iterator>
#include <string>

namespace
{

d3d11_standin_output scripted(uintptr_t monitor, RECT desktop, bool attached, const char *name,
			      UINT refresh, bool active, DXGI_COLOR_SPACE_TYPE space, bool output6)
{
	d3d11_standin_output o{};
	o.monitor = (HMONITOR)monitor;
	o.desktop = desktop;
	o.attached = attached;
	o.rotation = 1;
	o.color_space = space;
	o.output6 = output6;
	o.name = name;
	o.refresh = refresh;
	o.in_active_paths = active;
	return o;
}

} // namespace

TEST_F(d3d11_env, OutputLinesOfTheAdapterReport)
{
	d3d11_standin_adapter a = test_adapter("Test Adapter", 0x10de, 0x1c82, 4ull << 30);
	d3d11_standin_add_adapter(&a);

	d3d11_standin_output hdr =
	    scripted(0x7301, RECT{0, 0, 3840, 2160}, true, "Tavi HDR 27", 144, true,
		     DXGI_COLOR_SPACE_RGB_FULL_G2084_NONE_P2020, true);
	hdr.min_luminance = 0.01f;
	hdr.max_luminance = 600.0f;
	hdr.max_full_frame_luminance = 400.0f;
	hdr.technology = DISPLAYCONFIG_OUTPUT_TECHNOLOGY_DISPLAYPORT_EXTERNAL;
	hdr.sdr_white_level = 2500; /* 200 nits */
	d3d11_standin_output panel =
	    scripted(0x7302, RECT{3840, 0, 5760, 1200}, true, "Built-in Panel", 60, true,
		     DXGI_COLOR_SPACE_RGB_FULL_G22_NONE_P709, true);
	panel.technology = DISPLAYCONFIG_OUTPUT_TECHNOLOGY_INTERNAL;
	panel.sdr_white_level = 1000;
	/* Known to the monitor queries, but on no active display path. */
	const d3d11_standin_output inactive =
	    scripted(0x7303, RECT{-1280, 0, 0, 1024}, false, "Inactive", 75, false,
		     DXGI_COLOR_SPACE_RGB_FULL_G22_NONE_P709, false);
	/* A monitor handle no monitor query knows. */
	const d3d11_standin_output unknown =
	    scripted(0, RECT{0, 2160, 800, 2760}, true, "Ghost", 50, true,
		     DXGI_COLOR_SPACE_RGB_FULL_G22_NONE_P709, false);
	const d3d11_standin_output odd =
	    scripted(0x7305, RECT{0, -600, 800, 0}, true, "Odd Space", 30, true,
		     DXGI_COLOR_SPACE_RGB_FULL_G10_NONE_P709, true);
	const d3d11_standin_output failing =
	    scripted(0x7306, RECT{800, -600, 1600, 0}, true, "Failing", 24, true,
		     DXGI_COLOR_SPACE_RGB_FULL_G22_NONE_P709, true);
	for (const d3d11_standin_output *o : std::vector<const d3d11_standin_output *>{
		 &hdr, &panel, &inactive, &unknown, &odd, &failing})
		d3d11_standin_add_output(0, o);
	/* GetDesc1 is called for the outputs offering IDXGIOutput6: the fourth is the last. */
	d3d11_standin_fail("GetDesc1", E_FAIL, 4);

	LogCapture log;
	LogVideoAdapters();
	std::string report;
	for (const LogCapture::Line &line : log.lines())
		if (line.second.rfind("\t  output", 0) == 0 || line.first == LOG_WARNING)
			report += line.second + "\n";

	const std::string golden_path = std::string(TAVI_D3D11_GOLDEN_DIR) + "/adapter-outputs.log";
	std::ifstream golden(golden_path);
	ASSERT_TRUE(golden) << golden_path;
	const std::string expected{std::istreambuf_iterator<char>(golden), {}};
	EXPECT_EQ(report, expected);
}
