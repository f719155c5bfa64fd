/* The stand-in scripted from the environment, as a program run without the test API sees
 * it: adapters from TAVI_D3D11_SCRIPT and a failure rule from TAVI_D3D11_FAIL, read when
 * the first factory is made.  Its own program, so that no test API call comes first. */
#include <gtest/gtest.h>

#include <cstdlib>

#include "d3d11-subsystem.h"
#include "log-capture.h"

TEST(D3D11StandinEnvironment, ScriptAndFailureRuleFromTheEnvironment)
{
	setenv("TAVI_D3D11_SCRIPT",
	       R"({"adapters": [{"description": "Env GPU", "vendor_id": 4318, "device_id": 1,
	           "feature_level": "10_1", "driver_version": "1.2.3.4", "nv12": false},
	          {"description": "Second", "dxgi_device1": false}]})",
	       1);
	/* Without NV12 the device makes no probe texture: the test's own come first. */
	setenv("TAVI_D3D11_FAIL", "CreateTexture2D=0x887A0005@2,bad,Map=oops", 1);
	d3d11_compiler_name_format = TAVI_D3D11_COMPILER_FORMAT;

	LogCapture log;
	gs_device_t *device = nullptr;
	ASSERT_EQ(device_create(&device, 0), 0) << log.dump();
	EXPECT_TRUE(log.has(LOG_INFO, "d3d11 stand-in: scripted adapters, in-memory resources; "
				      "draws are recorded, not rasterised"));
	EXPECT_TRUE(log.has(LOG_INFO, "\tAdapter 1: Second"));
	EXPECT_TRUE(log.has(LOG_INFO, "\t  Driver Version: 1.2.3.4"));
	EXPECT_TRUE(log.has(LOG_INFO, "\t  PCI ID:         10de:1"));
	EXPECT_TRUE(log.has(LOG_INFO, "D3D11 loaded successfully, feature level used: a100"));
	EXPECT_EQ(gs_get_adapter_count(), 2u);

	gs_texture_t *first = device_texture_create(device, 8, 8, GS_BGRA, 1, nullptr, 0);
	EXPECT_NE(first, nullptr);
	log.clear();
	EXPECT_EQ(device_texture_create(device, 8, 8, GS_BGRA, 1, nullptr, 0), nullptr);
	const std::vector<LogCapture::Line> expected = {
	    {LOG_ERROR, "device_texture_create (D3D11): Failed to create 2D texture (887A0005)"},
	    {LOG_ERROR, "  Device Removed Reason: 887A0005"}};
	EXPECT_EQ(log.lines(), expected);
	gs_texture_t *third = device_texture_create(device, 8, 8, GS_BGRA, 1, nullptr, 0);
	EXPECT_NE(third, nullptr);
	gs_texture_destroy(third);
	gs_texture_destroy(first);
	device_destroy(device);
}

TEST(D3D11StandinScript, JsonScripts)
{
	const struct {
		const char *json;
		bool ok;
		uint32_t count; /* adapters counted afterwards */
	} cases[] = {
	    {R"({"adapters": [{"description": "A"}, {"vendor_id": 5, "nv12": false}]})", true, 2},
	    {R"({"adapters": [{"plane_value": 0}, {"plane_value": 255}]})", true, 2},
	    {R"({"adapters": [{"plane_value": 256}]})", false, 2},
	    {R"({"adapters": []})", true, 0},
	    {R"({"adapters": [{"description": "A"}]})", true, 1},
	    {R"({"adapters": [{"feature_level": "9_3"}]})", false, 1},
	    {R"({"adapters": [{"driver_version": "1.2.3"}]})", false, 1},
	    {R"({"adapters": [{"driver_version": "1.2.3.70000"}]})", false, 1},
	    {R"({"adapters": [{"unknown": true}]})", false, 1},
	    {R"({"adapters": [{"vendor_id": -1}]})", false, 1},
	    {R"({"adapters": [{"description": "A", "description": "B"}]})", false, 1},
	    {R"({"adapters": {}})", false, 1},
	    {R"({"adapters": [], "more": 1})", false, 1},
	    {"not json", false, 1},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.json);
		EXPECT_EQ(d3d11_standin_script(c.json), c.ok);
		EXPECT_EQ(gs_get_adapter_count(), c.count);
	}
	d3d11_standin_reset();
}
