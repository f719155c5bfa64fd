/* The Direct3D 11 frame allocator the QuickSync sessions hand the runtime, driven as the
 * runtime drives it over the Direct3D 11 stand-in: system memory refused, the format
 * table, NV12 planes from a lock, bytes written through a locked surface reaching the
 * texture at unlock, a "still drawing" map repeated, and the shared-texture copy that
 * leaves the keyed mutex alone when the texture cannot be opened. */
#include "d3d11-standin.h"
#include "log-capture.h"
#include "mfx-standin.h"
#include "qsv-allocator.h"
#include "qsv-runtime.h"
#include "qsv-test-env.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{
constexpr mfxU16 W = 64, H = 32;
constexpr mfxU16 kWillWrite = 0x2000;

class QsvAllocator : public ::testing::Test
{
      protected:
	void SetUp() override
	{
		use_standin_runtime_on_intel();
		runtime = qsv_runtime_bind();
		ASSERT_NE(runtime, nullptr);
		mfxVersion version = {};
		version.Major = 1;
		version.Minor = 35;
		ASSERT_EQ(qsv_initialize(runtime, MFX_IMPL_HARDWARE_ANY | MFX_IMPL_VIA_D3D11,
					 version, &session, &allocator, &device, false),
			  MFX_ERR_NONE);
		ASSERT_NE(device, nullptr);
	}
	void TearDown() override
	{
		if (session)
			runtime->Close(session);
		qsv_release_devices();
		EXPECT_EQ(d3d11_standin_live_objects(), 0);
		drop_standin_runtime();
	}

	/* Asks for count frames of fourcc with the type bits given. */
	mfxStatus alloc(mfxU32 fourcc, mfxU16 type, mfxFrameAllocResponse *response,
			mfxU16 count = 1)
	{
		return alloc_frames(allocator, fourcc, type, W, H, response, count);
	}

	/* The bytes of the frame's texture (NV12: both planes), read back through a staging
	 * texture of the test. */
	std::vector<uint8_t> texture_bytes(mfxMemId mid)
	{
		mfxHDLPair pair = {};
		EXPECT_EQ(allocator.GetHDL(allocator.pthis, mid, (mfxHDL *)&pair), MFX_ERR_NONE);
		auto *texture = static_cast<ID3D11Texture2D *>(pair.first);
		auto *d3d = static_cast<ID3D11Device *>(device);
		ID3D11DeviceContext *context = nullptr;
		d3d->GetImmediateContext(&context);
		D3D11_TEXTURE2D_DESC desc;
		texture->GetDesc(&desc);
		desc.Usage = D3D11_USAGE_STAGING;
		desc.BindFlags = 0;
		desc.CPUAccessFlags = D3D11_CPU_ACCESS_READ;
		ID3D11Texture2D *staging = nullptr;
		EXPECT_EQ(d3d->CreateTexture2D(&desc, nullptr, &staging), S_OK);
		context->CopyResource(staging, texture);
		D3D11_MAPPED_SUBRESOURCE mapped = {};
		std::vector<uint8_t> bytes;
		if (context->Map(staging, 0, D3D11_MAP_READ, 0, &mapped) == S_OK) {
			for (UINT row = 0; row < desc.Height * 3 / 2; row++) {
				const uint8_t *line =
				    (const uint8_t *)mapped.pData + row * mapped.RowPitch;
				bytes.insert(bytes.end(), line, line + desc.Width);
			}
			context->Unmap(staging, 0);
		}
		staging->Release();
		context->Release();
		return bytes;
	}

	const struct qsv_runtime *runtime = nullptr;
	mfxSession session = nullptr;
	mfxFrameAllocator allocator = {};
	mfxHDL device = nullptr;
	LogCapture log;
};

TEST_F(QsvAllocator, SystemMemoryIsRefusedAndFormatsFollowTheTable)
{
	mfxFrameAllocResponse response = {};
	EXPECT_EQ(
	    alloc(MFX_FOURCC_NV12, MFX_MEMTYPE_SYSTEM_MEMORY | MFX_MEMTYPE_FROM_ENCODE, &response),
	    MFX_ERR_UNSUPPORTED);
	const struct {
		const char *name;
		mfxU32 fourcc;
		mfxStatus status;
	} cases[] = {
	    {"NV12", MFX_FOURCC_NV12, MFX_ERR_NONE},
	    {"RGB4", MFX_FOURCC_RGB4, MFX_ERR_NONE},
	    {"YUY2", MFX_FOURCC_YUY2, MFX_ERR_NONE},
	    {"P8", MFX_FOURCC_P8, MFX_ERR_NONE},
	    {"YV12", MFX_FOURCC_YV12, MFX_ERR_UNSUPPORTED},
	    {"P010", MFX_FOURCC_P010, MFX_ERR_UNSUPPORTED},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.name);
		response = {};
		const mfxU16 type = MFX_MEMTYPE_VIDEO_MEMORY_DECODER_TARGET |
				    MFX_MEMTYPE_FROM_ENCODE | MFX_MEMTYPE_EXTERNAL_FRAME;
		EXPECT_EQ(alloc(c.fourcc, type, &response, 2), c.status);
		if (c.status != MFX_ERR_NONE)
			continue;
		EXPECT_EQ(response.NumFrameActual, 2);
		EXPECT_EQ(allocator.Free(allocator.pthis, &response), MFX_ERR_NONE);
	}
}

/* The planes of a locked NV12 surface lie in one mapping, chroma after the luma rows; what
 * is written there is in the texture after the unlock, and the planes are cleared. */
