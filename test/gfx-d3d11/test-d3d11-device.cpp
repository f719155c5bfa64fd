/* The device and its adapters on scripted adapters: creation results and their log lines,
 * the integrated-Intel remapping, enumeration and count, the start-up report against a
 * golden file, frame latency, and the failures of each creation step. */
#include "d3d11-fixture.h"

#include "util/platform.h"

#include <fstream>
#include <sstream>
#include <string>

namespace
{

using Adapters = std::vector<d3d11_standin_adapter>;

void script(const Adapters &adapters)
{
	// The reset comes first, so the list replaces the adapters of an earlier case, and an
	// adapter's place in it is its native index. Tests arm their failures after this call.
	d3d11_standin_reset();
	for (const d3d11_standin_adapter &a : adapters)
		d3d11_standin_add_adapter(&a);
}

/* Creates and destroys a device, answering the result and the index it opened. */
int create(uint32_t index, uint32_t *opened = nullptr)
{
	// The pointer starts with a value other than null, so the check in the failing branch proves
	// that device_create itself wrote the null.
	gs_device_t *device = reinterpret_cast<gs_device_t *>(1);
	int result = device_create(&device, index);
	if (result == 0) {
		// The index has to be read before the device is destroyed. When creation fails, opened is
		// left as the caller set it.
		if (opened)
			*opened = device->adpIdx;
		device_destroy(device);
	} else {
		EXPECT_EQ(device, nullptr);
	}
	return result;
}

/* The log without the lines of the compiler search and the stand-in's own line. */
std::string backend_log(const LogCapture &log)
{
	std::string out;
	for (const auto &line : log.lines()) {
		// rfind with position 0 can match just at the start of the line, so this tests for a
		// prefix.
		if (line.second.rfind("LoadLibrary failed", 0) == 0 ||
		    line.second.rfind("d3d11 stand-in:", 0) == 0 ||
		    line.second.rfind("D3DCompile stand-in:", 0) == 0)
			continue;
		// A line becomes its level number, a space and its text, which is the form of the golden
		// file.
		out += std::to_string(line.first) + " " + line.second + "\n";
	}
	return out;
}

using D3D11Device = d3d11_env;

/* With the run tree's compiler the NV12 probe draws, and a working driver passes it. */
struct D3D11WorkingDriver : d3d11_env {
	const char *compiler_format() const override { return TAVI_D3D11_COMPILER47_FORMAT; }
};

TEST_F(D3D11Device, IdentityAndSimpleQueries)
{
	EXPECT_STREQ(device_get_name(), "Direct3D 11");
	EXPECT_EQ(device_get_type(), 2);
	EXPECT_STREQ(device_preprocessor_name(), "_D3D11");
	EXPECT_TRUE(device_shared_texture_available());
	EXPECT_TRUE(device_gdi_texture_available());
}

TEST_F(D3D11Device, LibraryNamesAreOneStandIn)
{
	/* The names the design loads are one library, so every device meets in one
	 * registry. */
	for (const char *name : {"DXGI.dll", "dxgi.dll", "D3D11.dll"}) {
		// The addresses are compared with the functions this program is linked to. A second copy
		// of the library would have its own adapters and armed failures, and scripts set here
		// would not reach devices made through it.
		void *module = os_dlopen(name);
		ASSERT_NE(module, nullptr) << name;
		EXPECT_EQ(os_dlsym(module, "CreateDXGIFactory1"), (void *)&CreateDXGIFactory1);
		EXPECT_EQ(os_dlsym(module, "D3D11CreateDevice"), (void *)&D3D11CreateDevice);
		os_dlclose(module);
	}
}

TEST_F(D3D11Device, NoScriptedAdapterIsNotSupported)
{
	LogCapture log;
	// 887A0002 is DXGI_ERROR_NOT_FOUND, the answer of DXGI to an adapter index past the end;
	// device_create turns it into -3.
	EXPECT_EQ(create(0), -3);
	EXPECT_TRUE(log.has(LOG_ERROR, "device_create (D3D11): Failed to enumerate DXGIAdapter "
				       "(887A0002)"))
	    << log.dump();
	EXPECT_EQ(gs_get_adapter_count(), 0u);
}

TEST_F(D3D11Device, IntegratedIntelAdapterIsOpenedFirst)
{
	// The last number is the memory that sets the two Intel adapters apart: 4 GiB for the discrete
	// one and 128 MiB for the integrated one.
	const d3d11_standin_adapter discrete =
	    test_adapter("Intel Arc A770", 0x8086, 0x56a0, 4ull << 30);
	const d3d11_standin_adapter integrated =
	    test_adapter("Intel UHD 770", 0x8086, 0x4680, 128ull << 20);
	const d3d11_standin_adapter nvidia = test_adapter("GeForce", 0x10de, 0x2484, 8ull << 30);
	const d3d11_standin_adapter amd = test_adapter("Radeon", 0x1002, 0x73bf, 8ull << 30);
	// When Intel adapters of both kinds are present, the integrated one moves to the front and the
	// others keep their order. With discrete, nvidia and integrated the order becomes 2, 0, 1, so
	// asking for 2 opens native adapter 1. An integrated Intel adapter without a discrete one
	// beside it stays where it is.
	const struct {
		const char *name;
		Adapters adapters;
		uint32_t requested, opened;
	} cases[] = {
	    {"discrete first, ask 0", {discrete, integrated}, 0, 1},
	    {"discrete first, ask 1", {discrete, integrated}, 1, 0},
	    {"integrated first, ask 0", {integrated, discrete}, 0, 0},
	    {"integrated first, ask 1", {integrated, discrete}, 1, 1},
	    {"integrated last of three, ask 2", {discrete, nvidia, integrated}, 2, 1},
	    {"other vendors, ask 0", {nvidia, amd}, 0, 0},
	    {"other vendors, ask 1", {nvidia, amd}, 1, 1},
	    {"integrated Intel alone", {nvidia, integrated}, 0, 0},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.name);
		script(c.adapters);
		LogCapture log;
		// 99 is no adapter's index, so a result that was not written cannot pass for a right one.
		uint32_t opened = 99;
		ASSERT_EQ(create(c.requested, &opened), 0) << log.dump();
		EXPECT_EQ(opened, c.opened);
		// The log names the native index that was opened, not the one asked for.
		const std::string expected = "Loading up D3D11 on adapter " +
					     std::string(c.adapters[c.opened].description) + " (" +
					     std::to_string(c.opened) + ")";
		EXPECT_TRUE(log.has(LOG_INFO, expected)) << log.dump();
	}
}

