/* The Direct3D 9 device and frame allocator the QuickSync sessions use before Windows 8,
 * driven as the runtime drives them over the Direct3D 9 and DXVA2 stand-in: the device's
 * creation and its failures, the runtime taking the device manager, external surfaces
 * (one shareable surface per call) and internal ones (one call), the format table, the
 * planes of a locked surface, and the release that closes the video services' handles. */
#include "d3d9-standin.h"
#include "log-capture.h"
#include "mfx-standin.h"
#include "qsv-allocator.h"
#include "qsv-d3d9.h"
#include "qsv-hw-device.h"
#include "qsv-runtime.h"
#include "qsv-test-env.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace
{
constexpr mfxU16 W = 64, H = 32;
constexpr mfxU16 kDecoderTarget = MFX_MEMTYPE_VIDEO_MEMORY_DECODER_TARGET;
constexpr mfxU16 kProcessorTarget = MFX_MEMTYPE_VIDEO_MEMORY_PROCESSOR_TARGET;

/* The journal's entries of these calls, each as "call args". */
std::vector<std::string> journal_of(const std::set<std::string> &calls)
{
	std::vector<std::string> found;
	for (size_t i = 0; i < d3d11_standin_journal_size(); i++) {
		const std::string call = d3d11_standin_journal_call(i);
		if (calls.count(call))
			found.push_back(call + " " + d3d11_standin_journal_args(i));
	}
	return found;
}

class QsvD3D9 : public ::testing::Test
{
      protected:
	void SetUp() override
	{
		use_standin_runtime_on_intel();
		runtime = qsv_runtime_bind();
		ASSERT_NE(runtime, nullptr);
	}
	void TearDown() override
	{
		close();
		EXPECT_EQ(d3d11_standin_live_objects(), 0);
		drop_standin_runtime();
	}

	/* A session through Direct3D 9 on the implementation's adapter, with the module's
	 * device made for it when there is none yet. */
	mfxStatus open(mfxIMPL impl = MFX_IMPL_HARDWARE_ANY)
	{
		mfxVersion version = {};
		version.Major = 1;
		version.Minor = 35;
		return qsv_initialize(runtime, impl | MFX_IMPL_VIA_D3D9, version, &session,
				      &allocator, &manager, true);
	}
	/* Closes the session and releases the devices, as the last session's clear does. */
	void close()
	{
		if (session)
			runtime->Close(session);
		session = nullptr;
		qsv_release_devices();
		manager = nullptr;
	}

	mfxStatus alloc(mfxU32 fourcc, mfxU16 type, mfxFrameAllocResponse *response,
			mfxU16 count = 1)
	{
		return alloc_frames(allocator, fourcc, type, W, H, response, count);
	}

	const struct qsv_runtime *runtime = nullptr;
	mfxSession session = nullptr;
	mfxFrameAllocator allocator = {};
	mfxHDL manager = nullptr;
	LogCapture log;
};

/* The device goes on the session's adapter with software vertex processing, multithreaded
 * and FPU preserving; without a window at the screen's origin it is neither reset nor
 * cleared, with one it is reset and cleared to opaque black.  The runtime takes the
 * manager and opens a device handle on it. */
TEST_F(QsvD3D9, DeviceOnTheSessionsAdapterHandedToTheRuntimeAsItsManager)
{
	struct d3d11_standin_adapter second;
	d3d11_standin_adapter_defaults(&second);
	second.vendor_id = 0x8086;
	d3d11_standin_add_adapter(&second);
	const std::set<std::string> calls = {"CreateDeviceEx", "ResetEx", "Clear", "ResetDevice",
					     "OpenDeviceHandle"};

	ASSERT_EQ(open(), MFX_ERR_NONE);
	ASSERT_NE(manager, nullptr);
	IDirect3DDeviceManager9 *asked = nullptr;
	EXPECT_EQ(static_cast<IUnknown *>(manager)->QueryInterface(IID_IDirect3DDeviceManager9,
								   (void **)&asked),
		  S_OK);
	if (asked)
		asked->Release();
	std::vector<std::string> seen = journal_of(calls);
	ASSERT_EQ(seen.size(), 3u);
	EXPECT_EQ(seen[0], "CreateDeviceEx 0 0x26");
	EXPECT_EQ(seen[1].rfind("ResetDevice ", 0), 0u);
	EXPECT_EQ(seen[2].rfind("OpenDeviceHandle ", 0), 0u) << "the runtime's handle";
	close();

	d3d11_standin_journal_clear();
	int window_key = 0;
	d3d9_standin_set_window_at_points(&window_key);
	ASSERT_EQ(open(MFX_IMPL_HARDWARE2), MFX_ERR_NONE);
	seen = journal_of(calls);
	ASSERT_EQ(seen.size(), 5u);
	EXPECT_EQ(seen[0], "CreateDeviceEx 1 0x26") << "the second adapter";
	EXPECT_EQ(seen[1].rfind("ResetEx ", 0), 0u);
	EXPECT_EQ(seen[2], "Clear 0x1 0xFF000000 1 0");
	close();

	/* The runtime takes only the handle of its session's kind. */
	ASSERT_EQ(open(), MFX_ERR_NONE);
	EXPECT_EQ(runtime->CORE_SetHandle(session, MFX_HANDLE_D3D11_DEVICE, manager),
		  MFX_ERR_INVALID_HANDLE);
	EXPECT_EQ(runtime->CORE_SetHandle(session, MFX_HANDLE_D3D9_DEVICE_MANAGER, manager),
		  MFX_ERR_UNDEFINED_BEHAVIOR)
	    << "a second handle";
	mfxSession other = nullptr;
	mfxVersion version = {};
	version.Major = 1;
	ASSERT_EQ(runtime->Init(MFX_IMPL_HARDWARE_ANY | MFX_IMPL_VIA_D3D9, &version, &other),
		  MFX_ERR_NONE);
	IDirect3D9Ex *d3d = nullptr;
	ASSERT_EQ(Direct3DCreate9Ex(D3D_SDK_VERSION, &d3d), S_OK);
	EXPECT_EQ(runtime->CORE_SetHandle(other, MFX_HANDLE_D3D9_DEVICE_MANAGER, d3d),
		  MFX_ERR_INVALID_HANDLE)
	    << "not a device manager";
	d3d->Release();
	runtime->Close(other);
}

/* Every failing step of the device's creation gives its status and leaves nothing
 * behind, so the next session starts afresh; a device the runtime refused to take stays
 * for the next session, as a made device does. */
TEST_F(QsvD3D9, DeviceFailuresGiveTheirStatusAndLeaveNothing)
{
	int window_key = 0;
	const struct {
		const char *call;
		bool window;
		mfxStatus status;
		bool device_kept;
	} cases[] = {
	    {"Direct3DCreate9Ex", false, MFX_ERR_DEVICE_FAILED, false},
	    {"CreateDeviceEx", false, MFX_ERR_NULL_PTR, false},
	    {"ResetEx", true, MFX_ERR_UNDEFINED_BEHAVIOR, false},
	    {"Clear", true, MFX_ERR_UNDEFINED_BEHAVIOR, false},
	    {"DXVA2CreateDirect3DDeviceManager9", false, MFX_ERR_NULL_PTR, false},
	    {"ResetDevice", false, MFX_ERR_UNDEFINED_BEHAVIOR, false},
	    {"OpenDeviceHandle", false, MFX_ERR_DEVICE_FAILED, true}, /* the runtime's */
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.call);
		d3d9_standin_set_window_at_points(c.window ? &window_key : nullptr);
		d3d11_standin_fail(c.call, E_FAIL, 1);
		EXPECT_EQ(open(), c.status);
		runtime->Close(session);
		session = nullptr;
		EXPECT_EQ(manager != nullptr, c.device_kept);
		EXPECT_EQ(d3d11_standin_live_objects() > 0, c.device_kept);
		EXPECT_EQ(open(), MFX_ERR_NONE) << "the next session";
		close();
	}
	d3d11_standin_reset();
	EXPECT_EQ(open(), MFX_ERR_NULL_PTR) << "no adapter, no device";
	close();

	CD3D9Device device;
	EXPECT_EQ(device.Init(nullptr, 3, 0), MFX_ERR_UNSUPPORTED) << "more than two views";
	mfxHDL handle = nullptr;
	EXPECT_EQ(device.GetHandle(MFX_HANDLE_D3D11_DEVICE, &handle), MFX_ERR_UNSUPPORTED);
}

