/* Desktop duplication on scripted outputs: shared duplicators, creation failures, one frame
 * per device frame, the frame texture following mode and format changes, time-outs and
 * lost access, the restart after a rebuild, monitor information and indices, and the
 * pixels of a frame made by ffmpeg read back through a stage surface. */
#include "d3d11-fixture.h"

#include "peer-process.h"
#include "unique-temp-dir.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

namespace
{

HMONITOR const monitor0 = (HMONITOR)0x7101;
HMONITOR const monitor1 = (HMONITOR)0x7102;
HMONITOR const elsewhere = (HMONITOR)0x7201;

d3d11_standin_output output(HMONITOR monitor, RECT desktop, UINT rotation, bool out1, bool out5)
{
	d3d11_standin_output o{};
	o.monitor = monitor;
	o.desktop = desktop;
	o.attached = true;
	o.rotation = rotation;
	o.output1 = out1;
	o.output5 = out5;
	return o;
}

gs_device_t *current_device = nullptr;

/* The frame texture made on the test's device, as the core would make it. */
gs_texture_t *texture_on_device(uint32_t cx, uint32_t cy, gs_color_format format, uint32_t levels,
				const uint8_t **data, uint32_t flags)
{
	return device_texture_create(current_device, cx, cy, format, levels, data, flags);
}

/* A raw picture of ffmpeg's test pattern in the pixel format, in the process's own folder. */
std::string picture(int cx, int cy, const char *pix_fmt)
{
	const std::string path = unique_temp_dir() + "desktop-" + std::to_string(cx) + "x" +
				 std::to_string(cy) + "-" + pix_fmt + ".raw";
	peer::Result r = peer::run({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
				    "testsrc=size=" + std::to_string(cx) + "x" + std::to_string(cy),
				    "-frames:v", "1", "-f", "rawvideo", "-pix_fmt", pix_fmt, path});
	return r.ok() ? path : "";
}

std::vector<uint8_t> file_bytes(const std::string &path)
{
	std::ifstream in(path, std::ios::binary);
	return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

struct d3d11_duplicator : d3d11_device_test {
	void SetUp() override
	{
		d3d11_device_test::SetUp();
		current_device = device;
		duplicator_texture_create = texture_on_device;
		const d3d11_standin_output outputs[] = {
		    output(monitor0, RECT{0, 0, 64, 36}, 1, true, true),
		    output(monitor1, RECT{64, 0, 100, 64}, 2, true, false),
		    output((HMONITOR)0x7103, RECT{100, 0, 136, 64}, 4, false, false),
		    output((HMONITOR)0x7104, RECT{-20, -10, 0, 0}, 3, true, true),
		};
		for (const d3d11_standin_output &o : outputs)
			d3d11_standin_add_output(0, &o);
		const d3d11_standin_output other =
		    output(elsewhere, RECT{0, 0, 8, 8}, 1, true, true);
		d3d11_standin_add_output(1, &other);
	}
	void TearDown() override
	{
		duplicator_texture_create = gs_texture_create;
		d3d11_device_test::TearDown();
	}

	/* The first four bytes of the frame texture: the frame's number on a numbered
	 * desktop. */
	uint32_t frame_number(gs_duplicator_t *dup)
	{
		std::vector<uint8_t> bytes = read_back(gs_duplicator_get_texture(dup), 4);
		uint32_t n = 0;
		if (bytes.size() >= 4)
			memcpy(&n, bytes.data(), 4);
		return n;
	}

	static void numbered_desktop(UINT cx, UINT cy)
	{
		d3d11_standin_desktop desktop{cx, cy, DXGI_FORMAT_B8G8R8A8_UNORM, nullptr, true};
		ASSERT_TRUE(d3d11_standin_set_desktop(0, 0, &desktop));
	}
};

} // namespace

/* One object per monitor index with a reference per request; the last destroy removes it
 * and the next request makes a new one. */
TEST_F(d3d11_duplicator, SharedPerMonitorWithReferences)
{
	gs_duplicator_t *a = device_duplicator_create(device, 0);
	ASSERT_NE(a, nullptr);
	const size_t objects = object_count(device);
	gs_duplicator_t *b = device_duplicator_create(device, 0);
	EXPECT_EQ(a, b);
	EXPECT_EQ(a->refs, 2);
	EXPECT_EQ(object_count(device), objects);

	gs_duplicator_destroy(b);
	EXPECT_TRUE(gs_duplicator_update_frame(a)) << "one reference left";
	EXPECT_NE(gs_duplicator_get_texture(a), nullptr);
	gs_duplicator_destroy(a);
	EXPECT_EQ(object_count(device), 0u) << "the duplicator and its texture are gone";

	gs_duplicator_t *c = device_duplicator_create(device, 0);
	ASSERT_NE(c, nullptr);
	EXPECT_EQ(c->refs, 1);
	EXPECT_EQ(gs_duplicator_get_texture(c), nullptr) << "a new one, without a frame yet";
	gs_duplicator_destroy(c);
}

/* Failures give null, a debug line and nothing left behind. */
TEST_F(d3d11_duplicator, CreationFailures)
{
	const struct {
		int monitor;
		const char *call; /* injected failure, or null */
		const char *line;
	} cases[] = {
	    {4, nullptr, "device_duplicator_create: Invalid monitor index"},
	    {0, "DuplicateOutput1",
	     "device_duplicator_create: Failed to DuplicateOutput1 (80004005)"},
	    {1, "DuplicateOutput",
	     "device_duplicator_create: Failed to DuplicateOutput (80004005)"},
	    {2, nullptr, "device_duplicator_create: Failed to query IDXGIOutput1 (80004002)"},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.line);
		if (c.call)
			d3d11_standin_fail(c.call, E_FAIL, 0);
		LogCapture log;
		EXPECT_EQ(device_duplicator_create(device, c.monitor), nullptr);
		EXPECT_TRUE(log.has(LOG_DEBUG, c.line)) << log.dump();
		EXPECT_EQ(object_count(device), 0u);
		if (c.call)
			d3d11_standin_fail(c.call, S_OK, 0);
	}
}