TEST_F(D3D11Device, RequestedIndexPastTheLastAdapter)
{
	script({test_adapter("One", 0x10de, 1, 1ull << 30)});
	LogCapture log;
	// With one adapter, index 1 is the first past the end and fails just as an empty list does;
	// device_create does not fall back to adapter 0.
	EXPECT_EQ(create(1), -3);
	EXPECT_TRUE(log.has(LOG_ERROR, "device_create (D3D11): Failed to enumerate DXGIAdapter "
				       "(887A0002)"))
	    << log.dump();
}

TEST_F(D3D11Device, FeatureLevelsAndUnreadableNames)
{
	d3d11_standin_adapter level10 = test_adapter("Old", 0x10de, 1, 1ull << 30);
	level10.feature_level = D3D_FEATURE_LEVEL_10_0;
	d3d11_standin_adapter level111 = test_adapter("New", 0x10de, 2, 1ull << 30);
	level111.feature_level = D3D_FEATURE_LEVEL_11_1;
	d3d11_standin_adapter nameless = test_adapter("Hidden", 0x10de, 3, 1ull << 30);
	nameless.description_fails = true;
	// The level is printed in hexadecimal: a000 is 10.0 and b000 is 11.0. The adapter that offers
	// 11.1 is still opened at 11.0. A description that cannot be read costs the adapter its name
	// in the log, but the device is created all the same.
	const struct {
		d3d11_standin_adapter adapter;
		const char *loading, *level;
	} cases[] = {
	    {level10, "Loading up D3D11 on adapter Old (0)",
	     "D3D11 loaded successfully, feature level used: a000"},
	    {level111, "Loading up D3D11 on adapter New (0)",
	     "D3D11 loaded successfully, feature level used: b000"},
	    {nameless, "Loading up D3D11 on adapter <unknown> (0)",
	     "D3D11 loaded successfully, feature level used: b000"},
	};
	for (const auto &c : cases) {
		script({c.adapter});
		LogCapture log;
		ASSERT_EQ(create(0), 0) << log.dump();
		EXPECT_TRUE(log.has(LOG_INFO, c.loading)) << log.dump();
		EXPECT_TRUE(log.has(LOG_INFO, c.level)) << log.dump();
	}
	/* An unreadable adapter is not listed at start-up. */
	script({nameless});
	LogCapture log;
	ASSERT_EQ(create(0), 0);
	// The report indents its adapter lines with a tab, so the absence of that prefix means that no
	// adapter was listed.
	EXPECT_FALSE(log.has_prefix("\tAdapter")) << log.dump();
}

