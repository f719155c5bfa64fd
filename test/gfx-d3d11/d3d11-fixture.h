/* A Direct3D 11 device on the stand-in for tests: one scripted adapter (or the test's own
 * script), the compiler search pointed at the tests' fixture library, and helpers that
 * count the device's objects and the memory blocks left behind. */
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "d3d11-subsystem.h"
#include "log-capture.h"
#include "util/platform.h"

/* Adapters as tests script them: the stand-in's defaults with changes. */
inline d3d11_standin_adapter test_adapter(const char *description, uint32_t vendor,
					  uint32_t device_id, uint64_t vram)
{
	d3d11_standin_adapter a;
	d3d11_standin_adapter_defaults(&a);
	a.description = description;
	a.vendor_id = vendor;
	a.device_id = device_id;
	a.dedicated_video_memory = vram;
	return a;
}

inline size_t object_count(gs_device_t *device)
{
	size_t n = 0;
	for (gs_obj *obj = device->first_obj; obj; obj = obj->next)
		n++;
	return n;
}

/* Every test starts from an empty stand-in with the fixture compiler, which refuses every
 * text (so a new device's NV12 probe fails and leaves NV12 on), unless the fixture asks for
 * the run tree's compiler stand-in. */
struct d3d11_env : ::testing::Test {
	virtual const char *compiler_format() const { return TAVI_D3D11_COMPILER_FORMAT; }
	void SetUp() override
	{
		d3d11_compiler_name_format = compiler_format();
		d3d11_standin_reset();
	}
	void TearDown() override { d3d11_standin_reset(); }
};

/* A device on one default adapter, destroyed at the end; the test fails when objects of
 * the stand-in or counted memory blocks outlive it. */
struct d3d11_device_test : d3d11_env {
	gs_device_t *device = nullptr;
	long allocs_before = 0;
	long objects_before = 0;

	void SetUp() override
	{
		d3d11_env::SetUp();
		allocs_before = bnum_allocs();
		objects_before = d3d11_standin_live_objects();
		d3d11_standin_adapter a = test_adapter("Test Adapter", 0x10de, 0x1c82, 4ull << 30);
		d3d11_standin_add_adapter(&a);
		ASSERT_EQ(device_create(&device, 0), 0);
		ASSERT_NE(device, nullptr);
	}

	void TearDown() override
	{
		if (device) {
			EXPECT_EQ(object_count(device), 0u) << "objects left in the device's list";
			device_destroy(device);
		}
		EXPECT_EQ(bnum_allocs(), allocs_before) << "counted memory blocks leaked";
		EXPECT_EQ(d3d11_standin_live_objects(), objects_before) << "native objects leaked";
		d3d11_env::TearDown();
	}

	gs_texture_2d *tex2d(gs_texture_t *tex) { return static_cast<gs_texture_2d *>(tex); }

	/* Stages a 2D texture and copies the mapped rows out, each trimmed to width x bytes. */
	std::vector<uint8_t> read_back(gs_texture_t *tex, uint32_t bytes_per_pixel)
	{
		uint32_t w = gs_texture_get_width(tex), h = gs_texture_get_height(tex);
		gs_stagesurf_t *surf =
		    device_stagesurface_create(device, w, h, gs_texture_get_color_format(tex));
		EXPECT_NE(surf, nullptr);
		if (!surf)
			return {};
		device_stage_texture(device, surf, tex);
		std::vector<uint8_t> out;
		uint8_t *data = nullptr;
		uint32_t linesize = 0;
		if (gs_stagesurface_map(surf, &data, &linesize)) {
			for (uint32_t y = 0; y < h; y++)
				out.insert(out.end(), data + (size_t)y * linesize,
					   data + (size_t)y * linesize +
					       (size_t)w * bytes_per_pixel);
			gs_stagesurface_unmap(surf);
		}
		gs_stagesurface_destroy(surf);
		return out;
	}
};

/* The compiler stand-in of the run tree, found by the device's own search. */
struct d3d11_compile : d3d11_device_test {
	void *module = nullptr;
	const char *compiler_format() const override { return TAVI_D3D11_COMPILER47_FORMAT; }
	void SetUp() override
	{
		d3d11_device_test::SetUp();
		module = os_dlopen(TAVI_D3D11_COMPILER47);
		ASSERT_NE(module, nullptr);
		ASSERT_EQ(device->d3dCompile, os_dlsym(module, "D3DCompile"));
	}
	void TearDown() override
	{
		d3d11_device_test::TearDown();
		if (module)
			os_dlclose(module);
	}
	void script_failure(HRESULT hr, const char *message)
	{
		auto fail =
		    (void (*)(HRESULT, const char *))os_dlsym(module, "d3dcompile_standin_fail");
		ASSERT_NE(fail, nullptr);
		fail(hr, message);
	}
};