TEST_F(QsvD3D9, SystemMemoryTargetsAndFormatsFollowTheTable)
{
	ASSERT_EQ(open(), MFX_ERR_NONE);
	mfxFrameAllocResponse response = {};
	EXPECT_EQ(
	    alloc(MFX_FOURCC_NV12, MFX_MEMTYPE_SYSTEM_MEMORY | MFX_MEMTYPE_FROM_ENCODE, &response),
	    MFX_ERR_UNSUPPORTED);
	EXPECT_EQ(
	    alloc(MFX_FOURCC_NV12, MFX_MEMTYPE_EXTERNAL_FRAME | MFX_MEMTYPE_FROM_ENCODE, &response),
	    MFX_ERR_UNSUPPORTED)
	    << "neither a decoder nor a processor target";
	const struct {
		mfxU32 fourcc;
		mfxStatus status;
	} cases[] = {
	    {MFX_FOURCC_NV12, MFX_ERR_NONE},        {MFX_FOURCC_YV12, MFX_ERR_NONE},
	    {MFX_FOURCC_YUY2, MFX_ERR_NONE},        {MFX_FOURCC_RGB3, MFX_ERR_NONE},
	    {MFX_FOURCC_RGB4, MFX_ERR_NONE},        {MFX_FOURCC_P8, MFX_ERR_NONE},
	    {MFX_FOURCC_A2RGB10, MFX_ERR_NONE},     {MFX_FOURCC_P010, MFX_ERR_NONE},
	    {MFX_FOURCC_AYUV, MFX_ERR_UNSUPPORTED},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(std::string(reinterpret_cast<const char *>(&c.fourcc), 4));
		response = {};
		EXPECT_EQ(
		    alloc(c.fourcc,
			  kDecoderTarget | MFX_MEMTYPE_FROM_ENCODE | MFX_MEMTYPE_EXTERNAL_FRAME,
			  &response, 2),
		    c.status);
		if (c.status != MFX_ERR_NONE)
			continue;
		EXPECT_EQ(response.NumFrameActual, 2);
		EXPECT_EQ(allocator.Free(allocator.pthis, &response), MFX_ERR_NONE);
	}
}

