/* Resources: mipmap rules, YUV pairs, image upload, data duplication, swap chains, timers,
 * shaders from files and the null-parameter checks. */
#include "unique-temp-dir.h"
#include "graphics-fixture.h"
#include "graphics/vec4.h"

#include <cstring>
#include <fstream>
#include <functional>

// Checks how resources are created, filled, queried and destroyed, by comparing the calls that
// reach the test backend and the messages in the log. The tests cover textures, vertex and index
// buffers, swap chains, timers and shaders, including what is changed or refused before the
// backend is called. Journal and log gather entries as a test runs, so tests that compare exact
// contents clear them first when earlier steps have added to them. The two warning texts are
// shared by the mipmap tests, and make_vbdata supplies the records for the vertex buffer test.
static const char *non_pow2_warning =
    "Cannot use mipmaps with a non-power-of-two texture.  Disabling mipmaps for this texture.";
static const char *render_target_warning =
    "Cannot use mipmaps with render targets.  Disabling mipmaps for this texture.";

TEST_F(GraphicsTest, TextureMipmapRules)
{
	// The array exists but its one level pointer is null. Its address is what the backend must
	// receive, so the printed address becomes part of the expected line.
	const uint8_t *levels_data[1] = {nullptr};
	std::string data = P(levels_data);
	// levels and flags are what the caller asks for; levels_out and flags_out are what the backend
	// must be given after the mipmap rules.
	struct Case {
		uint32_t cx, cy, levels, flags;
		const char *warning;
		uint32_t levels_out, flags_out;
	};
	// Mipmaps are asked for by a level count other than 1 or by GS_BUILD_MIPMAPS. When refused,
	// the count becomes 1 and just that flag is removed, so GS_DYNAMIC and GS_RENDER_TARGET
	// survive. A side of 1 does not pass as a power of two: 1x1024 with 2 levels is cut to 1. A
	// plain 1920x1080 texture with 1 level draws no warning.
	const Case cases[] = {
	    {1920, 1080, 0, 0, non_pow2_warning, 1, 0},
	    {1024, 1024, 1, GS_BUILD_MIPMAPS | GS_RENDER_TARGET, render_target_warning, 1,
	     GS_RENDER_TARGET},
	    {1, 1024, 2, 0, non_pow2_warning, 1, 0},
	    {1000, 1000, 1, GS_BUILD_MIPMAPS | GS_DYNAMIC, non_pow2_warning, 1, GS_DYNAMIC},
	    {256, 256, 0, GS_BUILD_MIPMAPS, nullptr, 0, GS_BUILD_MIPMAPS},
	    {256, 512, 9, 0, nullptr, 9, 0},
	    {1920, 1080, 1, 0, nullptr, 1, 0},
	};

	for (const Case &c : cases) {
		SCOPED_TRACE(std::to_string(c.cx) + "x" + std::to_string(c.cy));
		log.clear();
		backend.clear_journal();
		gs_texture_t *tex =
		    gs_texture_create(c.cx, c.cy, GS_RGBA, c.levels, levels_data, c.flags);
		ASSERT_NE(tex, nullptr);

		EXPECT_EQ(log.count(), c.warning ? 1u : 0u);
		if (c.warning) {
			EXPECT_EQ(log.count(LOG_WARNING, c.warning), 1);
		}
		// Comparing the whole journal also shows that one request leads to one backend call. The 3
		// is the number for GS_RGBA.
		EXPECT_EQ(calls(),
			  std::vector<std::string>{
			      "device_texture_create(" + D() + ", " + std::to_string(c.cx) + ", " +
			      std::to_string(c.cy) + ", 3, " + std::to_string(c.levels_out) + ", " +
			      data + ", " + std::to_string(c.flags_out) + ")"});
		gs_texture_destroy(tex);
	}
}