/* Within one device frame only the first update acquires. */
TEST_F(d3d11_duplicator, OneFramePerDeviceFrame)
{
	numbered_desktop(64, 36);
	gs_duplicator_t *dup = device_duplicator_create(device, 0);
	ASSERT_NE(dup, nullptr);
	EXPECT_TRUE(gs_duplicator_update_frame(dup));
	EXPECT_EQ(frame_number(dup), 1u);
	EXPECT_TRUE(gs_duplicator_update_frame(dup));
	EXPECT_EQ(frame_number(dup), 1u);
	device_begin_frame(device);
	EXPECT_TRUE(gs_duplicator_update_frame(dup));
	EXPECT_EQ(frame_number(dup), 2u);
	gs_duplicator_destroy(dup);
}

/* The pixels of a frame equal the scripted picture; a new size and a float desktop replace
 * the texture at the next frame. */
TEST_F(d3d11_duplicator, FramesFollowThePictureModeAndFormat)
{
	const std::string bgra = picture(64, 36, "bgra");
	const std::string wide = picture(32, 16, "rgba64le");
	ASSERT_FALSE(bgra.empty() || wide.empty()) << "ffmpeg made no picture";
	d3d11_standin_desktop desktop{64, 36, DXGI_FORMAT_B8G8R8A8_UNORM, bgra.c_str(), false};
	ASSERT_TRUE(d3d11_standin_set_desktop(0, 0, &desktop));

	gs_duplicator_t *dup = device_duplicator_create(device, 0);
	ASSERT_NE(dup, nullptr);
	ASSERT_TRUE(gs_duplicator_update_frame(dup));
	gs_texture_t *first = gs_duplicator_get_texture(dup);
	ASSERT_NE(first, nullptr);
	EXPECT_EQ(gs_texture_get_color_format(first), GS_BGRA);
	EXPECT_EQ(read_back(first, 4), file_bytes(bgra));

	/* Same mode: the texture stays. */
	device_begin_frame(device);
	ASSERT_TRUE(gs_duplicator_update_frame(dup));
	EXPECT_EQ(gs_duplicator_get_texture(dup), first);

	/* A new resolution. */
	numbered_desktop(48, 20);
	device_begin_frame(device);
	ASSERT_TRUE(gs_duplicator_update_frame(dup));
	EXPECT_EQ(gs_texture_get_width(gs_duplicator_get_texture(dup)), 48u);
	EXPECT_EQ(gs_texture_get_height(gs_duplicator_get_texture(dup)), 20u);

	/* An HDR desktop: 16-bit float RGBA; white 0xFFFF becomes the half float 1.0. */
	desktop =
	    d3d11_standin_desktop{32, 16, DXGI_FORMAT_R16G16B16A16_FLOAT, wide.c_str(), false};
	ASSERT_TRUE(d3d11_standin_set_desktop(0, 0, &desktop));
	device_begin_frame(device);
	ASSERT_TRUE(gs_duplicator_update_frame(dup));
	gs_texture_t *hdr = gs_duplicator_get_texture(dup);
	EXPECT_EQ(gs_texture_get_color_format(hdr), GS_RGBA16F);
	EXPECT_EQ(gs_texture_get_width(hdr), 32u);
	const std::vector<uint8_t> halves = read_back(hdr, 8);
	ASSERT_EQ(halves.size(), 32u * 16u * 8u);
	EXPECT_EQ(halves[6] | halves[7] << 8, 0x3C00) << "alpha 1.0";
	gs_duplicator_destroy(dup);
}

/* A time-out keeps the last frame; another failure is logged and keeps it too; lost access
 * reports false until a new duplicator is made. */