/* External frames: one shareable surface per call, each with a share handle of its own;
 * internal frames: all in one call with the others as back buffers, not shared.  Each
 * service is opened once, and the release closes both device handles. */
TEST_F(QsvD3D9, ExternalSurfacesOneSharedEachInternalInOneCall)
{
	ASSERT_EQ(open(), MFX_ERR_NONE);
	d3d11_standin_journal_clear();
	const std::set<std::string> calls = {"CreateSurface", "OpenDeviceHandle",
					     "CloseDeviceHandle"};

	mfxFrameAllocResponse external = {};
	ASSERT_EQ(alloc(MFX_FOURCC_NV12,
			kDecoderTarget | MFX_MEMTYPE_FROM_ENCODE | MFX_MEMTYPE_EXTERNAL_FRAME,
			&external, 3),
		  MFX_ERR_NONE);
	mfxFrameAllocResponse internal = {};
	ASSERT_EQ(
	    alloc(MFX_FOURCC_NV12, kProcessorTarget | MFX_MEMTYPE_INTERNAL_FRAME, &internal, 3),
	    MFX_ERR_NONE);
	mfxFrameAllocResponse again = {};
	ASSERT_EQ(alloc(MFX_FOURCC_YUY2,
			kDecoderTarget | MFX_MEMTYPE_FROM_ENCODE | MFX_MEMTYPE_EXTERNAL_FRAME,
			&again, 1),
		  MFX_ERR_NONE);
	const std::vector<std::string> seen = journal_of(calls);
	ASSERT_EQ(seen.size(), 7u);
	EXPECT_EQ(seen[0].rfind("OpenDeviceHandle ", 0), 0u);
	for (int i = 1; i <= 3; i++)
		EXPECT_EQ(seen[i], "CreateSurface 64x32 NV12 0 0 shared");
	EXPECT_EQ(seen[4].rfind("OpenDeviceHandle ", 0), 0u) << "the processor service";
	EXPECT_EQ(seen[5], "CreateSurface 64x32 NV12 2 1 private");
	EXPECT_EQ(seen[6], "CreateSurface 64x32 YUY2 0 0 shared") << "the decoder service again";

	std::set<HANDLE> handles;
	std::set<void *> surfaces;
	for (mfxU16 i = 0; i < 3; i++) {
		auto *e = static_cast<qsv_d3d9_mid *>(external.mids[i]);
		auto *n = static_cast<qsv_d3d9_mid *>(internal.mids[i]);
		EXPECT_NE(e->handle, nullptr);
		EXPECT_EQ(n->handle, nullptr);
		handles.insert(e->handle);
		mfxHDL surface = nullptr;
		EXPECT_EQ(allocator.GetHDL(allocator.pthis, external.mids[i], &surface),
			  MFX_ERR_NONE);
		EXPECT_EQ(surface, e->surface);
		surfaces.insert(e->surface);
		surfaces.insert(n->surface);
	}
	EXPECT_EQ(handles.size(), 3u);
	EXPECT_EQ(surfaces.size(), 6u);

	for (auto *response : {&external, &internal, &again})
		EXPECT_EQ(allocator.Free(allocator.pthis, response), MFX_ERR_NONE);
	d3d11_standin_journal_clear();
	runtime->Close(session);
	session = nullptr;
	qsv_release_devices();
	manager = nullptr;
	EXPECT_EQ(journal_of({"CloseDeviceHandle"}).size(), 3u)
	    << "the runtime's, the decoder's and the processor's";
}