TEST_F(GraphicsTest, CubeRenderTargetStartsEmptyWhile2DKeepsItsData)
{
	// The face pointers are null but the array has an address, so the journal can tell forwarded
	// data from data that was dropped and prints as (nil).
	const uint8_t *faces[6] = {};
	// Both render targets are cut from 4 levels to 1 with a warning, but the cube also loses its
	// data pointer while the 2D texture keeps it.
	gs_texture_t *cube = gs_cubetexture_create(256, GS_RGBA, 4, faces, GS_RENDER_TARGET);
	gs_texture_t *flat = gs_texture_create(256, 256, GS_RGBA, 4, faces, GS_RENDER_TARGET);
	// A cube of size 100 with 0 levels breaks the power-of-two rule: it is cut to 1 level but, not
	// being a render target, keeps its data.
	gs_texture_t *odd = gs_cubetexture_create(100, GS_RGBA, 0, faces, 0);
	// Volume textures skip these rules: 100x3x7 with 5 levels and GS_BUILD_MIPMAPS goes through
	// unchanged, which is why the warnings counted below come from the other three textures.
	gs_texture_t *vol = gs_voltexture_create(100, 3, 7, GS_R8, 5, faces, GS_BUILD_MIPMAPS);

	std::vector<std::string> expected = {
	    "device_cubetexture_create(" + D() + ", 256, 3, 1, (nil), 4)",
	    "device_texture_create(" + D() + ", 256, 256, 3, 1, " + P(faces) + ", 4)",
	    "device_cubetexture_create(" + D() + ", 100, 3, 1, " + P(faces) + ", 0)",
	    "device_voltexture_create(" + D() + ", 100, 3, 7, 2, 5, " + P(faces) + ", 1)",
	};
	EXPECT_EQ(calls("device_"), expected);
	EXPECT_EQ(log.count(LOG_WARNING, render_target_warning), 2);
	EXPECT_EQ(log.count(LOG_WARNING, non_pow2_warning), 1);

	EXPECT_EQ(gs_cubetexture_get_size(cube), 256u);
	EXPECT_EQ(gs_cubetexture_get_color_format(cube), GS_RGBA);
	EXPECT_EQ(gs_voltexture_get_depth(vol), 7u);
	EXPECT_EQ(gs_voltexture_get_width(vol), 100u);
	EXPECT_EQ(gs_voltexture_get_height(vol), 3u);
	EXPECT_EQ(gs_voltexture_get_color_format(vol), GS_R8);
	EXPECT_EQ(gs_get_texture_type(cube), GS_TEXTURE_CUBE);
	EXPECT_EQ(gs_get_texture_type(vol), GS_TEXTURE_3D);
	EXPECT_EQ(gs_get_texture_type(flat), GS_TEXTURE_2D);
	gs_cubetexture_set_image(cube, 0, nullptr, 0, false);

	gs_cubetexture_destroy(cube);
	gs_cubetexture_destroy(odd);
	gs_texture_destroy(flat);
	gs_voltexture_destroy(vol);
}

TEST_F(GraphicsTest, YuvPairsRefuseOddSizesAndFallBackToPlainTextures)
{
	// A marker address that is never dereferenced. Starting from null could not show whether a
	// refused call had written null to the outputs.
	gs_texture_t *const untouched = reinterpret_cast<gs_texture_t *>(0x10);
	gs_texture_t *y = untouched, *uv = untouched;

	// One odd side is enough to refuse the pair: the width in the first call, the height in the
	// second.
	EXPECT_FALSE(gs_texture_create_nv12(&y, &uv, 1921, 1080, 0));
	EXPECT_FALSE(gs_texture_create_p010(&y, &uv, 1920, 1081, 0));
	EXPECT_EQ(y, untouched);
	EXPECT_EQ(uv, untouched);
	EXPECT_EQ(log.count(LOG_ERROR, "NV12 textures must have dimensions divisible by 2."), 1);
	EXPECT_EQ(log.count(LOG_ERROR, "P010 textures must have dimensions divisible by 2."), 1);
	// The staging surface shares the NV12 message, so the count for that text rises from 1 to 2.
	EXPECT_EQ(gs_stagesurface_create_nv12(3, 2), nullptr);
	EXPECT_EQ(log.count(LOG_ERROR, "NV12 textures must have dimensions divisible by 2."), 2);
	EXPECT_TRUE(calls("device_").empty());

	// The fallback builds two ordinary textures: luma at full size and chroma at half size in both
	// directions, so 1920x1080 gives 960x540. P010 uses the 16-bit formats in place of the 8-bit
	// ones.
	struct Case {
		bool p010;
		enum gs_color_format luma, chroma;
	};
	for (const Case &c : {Case{false, GS_R8, GS_R8G8}, Case{true, GS_R16, GS_RG16}}) {
		ASSERT_TRUE(c.p010 ? gs_texture_create_p010(&y, &uv, 1920, 1080, GS_DYNAMIC)
				   : gs_texture_create_nv12(&y, &uv, 1920, 1080, GS_DYNAMIC));
		EXPECT_EQ(gs_texture_get_width(y), 1920u);
		EXPECT_EQ(gs_texture_get_height(y), 1080u);
		EXPECT_EQ(gs_texture_get_color_format(y), c.luma);
		EXPECT_EQ(gs_texture_get_width(uv), 960u);
		EXPECT_EQ(gs_texture_get_height(uv), 540u);
		EXPECT_EQ(gs_texture_get_color_format(uv), c.chroma);
		gs_texture_destroy(y);
		gs_texture_destroy(uv);
	}

	backend.control()->native_nv12 = true;
	backend.clear_journal();
	ASSERT_TRUE(gs_texture_create_nv12(&y, &uv, 64, 32, 0));
	// The open bracket in the filter keeps out calls whose names merely begin the same way, so
	// this counts plain texture creations alone.
	EXPECT_TRUE(calls("device_texture_create(").empty()) << "native pair expected";
	EXPECT_TRUE(gs_nv12_available());
	gs_texture_destroy(y);
	gs_texture_destroy(uv);
}