TEST_F(D3D11Device, BasicRenderDriverOnly)
{
	script({test_adapter("Microsoft Basic Render Driver", 0x1414, 0x8c, 0)});
	int calls = 0;
	// The result says whether the adapters could be walked, not whether one was reported: it is
	// true here with no call of the callback.
	EXPECT_TRUE(device_enum_adapters(
	    [](void *param, const char *, uint32_t) {
		    ++*static_cast<int *>(param);
		    return true;
	    },
	    &calls));
	// The lambda has no capture, as it must convert to a plain function pointer; the counter
	// travels through param.
	EXPECT_EQ(calls, 0);
	EXPECT_EQ(gs_get_adapter_count(), 0u);

	LogCapture log;
	gs_device_t *device = nullptr;
	// An adapter that the enumeration leaves out can still be opened by its index. The device then
	// reports neither NV12 nor P010.
	ASSERT_EQ(device_create(&device, 0), 0) << log.dump();
	EXPECT_FALSE(device_nv12_available(device));
	EXPECT_FALSE(device_p010_available(device));
	device_destroy(device);
	EXPECT_TRUE(log.has(LOG_INFO, "Available Video Adapters: "));
	EXPECT_FALSE(log.has_prefix("\tAdapter")) << log.dump();
}

TEST_F(D3D11Device, EnumerationAndCountDifferOnVendor1414)
{
	/* The enumeration leaves out only the basic render driver's pair of numbers; the
	 * count leaves out an adapter when either number matches. */
	script({test_adapter("GeForce", 0x10de, 0x2484, 8ull << 30),
		test_adapter("Microsoft Remote Adapter", 0x1414, 0x2c, 0),
		test_adapter("Basic", 0x1414, 0x8c, 0),
		test_adapter("Odd device", 0x1002, 0x8c, 1ull << 30)});
	std::vector<std::pair<std::string, uint32_t>> seen;
	EXPECT_TRUE(device_enum_adapters(
	    [](void *param, const char *name, uint32_t id) {
		    static_cast<decltype(seen) *>(param)->emplace_back(name, id);
		    return true;
	    },
	    &seen));
	// The numbers are places in the full adapter list, so the skipped adapter 2 leaves a gap and
	// the last one is reported as 3.
	const std::vector<std::pair<std::string, uint32_t>> expected = {
	    {"GeForce", 0}, {"Microsoft Remote Adapter", 1}, {"Odd device", 3}};
	EXPECT_EQ(seen, expected);
	// Vendor 1414 rules out the second and third adapters and device number 8c rules out the
	// fourth, so the GeForce alone is counted.
	EXPECT_EQ(gs_get_adapter_count(), 1u);

	/* A callback answering false ends the enumeration. */
	seen.clear();
	// Stopping early is not a failure: the function still answers true, after one call.
	EXPECT_TRUE(device_enum_adapters(
	    [](void *param, const char *name, uint32_t id) {
		    static_cast<decltype(seen) *>(param)->emplace_back(name, id);
		    return false;
	    },
	    &seen));
	EXPECT_EQ(seen.size(), 1u);
}

TEST_F(D3D11WorkingDriver, StartUpLogMatchesGoldenFile)
{
	d3d11_standin_adapter first = test_adapter("GeForce RTX 3070", 0x10de, 0x2484, 8ull << 30);
	// The value is wider than 32 bits: of 1FE1F0000 the low part FE1F0000 is what reaches the log.
	first.shared_system_memory = 0x1FE1F0000ull; /* printed as 32 bits */
	// The version packs four 16-bit numbers, highest first, here 31.0.15.3640.
	first.driver_version = (31ull << 48) | (0ull << 32) | (15ull << 16) | 3640ull;
	d3d11_standin_adapter second = test_adapter("Intel UHD 770", 0x8086, 0x4680, 128ull << 20);
	second.driver_version_known = false;
	second.dxgi_device1 = false;
	// The basic render driver sits between the two, so the Intel adapter has index 2. It has no
	// discrete Intel adapter beside it and is not moved to the front, so index 0 opens the
	// GeForce.
	script({first, test_adapter("Basic", 0x1414, 0x8c, 0), second});

	LogCapture log;
	ASSERT_EQ(create(0), 0) << log.dump();
	std::ifstream file(TAVI_D3D11_GOLDEN_DIR "/startup.log");
	std::stringstream golden;
	// If the file cannot be opened, golden stays empty and the comparison below fails.
	golden << file.rdbuf();
	// The comparison is exact, so a change to a start-up line, its level or its place needs the
	// same change in the golden file.
	EXPECT_EQ(backend_log(log), golden.str());
}