/* Where the planes of a locked surface lie, by format; bytes written through the lock are
 * in the surface afterwards, and the unlock clears the planes. */
TEST_F(QsvD3D9, LockedPlanesLieInTheSurface)
{
	ASSERT_EQ(open(), MFX_ERR_NONE);
	struct planes {
		ptrdiff_t u, v, b, g, r, a; /* from Y or B; -1: none */
	};
	const struct {
		mfxU32 fourcc;
		bool luma; /* Y first, else B */
		planes (*expected)(ptrdiff_t pitch);
	} cases[] = {
	    {MFX_FOURCC_NV12, true,
	     [](ptrdiff_t p) { return planes{H * p, H * p + 1, -1, -1, -1, -1}; }},
	    {MFX_FOURCC_P010, true,
	     [](ptrdiff_t p) { return planes{H * p, H * p + 2, -1, -1, -1, -1}; }},
	    {MFX_FOURCC_YV12, true,
	     [](ptrdiff_t p) { return planes{H * p + H * p / 4, H * p, -1, -1, -1, -1}; }},
	    {MFX_FOURCC_YUY2, true, [](ptrdiff_t) { return planes{1, 3, -1, -1, -1, -1}; }},
	    {MFX_FOURCC_P8, true, [](ptrdiff_t) { return planes{-1, -1, -1, -1, -1, -1}; }},
	    {MFX_FOURCC_RGB4, false, [](ptrdiff_t) { return planes{-1, -1, 0, 1, 2, 3}; }},
	    {MFX_FOURCC_RGB3, false, [](ptrdiff_t) { return planes{-1, -1, 0, 1, 2, -1}; }},
	};
	auto offset = [](const mfxU8 *plane, const mfxU8 *base) {
		return plane ? plane - base : (ptrdiff_t)-1;
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(std::string(reinterpret_cast<const char *>(&c.fourcc), 4));
		mfxFrameAllocResponse response = {};
		ASSERT_EQ(alloc(c.fourcc, kDecoderTarget | MFX_MEMTYPE_EXTERNAL_FRAME, &response),
			  MFX_ERR_NONE);
		mfxFrameData data = {};
		ASSERT_EQ(allocator.Lock(allocator.pthis, response.mids[0], &data), MFX_ERR_NONE);
		const ptrdiff_t pitch = ((ptrdiff_t)data.PitchHigh << 16) | data.PitchLow;
		EXPECT_GE(pitch, W);
		const mfxU8 *base = c.luma ? data.Y : data.B;
		ASSERT_NE(base, nullptr);
		const planes e = c.expected(pitch);
		if (c.luma) {
			EXPECT_EQ(offset(data.U, base), e.u);
			EXPECT_EQ(offset(data.V, base), e.v);
		} else {
			EXPECT_EQ(offset(data.G, base), e.g);
			EXPECT_EQ(offset(data.R, base), e.r);
			EXPECT_EQ(offset(data.A, base), e.a);
		}
		EXPECT_EQ(allocator.Unlock(allocator.pthis, response.mids[0], &data), MFX_ERR_NONE);
		EXPECT_EQ(data.Y, nullptr);
		EXPECT_EQ(data.B, nullptr);
		EXPECT_EQ(data.PitchLow, 0);
		EXPECT_EQ(allocator.Free(allocator.pthis, &response), MFX_ERR_NONE);
	}

	mfxFrameAllocResponse response = {};
	ASSERT_EQ(alloc(MFX_FOURCC_NV12, kDecoderTarget | MFX_MEMTYPE_EXTERNAL_FRAME, &response),
		  MFX_ERR_NONE);
	mfxFrameData data = {};
	ASSERT_EQ(allocator.Lock(allocator.pthis, response.mids[0], &data), MFX_ERR_NONE);
	const size_t pitch = ((size_t)data.PitchHigh << 16) | data.PitchLow;
	for (size_t row = 0; row < H * 3 / 2; row++)
		for (size_t x = 0; x < W; x++)
			data.Y[row * pitch + x] = (mfxU8)(row * 5 + x);
	ASSERT_EQ(allocator.Unlock(allocator.pthis, response.mids[0], &data), MFX_ERR_NONE);
	auto *surface = static_cast<qsv_d3d9_mid *>(response.mids[0])->surface;
	D3DLOCKED_RECT locked = {};
	ASSERT_EQ(surface->LockRect(&locked, nullptr, 0), S_OK) << "unlocked by the allocator";
	const auto *bits = static_cast<const mfxU8 *>(locked.pBits);
	int wrong = 0;
	for (size_t row = 0; row < H * 3 / 2; row++)
		for (size_t x = 0; x < W; x++)
			wrong += bits[row * (size_t)locked.Pitch + x] != (mfxU8)(row * 5 + x);
	EXPECT_EQ(wrong, 0);
	surface->UnlockRect();

	d3d11_standin_fail("LockRect", E_FAIL, 1);
	EXPECT_EQ(allocator.Lock(allocator.pthis, response.mids[0], &data), MFX_ERR_LOCK_MEMORY);
	EXPECT_EQ(allocator.Free(allocator.pthis, &response), MFX_ERR_NONE);
}

} // namespace
