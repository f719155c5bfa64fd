/* The resource exports: texture copies whole and by region (with regions past either
 * edge), staging, a full-size picture made with ffmpeg through initial data, copy, stage
 * and map, keyed-mutex hand-over between two devices, timers, loss callbacks, and an
 * injected failure in every creating export. */
#include "d3d11-fixture.h"

#include "peer-process.h"

#include <functional>
#include <thread>

namespace
{

using D3D11Exports = d3d11_device_test;

// Builds tightly packed four-byte pixels in which byte i is i * 7 + seed modulo 256. Because 7 is
// odd, the values repeat after 256 bytes and no sooner. The 8x8 picture is exactly 256 bytes long
// and the 8x6 one 192, so no two bytes in either are equal and a copy shifted by a row, a column
// or a channel cannot compare equal.
std::vector<uint8_t> pattern(uint32_t w, uint32_t h, uint8_t seed)
{
	// The cast comes before the multiplications, so the size is worked out in size_t and not in 32
	// bits.
	std::vector<uint8_t> p((size_t)w * h * 4);
	for (size_t i = 0; i < p.size(); i++)
		p[i] = (uint8_t)(i * 7 + seed);
	return p;
}

// Accepted and refused copies share one set of textures. The accepted copy comes first and each
// refusal after it must log exactly one line. The staging export then goes through the same kind
// of table.
TEST_F(D3D11Exports, CopiesCheckSourcesAndFormats)
{
	std::vector<uint8_t> pixels = pattern(8, 8, 1);
	// Initial data is passed as an array of pointers. With one mip level on a 2D texture, a single
	// pointer is enough.
	const uint8_t *data[] = {pixels.data()};
	gs_texture_t *rgba = device_texture_create(device, 8, 8, GS_RGBA, 1, data, 0);
	gs_texture_t *rgba_unorm =
	    device_texture_create(device, 8, 8, GS_RGBA_UNORM, 1, nullptr, 0);
	gs_texture_t *bgra = device_texture_create(device, 8, 8, GS_BGRA, 1, nullptr, 0);
	gs_texture_t *cube = device_cubetexture_create(device, 8, GS_RGBA, 1, nullptr, 0);
	ASSERT_TRUE(rgba && rgba_unorm && bgra && cube);

	LogCapture log;
	// The two colour codes differ, but both have the same copy format, so this must go through
	// silently and leave the bytes unchanged.
	device_copy_texture(device, rgba_unorm, rgba);
	EXPECT_EQ(log.count(), 0u) << log.dump();
	EXPECT_EQ(read_back(rgba_unorm, 4), pixels);

	// The null rows test one side at a time, and the cube stands once on either side. In the last
	// row both textures are 8x8 and 2D, so nothing but the format can cause the refusal.
	const struct {
		gs_texture_t *dst, *src;
		const char *message;
	} refusals[] = {
	    {rgba, nullptr, "Source texture is NULL"},
	    {nullptr, rgba, "Destination texture is NULL"},
	    {cube, rgba, "Source and destination textures must be a 2D textures"},
	    {rgba, cube, "Source and destination textures must be a 2D textures"},
	    {bgra, rgba, "Source and destination formats do not match"},
	};
	for (const auto &r : refusals) {
		// Drops the lines of the previous row, since the whole log is compared below and not
		// searched.
		log.clear();
		device_copy_texture(device, r.dst, r.src);
		const std::vector<LogCapture::Line> expected = {
		    {LOG_ERROR, std::string("device_copy_texture (D3D11): ") + r.message}};
		EXPECT_EQ(log.lines(), expected);
	}
	// No copy into bgra was accepted, and it was created without data, so it must still read as 8
	// * 8 * 4 = 256 zero bytes.
	EXPECT_EQ(read_back(bgra, 4), std::vector<uint8_t>(8 * 8 * 4, 0));

	/* Staging: format and size checks, and an NV12 surface takes an R8 texture. */
	gs_stagesurf_t *small = device_stagesurface_create(device, 4, 4, GS_RGBA);
	// Against the 8x8 RGBA source, this surface has the right size and the wrong format, while the
	// 4x4 one has the right format and the wrong size. Each of the two checks is therefore reached
	// by a surface that passes the other.
	gs_stagesurf_t *other = device_stagesurface_create(device, 8, 8, GS_BGRA);
	const struct {
		gs_stagesurf_t *dst;
		gs_texture_t *src;
		const char *message;
	} stage_refusals[] = {
	    {small, nullptr, "Source texture is NULL"},
	    {small, cube, "Source texture must be a 2D texture"},
	    {nullptr, rgba, "Destination surface is NULL"},
	    {other, rgba, "Source and destination formats do not match"},
	    {small, rgba, "Source and destination must have the same dimensions"},
	};
	for (const auto &r : stage_refusals) {
		log.clear();
		device_stage_texture(device, r.dst, r.src);
		// Staging reports its refusals under the copy export's name, so the prefix is the same as
		// in the table above.
		const std::vector<LogCapture::Line> expected = {
		    {LOG_ERROR, std::string("device_copy_texture (D3D11): ") + r.message}};
		EXPECT_EQ(log.lines(), expected);
	}
	gs_stagesurface_destroy(small);
	gs_stagesurface_destroy(other);

	// Set by hand so that the NV12 exports below run whatever the device found out about the
	// adapter at creation.
	device->nv12Supported = true;
	gs_texture_t *y = nullptr, *uv = nullptr;
	ASSERT_TRUE(device_texture_create_nv12(device, &y, &uv, 16, 16, 0));
	gs_stagesurf_t *nv12 = device_stagesurface_create_nv12(device, 16, 16);
	const long refused = d3d11_standin_refused_copies();
	log.clear();
	device_stage_texture(device, nv12, y);
	EXPECT_EQ(log.count(), 0u) << log.dump();
	EXPECT_EQ(d3d11_standin_refused_copies(), refused);
	gs_stagesurface_destroy(nv12);
	gs_texture_destroy(y);
	gs_texture_destroy(uv);

	for (gs_texture_t *t : {rgba, rgba_unorm, bgra, cube})
		gs_texture_destroy(t);
}

// Copies between textures of different sizes. Every row predicts the whole destination, so pixels
// written outside the wanted rectangle are caught as well as missing ones.
TEST_F(D3D11Exports, RegionCopies)
{
	// The sizes are chosen so that an offset of (2, 4) fits to the pixel: 2 + 8 = 10 and 4 + 6 =
	// 10. The source is not square, so swapped widths and heights show up.
	const uint32_t sw = 8, sh = 6, dw = 10, dh = 10;
	std::vector<uint8_t> src_pixels = pattern(sw, sh, 3);
	const uint8_t *data[] = {src_pixels.data()};
	const char *too_small =
	    "Destination texture region is not big enough to hold the source region";
	const char *outside = "Source texture region is outside the source texture";
	// A width or height of 0 means the rest of the source from the source offset. From (2, 2) that
	// is 8 - 2 = 6 by 6 - 2 = 4 pixels, which fits at (4, 4). At offset 3 the full width needs 3 +
	// 8 = 11 of 10 columns and is refused. The huge offsets guard the sums: 0xFFFFFFFF + 1 is 0 in
	// 32 bits and would look like a fit. With source x 9 and width 0, 8 - 9 would wrap to a huge
	// width, so the offset has to be checked by itself.
	const struct {
		uint32_t dx, dy, sx, sy, w, h;
		const char *message; /* null: copied */
	} cases[] = {
	    {0, 0, 0, 0, 0, 0, nullptr},   /* whole source into the corner */
	    {2, 4, 0, 0, 0, 0, nullptr},   /* whole source, offset, fits exactly */
	    {3, 0, 0, 0, 0, 0, too_small}, /* one column too far right */
	    {1, 1, 2, 3, 4, 2, nullptr},
	    {9, 9, 7, 5, 1, 1, nullptr}, /* last pixel into the last pixel */
	    {10, 0, 0, 0, 1, 1, too_small},
	    {0xFFFFFFF0u, 0, 0, 0, 4, 4, too_small}, /* would wrap in 32 bits */
	    {0, 0xFFFFFFFFu, 0, 0, 1, 1, too_small},
	    {0, 0, 6, 0, 4, 1, outside}, /* source region past the right edge */
	    {0, 0, 0, 5, 1, 2, outside}, /* past the bottom edge */
	    {0, 0, 0xFFFFFFFEu, 0, 4, 1, outside},
	    {0, 0, 9, 0, 0, 1, outside}, /* offset past the source with width 0 */
	    {4, 4, 2, 2, 0, 0, nullptr}, /* the rest of the source from (2, 2) */
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(testing::Message() << c.dx << "," << c.dy << " <- " << c.sx << ","
						<< c.sy << " " << c.w << "x" << c.h);
		// Both textures are made anew for each row, so pixels copied by one row cannot satisfy or
		// spoil the next. The destination uses the UNORM code, so the region form is also tried
		// across two codes of one copy format.
		gs_texture_t *src = device_texture_create(device, sw, sh, GS_RGBA, 1, data, 0);
		gs_texture_t *dst =
		    device_texture_create(device, dw, dh, GS_RGBA_UNORM, 1, nullptr, 0);
		ASSERT_TRUE(src && dst);
		const long refused = d3d11_standin_refused_copies();
		LogCapture log;
		device_copy_texture_region(device, dst, c.dx, c.dy, src, c.sx, c.sy, c.w, c.h);

		// The destination is created without data and so starts as zeros. Refused rows leave this
		// buffer untouched, which makes the comparison below also prove that a refusal wrote
		// nothing.
		std::vector<uint8_t> expected((size_t)dw * dh * 4, 0);
		if (c.message) {
			const std::vector<LogCapture::Line> lines = {
			    {LOG_ERROR, std::string("device_copy_texture (D3D11): ") + c.message}};
			EXPECT_EQ(log.lines(), lines);
		} else {
			EXPECT_EQ(log.count(), 0u) << log.dump();
			// Resolves 0 to the remaining size, as the export must. The unsigned subtraction
			// cannot wrap here, because the rows without a message keep their offsets inside the
			// source. For (1, 1) <- (2, 3) 4x2, the first row goes from byte (3 * 8 + 2) * 4 = 104
			// to byte (1 * 10 + 1) * 4 = 44 and is 16 bytes long.
			const uint32_t w = c.w ? c.w : sw - c.sx, h = c.h ? c.h : sh - c.sy;
			for (uint32_t y = 0; y < h; y++)
				memcpy(&expected[((size_t)(c.dy + y) * dw + c.dx) * 4],
				       &src_pixels[((size_t)(c.sy + y) * sw + c.sx) * 4],
				       (size_t)w * 4);
		}
		/* The whole-resource form with different sizes is the stand-in's to refuse. */
		const bool whole = !c.dx && !c.dy && !c.sx && !c.sy && !c.w && !c.h;
		if (!whole) {
			EXPECT_EQ(read_back(dst, 4), expected);
		}
		EXPECT_EQ(d3d11_standin_refused_copies(), refused + (whole ? 1 : 0));
		gs_texture_destroy(src);
		gs_texture_destroy(dst);
	}
}

// A large real picture goes through the chain initial data, copy, staging and mapping, and must
// come out byte for byte.
TEST_F(D3D11Exports, FfmpegPictureRoundTrip)
{
	// Asks for one headerless frame on standard output, so the captured output is nothing but
	// pixels.
	peer::Result made = peer::run({"ffmpeg", "-hide_banner", "-loglevel", "error", "-f",
				       "lavfi", "-i", "testsrc2=size=1920x1080:rate=1", "-frames:v",
				       "1", "-pix_fmt", "bgra", "-f", "rawvideo", "-"});
	ASSERT_TRUE(made.ok());
	// Has to hold before the pointer is used: the texture creation reads 1920 * 1080 * 4 = 8294400
	// bytes from it, and the comparison at the end reads as many again.
	ASSERT_EQ(made.output.size(), 1920u * 1080 * 4);
	const uint8_t *data[] = {reinterpret_cast<const uint8_t *>(made.output.data())};

	gs_texture_t *picture = device_texture_create(device, 1920, 1080, GS_BGRA, 1, data, 0);
	gs_texture_t *target =
	    device_texture_create(device, 1920, 1080, GS_BGRA_UNORM, 1, nullptr, GS_RENDER_TARGET);
	gs_stagesurf_t *surf = device_stagesurface_create(device, 1920, 1080, GS_BGRA_UNORM);
	ASSERT_TRUE(picture && target && surf);
	device_copy_texture(device, target, picture);
	device_stage_texture(device, surf, target);
	uint8_t *mapped = nullptr;
	uint32_t linesize = 0;
	ASSERT_TRUE(gs_stagesurface_map(surf, &mapped, &linesize));
	// The comparison below treats the mapping as one block, which works only without padding at
	// the row ends: 1920 * 4 = 7680 bytes per row.
	ASSERT_EQ(linesize, 1920u * 4);
	EXPECT_EQ(memcmp(mapped, made.output.data(), made.output.size()), 0);
	gs_stagesurface_unmap(surf);
	gs_stagesurface_destroy(surf);
	gs_texture_destroy(target);
	gs_texture_destroy(picture);
}

// Passes one shared texture back and forth between two devices. A release names the key under
// which the next acquire must ask, and the value 138 is what an acquire returns here when its key
// has not come up within the given time.
TEST_F(D3D11Exports, KeyedMutexBetweenTwoDevices)
{
	gs_device_t *other = nullptr;
	ASSERT_EQ(device_create(&other, 0), 0);
	gs_texture_t *made = device_texture_create(device, 32, 32, GS_BGRA, 1, nullptr,
						   GS_SHARED_KM_TEX | GS_RENDER_TARGET);
	ASSERT_NE(made, nullptr);
	// The handle is a plain number, which is all that the second device needs to open the same
	// texture.
	const uint32_t handle = device_texture_get_shared_handle(made);
	gs_texture_t *opened = device_texture_open_nt_shared(other, handle);
	ASSERT_NE(opened, nullptr);

	/* The creator holds it with key 0 from the start. */
	EXPECT_EQ(device_texture_acquire_sync(opened, 0, 20), 138);
	// The creator gives the texture up under key 1, so from here an acquire with key 0 fails and
	// one with key 1 succeeds.
	EXPECT_EQ(device_texture_release_sync(made, 1), 0);
	// The texture object keeps its own note of whether it holds the mutex, and the release must
	// clear it.
	EXPECT_FALSE(tex2d(made)->acquired);
	EXPECT_EQ(device_texture_acquire_sync(opened, 0, 10), 138); /* released with key 1 */
	EXPECT_EQ(device_texture_acquire_sync(opened, 1, 10), 0);
	EXPECT_TRUE(tex2d(opened)->acquired);
	// Fails because the other side is holding the texture now. It succeeds two lines further down,
	// once that side has released with key 0.
	EXPECT_EQ(device_texture_acquire_sync(made, 0, 10), 138);
	EXPECT_EQ(device_texture_release_sync(opened, 0), 0);
	EXPECT_EQ(device_texture_acquire_sync(made, 0, 10), 0);
	EXPECT_EQ(device_texture_release_sync(opened, 0), 0); /* not held: nothing to do */

	/* A wait is woken by the release it waits for. */
	int waited = -1;
	// The thread may start waiting before or after the release below. Both orders end in 0, since
	// the key stays at 2 until somebody acquires with it. The long timeout bounds the test if the
	// wake-up is lost.
	std::thread waiter([&] { waited = device_texture_acquire_sync(opened, 2, 10000); });
	EXPECT_EQ(device_texture_release_sync(made, 2), 0);
	// The thread writes waited through a reference, so the value may be read only after the join.
	waiter.join();
	EXPECT_EQ(waited, 0);
	// Hands the texture back under key 0, so that the creator holds it again for the copy below.
	EXPECT_EQ(device_texture_release_sync(opened, 0), 0);
	EXPECT_EQ(device_texture_acquire_sync(made, 0, 10), 0);

	/* Pixels written on one device are seen on the other. */
	gs_texture_t *dyn = device_texture_create(device, 32, 32, GS_BGRA, 1, nullptr, GS_DYNAMIC);
	uint8_t *ptr;
	uint32_t linesize;
	ASSERT_TRUE(gs_texture_map(dyn, &ptr, &linesize));
	// Fills by linesize and not by 32 * 4, so all rows are covered even if the mapping pads them.
	memset(ptr, 0x42, (size_t)linesize * 32);
	gs_texture_unmap(dyn);
	device_copy_texture(device, made, dyn);
	gs_stagesurf_t *surf = device_stagesurface_create(other, 32, 32, GS_BGRA);
	device_stage_texture(other, surf, opened);
	uint8_t *mapped;
	ASSERT_TRUE(gs_stagesurface_map(surf, &mapped, &linesize));
	EXPECT_EQ(mapped[0], 0x42);
	// The last byte of the last pixel: row 31, pixel 31, channel 3. With unpadded rows of 128
	// bytes that is offset 3968 + 127 = 4095 of 4096. Together with byte 0 it shows that the copy
	// covers both ends. linesize now holds the surface's pitch, written by the second map call.
	EXPECT_EQ(mapped[(size_t)linesize * 31 + 31 * 4 + 3], 0x42);
	gs_stagesurface_unmap(surf);

	gs_stagesurface_destroy(surf);
	gs_texture_destroy(dyn);
	gs_texture_destroy(opened);
	gs_texture_destroy(made);
	/* The handle is gone with its last opener. */
	LogCapture log;
	EXPECT_EQ(device_texture_open_shared(other, handle), nullptr);
	// The second device goes last, after the surface and the texture that were created on it.
	device_destroy(other);
}

// Opening by NT handle needs the newer device interface, while the older way of opening does not.
// The same handle is tried both ways on a device that lacks the interface.
TEST_F(D3D11Exports, NtHandleNeedsDevice1)
{
	d3d11_standin_adapter a = test_adapter("No Device1", 0x10de, 5, 1ull << 30);
	a.device1 = false;
	// The reset removes the adapters scripted so far, so the next device is created on this one.
	// The fixture's device already exists and is still used below to make the shared texture.
	d3d11_standin_reset();
	d3d11_standin_add_adapter(&a);
	gs_device_t *old = nullptr;
	ASSERT_EQ(device_create(&old, 0), 0);
	gs_texture_t *made =
	    device_texture_create(device, 8, 8, GS_BGRA, 1, nullptr, GS_SHARED_TEX);
	const uint32_t handle = device_texture_get_shared_handle(made);
	LogCapture log;
	// 80004002 is E_NOINTERFACE, the answer to asking the device for an interface that it does not
	// have.
	EXPECT_EQ(device_texture_open_nt_shared(old, handle), nullptr);
	EXPECT_TRUE(log.has(LOG_ERROR, "gs_texture_open_nt_shared (D3D11): Failed to open shared "
				       "2D texture (80004002)"))
	    << log.dump();
	// The older call belongs to the base device interface, so it still works. This also shows that
	// the handle was good and that the refusal above came from the device.
	gs_texture_t *legacy = device_texture_open_shared(old, handle);
	EXPECT_NE(legacy, nullptr);
	gs_texture_destroy(legacy);
	gs_texture_destroy(made);
	device_destroy(old);
}

TEST_F(D3D11Exports, TimersArePositiveAndIncreasing)
{
	gs_timer_t *timer = device_timer_create(device);
	gs_timer_range_t *range = device_timer_range_create(device);
	ASSERT_TRUE(timer && range);
	uint64_t ticks = 0;
	// Asking for a result before the first begin and end must report failure and not a made-up
	// time.
	EXPECT_FALSE(gs_timer_get_data(timer, &ticks)); /* never ended */

	// The range encloses all the timers, because its frequency and disjoint flag tell how their
	// ticks are to be read.
	gs_timer_range_begin(range);
	uint64_t last = 0;
	for (int i = 0; i < 3; i++) {
		gs_timer_begin(timer);
		gs_timer_end(timer);
		ASSERT_TRUE(gs_timer_get_data(timer, &ticks));
		EXPECT_GT(ticks, 0u);
		uint64_t stamp = 0;
		// Reads the raw end stamp of the timer's query. A positive duration alone would not show
		// that reusing the timer issues its queries again; a growing stamp does.
		ASSERT_EQ(device->context->GetData(timer->queryEnd.Get(), &stamp, sizeof(stamp), 0),
			  S_OK);
		EXPECT_GT(stamp, last);
		last = stamp;
	}
	gs_timer_range_end(range);
	// Both outputs start with values that fail the checks below, so a call that returns true
	// without filling them is noticed.
	bool disjoint = true;
	uint64_t frequency = 0;
	ASSERT_TRUE(gs_timer_range_get_data(range, &disjoint, &frequency));
	EXPECT_FALSE(disjoint);
	EXPECT_EQ(frequency, 1000000000u);
	gs_timer_destroy(timer);
	gs_timer_range_destroy(range);
}

TEST_F(D3D11Exports, LossCallbacks)
{
	auto release = [](void *) {};
	auto rebuild = [](void *, void *) {};
	// Only the addresses matter, as identities for the data pointer. The integers are never read,
	// so they need no values.
	int a, b, never;
	const gs_device_loss records[] = {
	    {release, rebuild, &a}, {release, rebuild, &b}, {release, rebuild, &a}};
	for (const gs_device_loss &r : records)
		device_register_loss_callbacks(device, &r);
	// Removes the first record with this data pointer and no other: a, b, a becomes b, a. The call
	// after it matches no record and must change nothing.
	device_unregister_loss_callbacks(device, &a);
	device_unregister_loss_callbacks(device, &never);
	ASSERT_EQ(device->loss_callbacks.size(), 2u);
	EXPECT_EQ(device->loss_callbacks[0].data, &b);
	EXPECT_EQ(device->loss_callbacks[1].data, &a);
}

TEST_F(D3D11Exports, InjectedFailuresInEveryCreatingExport)
{
	const gs_sampler_desc sampler{};
	const struct {
		const char *call;
		const char *line;
		std::function<bool(gs_device_t *)> create; /* true when it made something */
	} cases[] = {
	    {"CreateTexture2D", "device_texture_create (D3D11): Failed to create 2D texture",
	     [](gs_device_t *d) {
		     return device_texture_create(d, 8, 8, GS_BGRA, 1, nullptr, 0) != nullptr;
	     }},
	    {"CreateShaderResourceView", "device_texture_create (D3D11): Failed to create SRV",
	     [](gs_device_t *d) {
		     return device_texture_create(d, 8, 8, GS_BGRA, 1, nullptr, 0) != nullptr;
	     }},
	    {"CreateRenderTargetView",
	     "device_cubetexture_create (D3D11): Failed to create cube RTV",
	     [](gs_device_t *d) {
		     // The render target flag is needed here: without it there would be no render target
		     // view whose creation could fail.
		     return device_cubetexture_create(d, 8, GS_BGRA, 1, nullptr,
						      GS_RENDER_TARGET) != nullptr;
	     }},
	    {"CreateTexture3D", "device_voltexture_create (D3D11): Failed to create 3D texture",
	     [](gs_device_t *d) {
		     return device_voltexture_create(d, 4, 4, 4, GS_R8, 1, nullptr, 0) != nullptr;
	     }},
	    {"CreateTexture2D", "device_texture_create_gdi (D3D11): Failed to create 2D texture",
	     [](gs_device_t *d) { return device_texture_create_gdi(d, 8, 8) != nullptr; }},
	    {"QueryInterface(IDXGIKeyedMutex)",
	     "device_texture_create (D3D11): Failed to query IDXGIKeyedMutex",
	     [](gs_device_t *d) {
		     return device_texture_create(d, 8, 8, GS_BGRA, 1, nullptr, GS_SHARED_KM_TEX) !=
			    nullptr;
	     }},
	    {"CreateTexture2D",
	     "device_zstencil_create (D3D11): Failed to create depth stencil texture",
	     [](gs_device_t *d) { return device_zstencil_create(d, 8, 8, GS_Z24_S8) != nullptr; }},
	    {"CreateDepthStencilView",
	     "device_zstencil_create (D3D11): Failed to create depth stencil view",
	     [](gs_device_t *d) { return device_zstencil_create(d, 8, 8, GS_Z24_S8) != nullptr; }},
	    {"CreateTexture2D",
	     "device_stagesurface_create (D3D11): Failed to create staging surface",
	     [](gs_device_t *d) {
		     return device_stagesurface_create(d, 8, 8, GS_BGRA) != nullptr;
	     }},
	    {"CreateTexture2D",
	     "device_stagesurface_create (D3D11): Failed to create staging surface",
	     [](gs_device_t *d) { return device_stagesurface_create_nv12(d, 8, 8) != nullptr; }},
	    {"CreateSamplerState",
	     "device_samplerstate_create (D3D11): Failed to create sampler state",
	     [&](gs_device_t *d) { return device_samplerstate_create(d, &sampler) != nullptr; }},
	    {"CreateBuffer", "device_vertexbuffer_create (D3D11): Failed to create buffer",
	     [](gs_device_t *d) {
		     // Ownership goes to the export along with the call. Nothing here frees the arrays
		     // after the failure, so the allocation count checked below holds only if the export
		     // does it.
		     gs_vb_data *vb = gs_vbdata_create();
		     vb->num = 3;
		     vb->points = (vec3 *)bzalloc(sizeof(vec3) * 3);
		     vb->colors = (uint32_t *)bzalloc(sizeof(uint32_t) * 3);
		     return device_vertexbuffer_create(d, vb, 0) != nullptr;
	     }},
	    {"CreateBuffer", "device_indexbuffer_create (D3D11): Failed to create buffer",
	     [](gs_device_t *d) {
		     // Three 4-byte indices make the 12 bytes. As with the vertex data, the failing export
		     // has to free them.
		     return device_indexbuffer_create(d, GS_UNSIGNED_LONG, bzalloc(12), 3, 0) !=
			    nullptr;
	     }},
	    {"CreateQuery", "device_timer_create (D3D11): Failed to create timestamp query",
	     [](gs_device_t *d) { return device_timer_create(d) != nullptr; }},
	    {"CreateQuery", "device_timer_range_create (D3D11): Failed to create disjoint query",
	     [](gs_device_t *d) { return device_timer_range_create(d) != nullptr; }},
	    {"OpenSharedResource",
	     "gs_texture_open_shared (D3D11): Failed to open shared 2D texture",
	     [](gs_device_t *d) { return device_texture_open_shared(d, 0x40000002) != nullptr; }},
	    {"OpenSharedResource1",
	     "gs_texture_open_nt_shared (D3D11): Failed to open shared 2D texture",
	     [](gs_device_t *d) {
		     return device_texture_open_nt_shared(d, 0x40000002) != nullptr;
	     }},
	    {"CreateShaderResourceView", "gs_texture_wrap_obj (D3D11): Failed to create SRV",
	     [](gs_device_t *d) {
		     D3D11_TEXTURE2D_DESC td{8,
					     8,
					     1,
					     1,
					     DXGI_FORMAT_B8G8R8A8_UNORM,
					     {1, 0},
					     D3D11_USAGE_DEFAULT,
					     D3D11_BIND_SHADER_RESOURCE,
					     0,
					     0};
		     ComPtr<ID3D11Texture2D> native;
		     // Reports success on purpose: if the native texture cannot be made, the row has not
		     // reached the wrapping it is about, and the expectation of false turns that into a
		     // test failure.
		     if (FAILED(d->device->CreateTexture2D(&td, nullptr, native.Assign())))
			     return true;
		     return device_texture_wrap_obj(d, native.Get()) != nullptr;
	     }},
	};
	/* Each call fails at its first use here, with an ordinary error and with a removal
	 * (which adds the reason line); later calls of the same kind would succeed. */
	for (const auto &c : cases)
		for (HRESULT hr : {E_OUTOFMEMORY, DXGI_ERROR_DEVICE_REMOVED}) {
			SCOPED_TRACE(c.line);
			d3d11_standin_fail(c.call, hr, 1);
			// Both counts are taken right before the call and compared after it, so objects that
			// the fixture already holds do not matter.
			const long allocs = bnum_allocs();
			const long objects = d3d11_standin_live_objects();
			LogCapture log;
			EXPECT_FALSE(c.create(device));
			// E_OUTOFMEMORY gives " (8007000E)", eleven characters and the terminator, well within
			// the buffer.
			char code[32];
			snprintf(code, sizeof(code), " (%08X)", (unsigned)hr);
			std::vector<LogCapture::Line> expected = {
			    {LOG_ERROR, c.line + std::string(code)}};
			if (hr == DXGI_ERROR_DEVICE_REMOVED)
				expected.emplace_back(LOG_ERROR,
						      "  Device Removed Reason: 887A0005");
			EXPECT_EQ(log.lines(), expected);
			EXPECT_EQ(object_count(device), 0u);
			EXPECT_EQ(bnum_allocs(), allocs);
			EXPECT_EQ(d3d11_standin_live_objects(), objects);
			// Drops the failure rule, so that it cannot reach into the next round.
			d3d11_standin_reset();
		}
}

} // namespace