TEST_F(D3D11Device, FrameLatencyLines)
{
	d3d11_standin_adapter without = test_adapter("A", 0x10de, 1, 1ull << 30);
	without.dxgi_device1 = false;
	const d3d11_standin_adapter with = test_adapter("B", 0x10de, 2, 1ull << 30);
	const struct {
		d3d11_standin_adapter adapter;
		bool fail_set;
		std::vector<std::pair<int, std::string>> lines;
	} cases[] = {
	    {with, false, {{LOG_INFO, "DXGI increase maximum frame latency success"}}},
	    {without,
	     false,
	     {{LOG_DEBUG, "increase_maximum_frame_latency: Failed to get IDXGIDevice1"},
	      {LOG_INFO, "DXGI increase maximum frame latency failed"}}},
	    {with,
	     true,
	     {{LOG_DEBUG, "increase_maximum_frame_latency: SetMaximumFrameLatency failed"},
	      {LOG_INFO, "DXGI increase maximum frame latency failed"}}},
	};
	for (const auto &c : cases) {
		script({c.adapter});
		// A call number of 0 makes every call of that name fail.
		if (c.fail_set)
			d3d11_standin_fail("SetMaximumFrameLatency", E_FAIL, 0);
		LogCapture log;
		// Frame latency is optional: whichever step of it fails, the device is still created.
		ASSERT_EQ(create(0), 0) << log.dump();
		int at = log.find("D3D11 loaded successfully, feature level used: b000");
		ASSERT_GE(at, 0) << log.dump();
		const auto all = log.lines();
		for (size_t i = 0; i < c.lines.size(); i++) {
			ASSERT_LT(at + 1 + i, all.size());
			// The lines must follow the feature level line directly and in this order. With at =
			// 5, the lines looked at are 6 and then 7.
			EXPECT_EQ(all[at + 1 + i], c.lines[i]) << log.dump();
		}
	}
}

TEST_F(D3D11Device, EachCreationStepFailing)
{
	// nth picks the call that fails. The first factory belongs to the adapter report and its
	// failure gives -1; the second is the device's own and gives -3, as does a failure to create
	// the native device.
	const struct {
		const char *call;
		int nth;
		int result;
		const char *line;
	} cases[] = {
	    /* The first factory is the adapter report's own. */
	    {"CreateDXGIFactory1", 1, -1,
	     "device_create (D3D11): Failed to create DXGIFactory (80004005)"},
	    {"CreateDXGIFactory1", 2, -3,
	     "device_create (D3D11): Failed to create DXGIFactory (80004005)"},
	    {"D3D11CreateDevice", 0, -3,
	     "device_create (D3D11): Failed to create device (80004005)"},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.line);
		script({test_adapter("A", 0x10de, 1, 1ull << 30)});
		d3d11_standin_fail(c.call, E_FAIL, c.nth);
		// The counts are taken after the script is set up, so its own memory does not enter into
		// them. Equal counts afterwards mean that the half-made device gave everything back.
		const long allocs = bnum_allocs();
		const long objects = d3d11_standin_live_objects();
		LogCapture log;
		EXPECT_EQ(create(0), c.result);
		EXPECT_TRUE(log.has(LOG_ERROR, c.line)) << log.dump();
		EXPECT_EQ(bnum_allocs(), allocs);
		EXPECT_EQ(d3d11_standin_live_objects(), objects);
	}

	/* Without a factory the enumeration warns and the count is 0. */
	script({test_adapter("A", 0x10de, 1, 1ull << 30)});
	d3d11_standin_fail("CreateDXGIFactory1", E_FAIL, 0);
	LogCapture log;
	// This is the case in which the enumeration answers false; an empty or filtered list still
	// gives true.
	EXPECT_FALSE(
	    device_enum_adapters([](void *, const char *, uint32_t) { return true; }, nullptr));
	EXPECT_TRUE(log.has(LOG_WARNING,
			    "Failed enumerating devices: Failed to create DXGIFactory (80004005)"));
	EXPECT_EQ(gs_get_adapter_count(), 0u);
}

TEST_F(D3D11Device, NoCompilerLibrary)
{
	script({test_adapter("A", 0x10de, 1, 1ull << 30)});
	// The pattern takes a version number, and its folder does not exist, so the search finds no
	// library for any version it tries.
	d3d11_compiler_name_format = "/nonexistent/D3DCompiler_%02d.dll";
	LogCapture log;
	EXPECT_EQ(create(0), -1);
	EXPECT_TRUE(log.has(LOG_ERROR,
			    "device_create (D3D11): Could not find any D3DCompiler libraries. Make "
			    "sure you've installed the <a href=\"README.md#renderers\">DirectX "
			    "components</a> that ZUB Studio requires."))
	    << log.dump();
	// The adapter report is in the log although creation failed, so it does not depend on a
	// compiler being found.
	EXPECT_EQ(log.count(LOG_INFO, "Available Video Adapters: "), 1);
}

} // namespace