TEST_F(d3d11_duplicator, TimeOutsFailuresAndLostAccess)
{
	numbered_desktop(64, 36);
	gs_duplicator_t *dup = device_duplicator_create(device, 0);
	ASSERT_NE(dup, nullptr);
	ASSERT_TRUE(gs_duplicator_update_frame(dup));

	LogCapture log;
	d3d11_standin_fail("AcquireNextFrame", DXGI_ERROR_WAIT_TIMEOUT, 1);
	device_begin_frame(device);
	EXPECT_TRUE(gs_duplicator_update_frame(dup));
	EXPECT_EQ(frame_number(dup), 1u);
	EXPECT_TRUE(log.lines().empty()) << log.dump();

	d3d11_standin_fail("AcquireNextFrame", E_FAIL, 1);
	device_begin_frame(device);
	EXPECT_TRUE(gs_duplicator_update_frame(dup));
	EXPECT_TRUE(
	    log.has(LOG_ERROR, "gs_duplicator_update_frame: Failed to update frame (80004005)"));
	EXPECT_EQ(frame_number(dup), 1u);

	d3d11_standin_fail("AcquireNextFrame", DXGI_ERROR_ACCESS_LOST, 1);
	device_begin_frame(device);
	EXPECT_FALSE(gs_duplicator_update_frame(dup));
	device_begin_frame(device);
	EXPECT_FALSE(gs_duplicator_update_frame(dup)) << "lost for good";
	gs_duplicator_destroy(dup);

	dup = device_duplicator_create(device, 0);
	ASSERT_NE(dup, nullptr);
	EXPECT_TRUE(gs_duplicator_update_frame(dup));
	gs_duplicator_destroy(dup);
}

/* After a rebuild the duplication is started again; when that fails the duplicator stays
 * without one and its updates report false. */
TEST_F(d3d11_duplicator, RestartAfterRebuild)
{
	gs_duplicator_t *dup = device_duplicator_create(device, 0);
	ASSERT_NE(dup, nullptr);
	device->RebuildDevice();
	EXPECT_NE(dup->duplicator.Get(), nullptr);
	EXPECT_TRUE(gs_duplicator_update_frame(dup));

	d3d11_standin_fail("DuplicateOutput1", E_FAIL, 0);
	device->RebuildDevice();
	d3d11_standin_fail("DuplicateOutput1", S_OK, 0);
	EXPECT_EQ(dup->duplicator.Get(), nullptr);
	device_begin_frame(device);
	EXPECT_FALSE(gs_duplicator_update_frame(dup));
	gs_duplicator_destroy(dup);
}

/* Position, size and rotation of each output; a number past the last is false without a
 * line; a description that fails is logged. */
TEST_F(d3d11_duplicator, MonitorInformation)
{
	const struct {
		int monitor;
		bool found;
		gs_monitor_info info;
	} cases[] = {
	    {0, true, {0, 0, 0, 64, 36}},     {1, true, {90, 64, 0, 36, 64}},
	    {2, true, {270, 100, 0, 36, 64}}, {3, true, {180, -20, -10, 20, 10}},
	    {4, false, {-1, -1, -1, -1, -1}},
	};
	LogCapture log;
	for (const auto &c : cases) {
		SCOPED_TRACE(c.monitor);
		gs_monitor_info info{-1, -1, -1, -1, -1};
		EXPECT_EQ(device_get_duplicator_monitor_info(device, c.monitor, &info), c.found);
		EXPECT_EQ(info.rotation_degrees, c.info.rotation_degrees);
		EXPECT_EQ(info.x, c.info.x);
		EXPECT_EQ(info.y, c.info.y);
		EXPECT_EQ(info.cx, c.info.cx);
		EXPECT_EQ(info.cy, c.info.cy);
	}
	EXPECT_TRUE(log.lines().empty()) << log.dump();

	d3d11_standin_fail("IDXGIOutput::GetDesc", E_FAIL, 0);
	gs_monitor_info info{};
	EXPECT_FALSE(device_get_duplicator_monitor_info(device, 0, &info));
	EXPECT_TRUE(
	    log.has(LOG_ERROR, "device_get_duplicator_monitor_info: GetDesc failed (80004005)"))
	    << log.dump();
}

/* The output number of a monitor on the device's adapter; -1 for one on another adapter;
 * outputs whose description fails are skipped with a line. */
TEST_F(d3d11_duplicator, MonitorIndex)
{
	EXPECT_EQ(device_duplicator_get_monitor_index(device, monitor0), 0);
	EXPECT_EQ(device_duplicator_get_monitor_index(device, monitor1), 1);
	EXPECT_EQ(device_duplicator_get_monitor_index(device, elsewhere), -1);

	d3d11_standin_fail("IDXGIOutput::GetDesc", E_FAIL, 1);
	LogCapture log;
	EXPECT_EQ(device_duplicator_get_monitor_index(device, monitor1), 1);
	EXPECT_EQ(log.count(LOG_ERROR,
			    "device_duplicator_get_monitor_index: Failed to get desc (80004005)"),
		  1)
	    << log.dump();
}