TEST_F(QsvAllocator, LockedNV12PlanesReachTheTextureAtUnlock)
{
	mfxFrameAllocResponse response = {};
	ASSERT_EQ(alloc(MFX_FOURCC_NV12,
			MFX_MEMTYPE_VIDEO_MEMORY_DECODER_TARGET | MFX_MEMTYPE_FROM_ENCODE |
			    MFX_MEMTYPE_EXTERNAL_FRAME | kWillWrite,
			&response),
		  MFX_ERR_NONE);
	mfxMemId mid = response.mids[0];

	/* The first map finds the GPU still drawing: the lock maps again. */
	d3d11_standin_fail("Map", DXGI_ERROR_WAS_STILL_DRAWING, 1);
	mfxFrameData data = {};
	ASSERT_EQ(allocator.Lock(allocator.pthis, mid, &data), MFX_ERR_NONE);
	const size_t pitch = ((size_t)data.PitchHigh << 16) | data.PitchLow;
	ASSERT_GE(pitch, (size_t)W);
	ASSERT_NE(data.Y, nullptr);
	EXPECT_EQ(data.U, data.Y + H * pitch);
	EXPECT_EQ(data.V, data.U + 1);
	std::vector<uint8_t> expected;
	for (mfxU16 row = 0; row < H * 3 / 2; row++) {
		for (mfxU16 x = 0; x < W; x++) {
			const uint8_t value = (uint8_t)(row * 3 + x);
			data.Y[row * pitch + x] = value;
			expected.push_back(value);
		}
	}
	EXPECT_EQ(allocator.Unlock(allocator.pthis, mid, &data), MFX_ERR_NONE);
	EXPECT_EQ(data.Y, nullptr);
	EXPECT_EQ(data.PitchLow, 0);
	EXPECT_EQ(texture_bytes(mid), expected);
	EXPECT_EQ(allocator.Free(allocator.pthis, &response), MFX_ERR_NONE);
}

/* A shared texture that cannot be opened: -6 and no keyed mutex taken or released; one
 * that opens is copied under its mutex, taken with the lock key and released with the
 * next key. */
TEST_F(QsvAllocator, SharedTextureCopyTakesTheKeysOnlyWhenItOpens)
{
	mfxFrameAllocResponse response = {};
	ASSERT_EQ(alloc(MFX_FOURCC_NV12,
			MFX_MEMTYPE_VIDEO_MEMORY_DECODER_TARGET | MFX_MEMTYPE_FROM_ENCODE |
			    MFX_MEMTYPE_EXTERNAL_FRAME,
			&response),
		  MFX_ERR_NONE);
	d3d11_standin_journal_clear();
	uint64_t next = 9;
	EXPECT_EQ(qsv_copy_tex(response.mids[0], 0x7777, 3, &next), MFX_ERR_INVALID_HANDLE);
	auto keyed_calls = [] {
		std::vector<std::string> calls;
		for (size_t i = 0; i < d3d11_standin_journal_size(); i++) {
			const std::string call = d3d11_standin_journal_call(i);
			if (call == "AcquireSync" || call == "ReleaseSync")
				calls.push_back(call + " " + d3d11_standin_journal_args(i));
		}
		return calls;
	};
	EXPECT_EQ(keyed_calls(), std::vector<std::string>());

	auto *d3d = static_cast<ID3D11Device *>(device);
	D3D11_TEXTURE2D_DESC desc = {};
	desc.Width = W;
	desc.Height = H;
	desc.MipLevels = 1;
	desc.ArraySize = 1;
	desc.Format = DXGI_FORMAT_NV12;
	desc.SampleDesc.Count = 1;
	desc.BindFlags = D3D11_BIND_RENDER_TARGET;
	desc.MiscFlags = D3D11_RESOURCE_MISC_SHARED_KEYEDMUTEX;
	ID3D11Texture2D *shared = nullptr;
	ASSERT_EQ(d3d->CreateTexture2D(&desc, nullptr, &shared), S_OK);
	IDXGIResource *resource = nullptr;
	IDXGIKeyedMutex *mutex = nullptr;
	HANDLE handle = nullptr;
	ASSERT_EQ(shared->QueryInterface(IID_IDXGIResource, (void **)&resource), S_OK);
	ASSERT_EQ(resource->GetSharedHandle(&handle), S_OK);
	resource->Release();
	ASSERT_EQ(shared->QueryInterface(IID_IDXGIKeyedMutex, (void **)&mutex), S_OK);
	ASSERT_EQ(mutex->AcquireSync(0, 0), S_OK);
	ASSERT_EQ(mutex->ReleaseSync(3), S_OK);
	d3d11_standin_journal_clear();

	next = 4;
	EXPECT_EQ(qsv_copy_tex(response.mids[0], (uint32_t)(uintptr_t)handle, 3, &next),
		  MFX_ERR_NONE);
	const std::string h = std::to_string((uint32_t)(uintptr_t)handle);
	EXPECT_EQ(keyed_calls(),
		  (std::vector<std::string>{"AcquireSync " + h + " 3", "ReleaseSync " + h + " 4"}));
	EXPECT_EQ(mutex->AcquireSync(4, 0), S_OK) << "free with the next key";
	mutex->ReleaseSync(0);
	mutex->Release();
	shared->Release();
	EXPECT_EQ(allocator.Free(allocator.pthis, &response), MFX_ERR_NONE);
}

} // namespace