TEST_F(GraphicsTest, FailedFallbackPairLeavesNoTexture)
{
	// Failing the first creation leaves nothing to undo. Failing the second means that the luma
	// texture already exists and must be destroyed again, and both outputs must end up null.
	for (int failing : {1, 2}) {
		SCOPED_TRACE(failing);
		// The failure position is compared with a running count, so the count is reset to make it
		// relative to this pair.
		backend.control()->texture_creates = 0;
		backend.control()->texture_failures_at = failing;
		gs_texture_t *y = nullptr, *uv = nullptr;

		EXPECT_FALSE(gs_texture_create_nv12(&y, &uv, 16, 16, 0));
		EXPECT_EQ(y, nullptr);
		EXPECT_EQ(uv, nullptr);
		EXPECT_EQ(backend.live_objects(), 3ul) << "device and the two default buffers only";
	}
}

TEST_F(GraphicsTest, SetImageCopiesRowsWithinBothLineSizes)
{
	// A BGRA row holds 1920 * 4 = 7680 bytes, while the source rows are 8000 bytes apart. Copying
	// must take the smaller of the two line sizes and still step through the source by 8000, which
	// skips 320 bytes per row.
	const uint32_t width = 1920, height = 4, src_linesize = 8000;
	backend.control()->map_linesize = 7680;
	gs_texture_t *tex = gs_texture_create(width, height, GS_BGRA, 1, nullptr, GS_DYNAMIC);
	std::vector<uint8_t> src(src_linesize * height);
	for (uint32_t row = 0; row < height; row++)
		memset(src.data() + row * src_linesize, 'a' + row, src_linesize);

	for (bool flip : {false, true}) {
		SCOPED_TRACE(flip);
		gs_texture_set_image(tex, src.data(), src_linesize, flip);
		uint8_t *ptr;
		uint32_t linesize;
		ASSERT_TRUE(gs_texture_map(tex, &ptr, &linesize));
		ASSERT_EQ(linesize, 7680u);
		for (uint32_t row = 0; row < height; row++) {
			// Rows are filled with 'a' to 'd'. Flipped, row 0 expects 'a' + 4 - 1 - 0 = 'd' and
			// row 3 expects 'a'.
			uint8_t expect = (uint8_t)('a' + (flip ? height - 1 - row : row));
			EXPECT_EQ(ptr[row * linesize], expect);
			// The first and last byte of the row are both checked, so a copy that stops short of
			// offset 7679 is noticed.
			EXPECT_EQ(ptr[row * linesize + linesize - 1], expect);
		}
		gs_texture_unmap(tex);
	}

	/* Equal line sizes: one block. */
	backend.control()->map_linesize = 0;
	// A row is 2 * 4 = 8 bytes in the source and the mapping, so the two rows are adjacent and all
	// 16 bytes can be compared in one go.
	gs_texture_t *same = gs_texture_create(2, 2, GS_BGRA, 1, nullptr, GS_DYNAMIC);
	const uint8_t pixels[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
	gs_texture_set_image(same, pixels, 8, false);
	uint8_t *ptr;
	uint32_t linesize;
	ASSERT_TRUE(gs_texture_map(same, &ptr, &linesize));
	EXPECT_EQ(memcmp(ptr, pixels, 16), 0);

	gs_texture_destroy(same);
	gs_texture_destroy(tex);
}

// Builds a record with points, colours and two texture sets, leaving normals and tangents unset.
// The arrays come from bzalloc because gs_vbdata_destroy, or a buffer that takes the record over,
// releases them. The caller owns the result until then.
static struct gs_vb_data *make_vbdata(size_t num)
{
	struct gs_vb_data *vbd = gs_vbdata_create();
	vbd->num = num;
	// A vec3 takes 16 bytes in an array, not 12, because it is padded to four floats.
	vbd->points = (struct vec3 *)bzalloc(16 * num);
	vbd->colors = (uint32_t *)bzalloc(4 * num);
	vbd->num_tex = 2;
	vbd->tvarray = (struct gs_texcoord_set *)bzalloc(sizeof(struct gs_texcoord_set) * 2);
	vbd->tvarray[0].width = 2;
	// Each set needs width * 4 bytes per vertex: 8 for the two floats here and 16 for the four
	// floats of set 1.
	vbd->tvarray[0].array = bzalloc(2 * 4 * num);
	vbd->tvarray[1].width = 4;
	vbd->tvarray[1].array = bzalloc(4 * 4 * num);
	// Each entry stores its own index, so a test can tell which vertex it reads. In set 1 the
	// index sits in the fourth float, which a copy made with too small a width would miss.
	for (size_t i = 0; i < num; i++) {
		vbd->points[i].x = (float)i;
		vbd->colors[i] = (uint32_t)i;
		((float *)vbd->tvarray[1].array)[4 * i + 3] = (float)i;
	}
	return vbd;
}

TEST_F(GraphicsTest, VertexBufferDuplicatesOnlyWithTheFlag)
{
	struct gs_vb_data *mine = make_vbdata(5);
	gs_vertbuffer_t *copy = gs_vertexbuffer_create(mine, GS_DUP_BUFFER);
	struct gs_vb_data *theirs = gs_vertexbuffer_get_data(copy);
	ASSERT_NE(theirs, mine);
	EXPECT_EQ(theirs->num, 5u);
	EXPECT_EQ(theirs->normals, nullptr);
	EXPECT_EQ(theirs->tangents, nullptr);
	EXPECT_EQ(theirs->points[4].x, 4.0f);
	EXPECT_EQ(theirs->colors[3], 3u);
	ASSERT_EQ(theirs->num_tex, 2u);
	EXPECT_EQ(theirs->tvarray[1].width, 4u);
	// Vertex 4 starts at float 16, and its fourth component is float 19, the last of the 5 * 4
	// floats in the set.
	EXPECT_EQ(((float *)theirs->tvarray[1].array)[4 * 4 + 3], 4.0f);
	EXPECT_NE(calls("device_vertexbuffer_create")[0].find(", 5, 16)"), std::string::npos);
	gs_vbdata_destroy(mine); /* the caller keeps its own record */
	// The source record is gone by now, so this flush relies on the copy having its own arrays.
	gs_vertexbuffer_flush(copy);

	struct gs_vb_data *given = make_vbdata(3);
	// Without GS_DUP_BUFFER the buffer takes over the record itself. That is why given is not
	// destroyed here; it goes with owner.
	gs_vertbuffer_t *owner = gs_vertexbuffer_create(given, 0);
	EXPECT_EQ(gs_vertexbuffer_get_data(owner), given);

	// The direct flush borrows theirs for the upload and leaves owner's record in place. theirs
	// belongs to copy, so copy has to live until this call is done.
	gs_vertexbuffer_flush_direct(owner, theirs);
	gs_vertexbuffer_destroy(copy);
	gs_vertexbuffer_destroy(owner);
}

TEST_F(GraphicsTest, IndexBufferDuplicatesBySize)
{
	// The last value doesn't fit in 16 bits, so a copy that used the narrow index size would fail
	// the comparison over 6 * 4 = 24 bytes.
	uint32_t wide[6] = {1, 2, 3, 4, 5, 0xfffffff};
	gs_indexbuffer_t *ib = gs_indexbuffer_create(GS_UNSIGNED_LONG, wide, 6, GS_DUP_BUFFER);
	ASSERT_NE(gs_indexbuffer_get_data(ib), (void *)wide);
	EXPECT_EQ(memcmp(gs_indexbuffer_get_data(ib), wide, 24), 0);
	EXPECT_EQ(gs_indexbuffer_get_num_indices(ib), 6u);
	EXPECT_EQ(gs_indexbuffer_get_type(ib), GS_UNSIGNED_LONG);
	gs_indexbuffer_flush(ib);
	gs_indexbuffer_flush_direct(ib, wide);
	gs_indexbuffer_destroy(ib);

	uint16_t narrow[3] = {7, 8, 9};
	ib = gs_indexbuffer_create(GS_UNSIGNED_SHORT, narrow, 3, GS_DUP_BUFFER);
	// Three 16-bit indices take 6 bytes; the size of the copy follows the index type.
	EXPECT_EQ(memcmp(gs_indexbuffer_get_data(ib), narrow, 6), 0);
	gs_indexbuffer_destroy(ib);

	// Without the flag the buffer keeps this pointer and frees it when destroyed, so it needs a
	// block from the library's allocator and not an array on the stack.
	uint16_t *owned = (uint16_t *)bmemdup(narrow, sizeof(narrow));
	ib = gs_indexbuffer_create(GS_UNSIGNED_SHORT, owned, 3, 0);
	EXPECT_EQ(gs_indexbuffer_get_data(ib), (void *)owned);
	gs_indexbuffer_destroy(ib);
}

TEST_F(GraphicsTest, SwapChainChecksItsDataAndAsksForAtLeastOneBuffer)
{
	// The fourth value asks for 0 back buffers, which must reach the backend as 1. The request for
	// 3 below is passed on as it is.
	struct gs_init_data data = {nullptr, 640, 480, 0, GS_BGRA, GS_ZS_NONE, 1};
	gs_swapchain_t *one = gs_swapchain_create(&data);
	data.num_backbuffers = 3;
	gs_swapchain_t *three = gs_swapchain_create(&data);

	std::vector<std::string> expected = {
	    "device_swapchain_create(" + D() + ", (nil), 640, 480, 1, 5, 0, 1)",
	    "device_swapchain_create(" + D() + ", (nil), 640, 480, 3, 5, 0, 1)",
	};
	EXPECT_EQ(calls(), expected);

	// A null record is refused with a debug message before the backend is involved. The journal
	// was compared above, so this call doesn't affect it.
	EXPECT_EQ(gs_swapchain_create(nullptr), nullptr);
	EXPECT_EQ(log.count(LOG_DEBUG, "gs_swapchain_create: Null 'data' parameter"), 1);

	gs_swapchain_destroy(one);
	gs_swapchain_destroy(three);
}

TEST_F(GraphicsTest, TimersAndNullTimerRanges)
{
	gs_timer_t *timer = gs_timer_create();
	uint64_t ticks = 0;
	gs_timer_begin(timer);
	gs_timer_end(timer);
	EXPECT_TRUE(gs_timer_get_data(timer, &ticks));
	EXPECT_EQ(ticks, 1000u);
	gs_timer_destroy(timer);

	gs_timer_range_t *range = gs_timer_range_create();
	// Here the range is null by design of the test: a backend may have no range object, and the
	// calls below must cope with that.
	ASSERT_EQ(range, nullptr);
	// Both outputs start with values other than the expected ones, so the checks show that they
	// were written.
	bool disjoint = true;
	uint64_t frequency = 0;
	EXPECT_TRUE(gs_timer_range_get_data(range, &disjoint, &frequency));
	EXPECT_FALSE(disjoint);
	EXPECT_EQ(frequency, 1000000000u);
	// A null range is still passed on to the backend and its answer used, in contrast to begin,
	// end and destroy below, which stop short of the backend.
	EXPECT_EQ(calls("gs_timer_range_get_data"),
		  std::vector<std::string>{"gs_timer_range_get_data((nil))"});

	backend.clear_journal();
	gs_timer_range_begin(range);
	gs_timer_range_end(range);
	gs_timer_range_destroy(range);
	gs_timer_begin(nullptr);
	gs_timer_end(nullptr);
	// Begin and end on null timers and ranges, and destroying a null range, do nothing and log
	// nothing, unlike most of the null checks in NullArgumentsAreRefusedByName.
	EXPECT_TRUE(calls().empty());
	EXPECT_EQ(log.count(), 0u);
}

TEST_F(GraphicsTest, ShadersFromFiles)
{
	std::string path = unique_temp_dir() + "/gfx-test-shader.effect";
	{
		// The inner block closes the stream, so the text is on disk before the shader loaders open
		// the file.
		std::ofstream out(path);
		out << "float4 main() : TARGET { return 1; }";
	}
	char *error = nullptr;
	gs_shader_t *vs = gs_vertexshader_create_from_file(path.c_str(), &error);
	gs_shader_t *ps = gs_pixelshader_create_from_file(path.c_str(), nullptr);
	ASSERT_NE(vs, nullptr);
	ASSERT_NE(ps, nullptr);
	// The loader hands over the file's content as the shader text and the path as its name. The
	// error pointer goes through as given, including a null one.
	std::vector<std::string> expected = {
	    "device_vertexshader_create(" + D() + ", \"float4 main() : TARGET { return 1; }\", \"" +
		path + "\", " + P(&error) + ")",
	    "device_pixelshader_create(" + D() + ", \"float4 main() : TARGET { return 1; }\", \"" +
		path + "\", (nil))",
	};
	EXPECT_EQ(calls(), expected);
	gs_shader_destroy(vs);
	gs_shader_destroy(ps);
	std::remove(path.c_str());

	std::string missing = unique_temp_dir() + "/gfx-no-such-shader.effect";
	// A file that can't be read gives null and one error naming the shader kind and the path. The
	// error output is optional, so null is accepted for it.
	EXPECT_EQ(gs_vertexshader_create_from_file(missing.c_str(), nullptr), nullptr);
	EXPECT_EQ(gs_pixelshader_create_from_file(missing.c_str(), nullptr), nullptr);
	EXPECT_EQ(log.count(LOG_ERROR, "Could not load vertex shader file '" + missing + "'"), 1);
	EXPECT_EQ(log.count(LOG_ERROR, "Could not load pixel shader file '" + missing + "'"), 1);
}

TEST_F(GraphicsTest, ShaderParametersAreForwarded)
{
	gs_shader_t *vs = gs_vertexshader_create("text", "file", nullptr);
	gs_sparam_t *viewproj = gs_shader_get_viewproj_matrix(vs);
	// Lookup by name must return the same parameter object as the dedicated accessor, and index 1
	// the same object as the world matrix accessor.
	EXPECT_EQ(gs_shader_get_param_by_name(vs, "ViewProj"), viewproj);
	EXPECT_EQ(gs_shader_get_param_by_idx(vs, 1), gs_shader_get_world_matrix(vs));
	EXPECT_EQ(gs_shader_get_num_params(vs), 2);
	struct gs_shader_param_info info;
	gs_shader_get_param_info(viewproj, &info);
	EXPECT_EQ(info.type, GS_SHADER_PARAM_MATRIX4X4);

	struct vec4 v;
	vec4_set(&v, 1, 2, 3, 4);
	// Clears the creation and lookup calls, so that the journal below holds the setter calls
	// alone.
	backend.clear_journal();
	// One matrix parameter is used for each setter, although the types don't match: the calls are
	// forwarded without a type check. The size 16 is that of the four floats in v.
	gs_shader_set_vec4(viewproj, &v);
	gs_shader_set_float(viewproj, 0.5f);
	gs_shader_set_int(viewproj, -3);
	gs_shader_set_bool(viewproj, true);
	gs_shader_set_texture(viewproj, nullptr);
	gs_shader_set_val(viewproj, &v, 16);
	gs_shader_set_default(viewproj);
	gs_shader_set_next_sampler(viewproj, nullptr);
	std::string p = P(viewproj);
	std::vector<std::string> expected = {
	    "gs_shader_set_vec4(" + p + ", 1, 2, 3, 4)",
	    "gs_shader_set_float(" + p + ", 0.5)",
	    "gs_shader_set_int(" + p + ", -3)",
	    "gs_shader_set_bool(" + p + ", true)",
	    "gs_shader_set_texture(" + p + ", (nil))",
	    "gs_shader_set_val(" + p + ", " + P(&v) + ", 16)",
	    "gs_shader_set_default(" + p + ")",
	    "gs_shader_set_next_sampler(" + p + ", (nil))",
	};
	EXPECT_EQ(calls(), expected);
	gs_shader_destroy(vs);
}

TEST_F(GraphicsTest, NullArgumentsAreRefusedByName)
{
	// Live objects for the cases that need a valid argument next to the null one, so that the null
	// under test is what gets refused.
	gs_texture_t *tex = gs_texture_create(4, 4, GS_BGRA, 1, nullptr, 0);
	gs_stagesurf_t *surf = gs_stagesurface_create(4, 4, GS_BGRA);
	gs_shader_t *shader = gs_pixelshader_create("text", nullptr, nullptr);
	gs_timer_t *timer = gs_timer_create();
	uint8_t *ptr;
	uint32_t linesize;
	uint64_t ticks;
	bool disjoint;
	// line is the exact debug message. refused makes the call and reports whether it returned its
	// neutral value; functions that return nothing simply give true, so the log alone decides for
	// them.
	struct Case {
		const char *line;
		std::function<bool()> refused;
	};
	// The neutral value depends on the return type: 0, null, false, GS_UNKNOWN, but GS_TEXTURE_2D
	// for a texture type and GS_UNSIGNED_SHORT for an index type. A null timer range is itself
	// accepted, so that case fails on its frequency output.
	const Case cases[] = {
	    {"gs_texture_get_width: Null 'tex' parameter",
	     [] { return gs_texture_get_width(nullptr) == 0; }},
	    {"gs_texture_get_color_format: Null 'tex' parameter",
	     [] { return gs_texture_get_color_format(nullptr) == GS_UNKNOWN; }},
	    {"gs_texture_map: Null 'ptr' parameter",
	     [&] { return !gs_texture_map(tex, nullptr, &linesize); }},
	    {"gs_texture_map: Null 'linesize' parameter",
	     [&] { return !gs_texture_map(tex, &ptr, nullptr); }},
	    {"gs_texture_set_image: Null 'data' parameter",
	     [&] {
		     gs_texture_set_image(tex, nullptr, 16, false);
		     return true;
	     }},
	    {"gs_texture_get_obj: Null 'tex' parameter",
	     [] { return gs_texture_get_obj(nullptr) == nullptr; }},
	    {"gs_texture_is_rect: Null 'tex' parameter",
	     [] { return !gs_texture_is_rect(nullptr); }},
	    {"gs_get_texture_type: Null 'texture' parameter",
	     [] { return gs_get_texture_type(nullptr) == GS_TEXTURE_2D; }},
	    {"gs_texture_get_dc: Null 'gdi_tex' parameter",
	     [] { return gs_texture_get_dc(nullptr) == nullptr; }},
	    {"gs_copy_texture: Null 'src' parameter",
	     [&] {
		     gs_copy_texture(tex, nullptr);
		     return true;
	     }},
	    {"gs_copy_texture_region: Null 'dst' parameter",
	     [&] {
		     gs_copy_texture_region(nullptr, 0, 0, tex, 0, 0, 1, 1);
		     return true;
	     }},
	    {"gs_cubetexture_get_size: Null 'cubetex' parameter",
	     [] { return gs_cubetexture_get_size(nullptr) == 0; }},
	    {"gs_voltexture_get_depth: Null 'voltex' parameter",
	     [] { return gs_voltexture_get_depth(nullptr) == 0; }},
	    {"gs_stagesurface_get_height: Null 'stagesurf' parameter",
	     [] { return gs_stagesurface_get_height(nullptr) == 0; }},
	    {"gs_stagesurface_map: Null 'data' parameter",
	     [&] { return !gs_stagesurface_map(surf, nullptr, &linesize); }},
	    {"gs_samplerstate_create: Null 'info' parameter",
	     [] { return gs_samplerstate_create(nullptr) == nullptr; }},
	    {"gs_vertexshader_create: Null 'shader' parameter",
	     [] { return gs_vertexshader_create(nullptr, "f", nullptr) == nullptr; }},
	    {"gs_vertexshader_create_from_file: Null 'file' parameter",
	     [] { return gs_vertexshader_create_from_file(nullptr, nullptr) == nullptr; }},
	    {"gs_shader_get_param_by_name: Null 'name' parameter",
	     [&] { return gs_shader_get_param_by_name(shader, nullptr) == nullptr; }},
	    {"gs_shader_get_num_params: Null 'shader' parameter",
	     [] { return gs_shader_get_num_params(nullptr) == 0; }},
	    {"gs_shader_get_param_info: Null 'param' parameter",
	     [] {
		     // Both arguments are null but one message is expected, so checking stops at the first
		     // one, 'param'.
		     gs_shader_get_param_info(nullptr, nullptr);
		     return true;
	     }},
	    {"gs_shader_set_matrix4: Null 'val' parameter",
	     [&] {
		     // The parameter has to be real for 'val' to be the argument refused. Looking it up is
		     // the one call in the table that reaches the backend, which explains the journal size
		     // of 1 checked after the loop.
		     gs_shader_set_matrix4(gs_shader_get_viewproj_matrix(shader), nullptr);
		     return true;
	     }},
	    {"gs_shader_set_float: Null 'param' parameter",
	     [] {
		     gs_shader_set_float(nullptr, 1);
		     return true;
	     }},
	    {"gs_vertexbuffer_flush: Null 'vertbuffer' parameter",
	     [] {
		     gs_vertexbuffer_flush(nullptr);
		     return true;
	     }},
	    {"gs_vertexbuffer_get_data: Null 'vertbuffer' parameter",
	     [] { return gs_vertexbuffer_get_data(nullptr) == nullptr; }},
	    {"gs_indexbuffer_get_type: Null 'indexbuffer' parameter",
	     [] { return gs_indexbuffer_get_type(nullptr) == GS_UNSIGNED_SHORT; }},
	    {"gs_timer_get_data: Null 'ticks' parameter",
	     [&] { return !gs_timer_get_data(timer, nullptr); }},
	    {"gs_timer_get_data: Null 'timer' parameter",
	     [&] { return !gs_timer_get_data(nullptr, &ticks); }},
	    {"gs_timer_range_get_data: Null 'frequency' parameter",
	     [&] { return !gs_timer_range_get_data(nullptr, &disjoint, nullptr); }},
	    {"gs_duplicator_update_frame: Null 'duplicator' parameter",
	     [] { return !gs_duplicator_update_frame(nullptr); }},
	    {"gs_get_duplicator_monitor_info: Null 'monitor_info' parameter",
	     [] { return !gs_get_duplicator_monitor_info(0, nullptr); }},
	};

	backend.clear_journal();
	for (const Case &c : cases) {
		SCOPED_TRACE(c.line);
		log.clear();
		EXPECT_TRUE(c.refused());
		EXPECT_EQ(log.count(LOG_DEBUG, c.line), 1);
		// The total must be 1 too, so a refusal may not produce a second message from deeper in
		// the library.
		EXPECT_EQ(log.count(), 1u);
	}
	EXPECT_EQ(calls().size(), 1u) << "only the viewproj lookup reaches the backend";

	/* Destroy operations ignore null silently. */
	log.clear();
	gs_texture_destroy(nullptr);
	gs_cubetexture_destroy(nullptr);
	gs_voltexture_destroy(nullptr);
	gs_stagesurface_destroy(nullptr);
	gs_zstencil_destroy(nullptr);
	gs_samplerstate_destroy(nullptr);
	gs_shader_destroy(nullptr);
	gs_vertexbuffer_destroy(nullptr);
	gs_indexbuffer_destroy(nullptr);
	gs_timer_destroy(nullptr);
	gs_swapchain_destroy(nullptr);
	gs_duplicator_destroy(nullptr);
	EXPECT_EQ(log.count(), 0u);
	// Still just the earlier lookup: destroying null doesn't reach the backend either.
	EXPECT_EQ(calls().size(), 1u);

	gs_timer_destroy(timer);
	gs_shader_destroy(shader);
	gs_stagesurface_destroy(surf);
	gs_texture_destroy(tex);
}

TEST_F(GraphicsTest, OptionalFeaturesForwardWhenPresent)
{
	struct gs_monitor_info info = {};
	// The rotation of 90 and the monitor index 3 are the test backend's fixed answers. Seeing them
	// here shows that the optional entry points were called and their results passed back.
	EXPECT_TRUE(gs_get_duplicator_monitor_info(2, &info));
	EXPECT_EQ(info.rotation_degrees, 90);
	EXPECT_EQ(gs_duplicator_get_monitor_index(&info), 3);
	gs_duplicator_t *dup = gs_duplicator_create(1);
	EXPECT_TRUE(gs_duplicator_update_frame(dup));
	EXPECT_EQ(gs_duplicator_get_texture(dup), nullptr);
	gs_duplicator_destroy(dup);

	// The address of info serves as the object to wrap here, and again below as the user data of
	// the loss callbacks.
	gs_texture_t *tex = gs_texture_wrap_obj(&info);
	EXPECT_EQ(gs_texture_get_shared_handle(tex), 42u);
	EXPECT_EQ(gs_texture_acquire_sync(tex, 9, 100), 0);
	EXPECT_EQ(gs_texture_release_sync(tex, 9), 0);
	EXPECT_TRUE(gs_shared_texture_available());
	EXPECT_FALSE(gs_gdi_texture_available());
	gs_stagesurf_t *surf = gs_stagesurface_create_p010(8, 8);
	EXPECT_NE(surf, nullptr);

	// Both callbacks are null; what matters is the third field. Registering takes the whole record
	// while unregistering takes just this data pointer, and the two journal lines must show the
	// same address.
	struct gs_device_loss loss = {nullptr, nullptr, &info};
	gs_register_loss_callbacks(&loss);
	gs_unregister_loss_callbacks(&info);
	std::vector<std::string> expected = {
	    "device_register_loss_callbacks(" + D() + ", " + P(&info) + ")",
	    "device_unregister_loss_callbacks(" + D() + ", " + P(&info) + ")",
	};
	// The journal wasn't cleared in this test, so the lines are picked out by prefix instead of
	// comparing the whole list.
	EXPECT_EQ(calls("device_register_loss_callbacks")[0], expected[0]);
	EXPECT_EQ(calls("device_unregister_loss_callbacks")[0], expected[1]);

	gs_stagesurface_destroy(surf);
	gs_texture_destroy(tex);
}
