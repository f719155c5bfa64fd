/* Immediate-mode capture (one-shot and new-buffer) and sprites. */
#include "graphics-fixture.h"
#include "graphics/vec2.h"
#include "graphics/vec3.h"

#include <array>
#include <cstring>

// Drives immediate-mode captures and sprite draws, then checks the backend journal, the log and
// the vertex arrays they leave behind. A capture started with false fills the shared
// graphics->immediate_vertbuffer, while one started with true ends up in a buffer of its own,
// which gs_render_stop draws and destroys or gs_render_save hands to the caller. Sprites rewrite
// the four vertices of graphics->sprite_buffer. The helpers read the two shared buffers through
// the exports table and build the expected journal text, and joined() drops those data reads so
// that they don't disturb the comparison.
class ImmediateTest : public GraphicsTest
{
      protected:
	gs_vb_data *immediate_data() const
	{
		return graphics->exports.gs_vertexbuffer_get_data(graphics->immediate_vertbuffer);
	}
	gs_vb_data *sprite_data() const
	{
		return graphics->exports.gs_vertexbuffer_get_data(graphics->sprite_buffer);
	}
	// Expected journal of one draw without indices: flush, load the vertex buffer, clear the index
	// buffer with a null, then draw from vertex 0. One-shot captures pass their vertex count,
	// sprites pass 0.
	std::string draw_lines(gs_vertbuffer_t *vb, int mode, uint32_t count) const
	{
		return "gs_vertexbuffer_flush(" + P(vb) + ")|device_load_vertexbuffer(" + D() +
		       ", " + P(vb) + ")|device_load_indexbuffer(" + D() + ", (nil))|device_draw(" +
		       D() + ", " + std::to_string(mode) + ", 0, " + std::to_string(count) + ")";
	}
	std::string joined() const
	{
		std::string out;
		// rfind with position 0 is a starts-with test. The separator goes between lines, so a
		// journal without other calls gives an empty string, which StopWithoutVerticesDrawsNothing
		// compares against.
		for (const std::string &l : calls())
			if (l.rfind("gs_vertexbuffer_get_data", 0) != 0)
				out += (out.empty() ? "" : "|") + l;
		return out;
	}
	/* The sprite buffer as (x, y, u, v) per vertex. */
	std::vector<std::array<float, 4>> sprite_quad() const
	{
		gs_vb_data *data = sprite_data();
		// Texture set 0 is read as vec2, so this holds only while the sprite buffer keeps two
		// floats per vertex there. The vertices come in strip order: (0, 0), (cx, 0), (0, cy),
		// (cx, cy).
		const vec2 *uv = (const vec2 *)data->tvarray[0].array;
		std::vector<std::array<float, 4>> out;
		for (int i = 0; i < 4; i++)
			out.push_back({data->points[i].x, data->points[i].y, uv[i].x, uv[i].y});
		return out;
	}
};

TEST_F(ImmediateTest, OneShotCaptureIsBoundedAt512Vertices)
{
	gs_render_start(false);
	// One call more than the limit of 512, so exactly one is refused and logged, and the 512
	// accepted vertices are still drawn.
	for (int i = 0; i < 513; i++)
		gs_vertex2f((float)i, 1.0f);
	gs_render_stop(GS_TRIS);

	EXPECT_EQ(log.count(LOG_ERROR, "gs_vertex: tried to use over 512 for immediate rendering"),
		  1);
	EXPECT_EQ(joined(), draw_lines(graphics->immediate_vertbuffer, GS_TRIS, 512));
	// The last slot keeps the vertex with x = 511. The refused one, with x = 512, must not
	// overwrite it.
	EXPECT_EQ(immediate_data()->points[511].x, 511.0f);
}

TEST_F(ImmediateTest, OneShotLimitNamesEachFamily)
{
	gs_render_start(false);
	// Normals, colours and texture coordinates are each counted on their own: 513 calls of each
	// give one error per name, although no vertex is ever added.
	for (int i = 0; i < 513; i++) {
		gs_normal3f(0, 0, 1);
		gs_color(0xff00ff00);
		gs_texcoord(0, 0, 0);
	}
	gs_render_stop(GS_POINTS);

	for (const char *family : {"gs_normal", "gs_color", "gs_texcoord"})
		EXPECT_EQ(
		    log.count(LOG_ERROR, std::string(family) +
					     ": tried to use over 512 for immediate rendering"),
		    1);
	EXPECT_TRUE(calls("device_draw").empty()) << "no points, nothing drawn";
}

TEST_F(ImmediateTest, OneShotWithoutColoursDrawsOpaqueWhite)
{
	// The immediate buffer is shared between captures, so a stale colour is planted at vertex 2.
	// Without the white fill, a capture that sets no colours would draw with this leftover.
	immediate_data()->colors[2] = 0x12345678;
	gs_render_start(false);
	gs_vertex3f(0, 0, 0);
	gs_vertex3f(1, 0, 0);
	gs_vertex3f(0, 1, 0);
	gs_vertex3f(1, 1, 0);
	gs_render_stop(GS_TRISTRIP);

	for (int i = 0; i < 4; i++)
		EXPECT_EQ(immediate_data()->colors[i], 0xFFFFFFFFu);
	EXPECT_EQ(joined(), draw_lines(graphics->immediate_vertbuffer, GS_TRISTRIP, 4));
}

TEST_F(ImmediateTest, CountMismatchesAreLoggedAndTheShortestCountIsDrawn)
{
	// The expected count is the smallest of the 10 vertices and the attribute counts that aren't
	// zero. Zero means that the attribute isn't used and is no mismatch: 8 normals, 6 colours and
	// 9 coordinates draw 6 vertices, while 5 colours alone draw 5.
	struct Case {
		int normals, colors, texcoords;
		uint32_t drawn;
		std::vector<const char *> lines;
	};
	const Case cases[] = {
	    {0, 5, 0, 5, {"gs_render_stop: color count does not match vertex count"}},
	    {7, 0, 0, 7, {"gs_render_stop: normal count does not match vertex count"}},
	    {0, 0, 3, 3, {"gs_render_stop: texture vertex count does not match vertex count"}},
	    {8,
	     6,
	     9,
	     6,
	     {"gs_render_stop: normal count does not match vertex count",
	      "gs_render_stop: color count does not match vertex count",
	      "gs_render_stop: texture vertex count does not match vertex count"}},
	    {10, 10, 10, 10, {}},
	};

	for (const Case &c : cases) {
		SCOPED_TRACE(c.drawn);
		log.clear();
		backend.clear_journal();
		gs_render_start(false);
		for (int i = 0; i < 10; i++)
			gs_vertex2f((float)i, 0);
		for (int i = 0; i < c.normals; i++)
			gs_normal3f(0, 0, 1);
		for (int i = 0; i < c.colors; i++)
			gs_color(0xff0000ff);
		for (int i = 0; i < c.texcoords; i++)
			gs_texcoord(0, 0, 0);
		gs_render_stop(GS_LINES);

		// The total is compared as well as the single lines, so an unexpected extra message fails
		// the case, also when no message is expected.
		EXPECT_EQ(log.count(), c.lines.size());
		for (const char *line : c.lines)
			EXPECT_EQ(log.count(LOG_ERROR, line), 1);
		EXPECT_EQ(joined(), draw_lines(graphics->immediate_vertbuffer, GS_LINES, c.drawn));
	}
}

TEST_F(ImmediateTest, StopWithoutVerticesDrawsNothing)
{
	gs_render_start(false);
	gs_render_stop(GS_TRIS);
	// The second capture has a normal and a colour but no vertex. The vertex count decides, so no
	// buffer is created for it, and stopping leaves no capture data in graphics->vbd.
	gs_render_start(true);
	gs_normal3f(0, 0, 1);
	gs_color(0xffffffff);
	gs_render_stop(GS_TRIS);

	EXPECT_EQ(joined(), "");
	EXPECT_EQ(graphics->vbd, nullptr);
}

TEST_F(ImmediateTest, NewBufferCaptureIsSavedDrawnAndDestroyed)
{
	gs_render_start(true);
	gs_vertex2f(0, 0);
	gs_vertex2f(1, 0);
	gs_vertex2f(0, 1);
	gs_render_stop(GS_TRIS);

	std::vector<std::string> journal = calls();
	ASSERT_EQ(journal.size(), 5u);
	// The address of the vertex data isn't known to the test, so only the start of the line and
	// its end, 3 vertices and flags 0, are matched.
	EXPECT_EQ(journal[0].rfind("device_vertexbuffer_create(" + D() + ", ", 0), 0u);
	EXPECT_NE(journal[0].find(", 3, 0)"), std::string::npos) << journal[0];
	// The buffer is already gone, so its printed address is cut out of the destroy line by
	// removing the function name and the closing bracket. Finding it again in the load line shows
	// that the buffer created is the one drawn and freed.
	std::string vb = journal[4].substr(strlen("gs_vertexbuffer_destroy("));
	vb.pop_back();
	EXPECT_EQ(journal[1], "device_load_vertexbuffer(" + D() + ", " + vb + ")");
	EXPECT_EQ(journal[2], "device_load_indexbuffer(" + D() + ", (nil))");
	// A buffer of its own is drawn with count 0, unlike the shared immediate buffer, which is
	// given its vertex count.
	EXPECT_EQ(journal[3], "device_draw(" + D() + ", 3, 0, 0)");
}

TEST_F(ImmediateTest, SavedBufferTakesTextureSetsUpToTheFirstGap)
{
	gs_render_start(true);
	for (int i = 0; i < 6; i++) {
		gs_vertex3f((float)i, 0, 0);
		gs_normal3f(0, 0, 1);
		gs_texcoord((float)i, 0.5f, 0);
		// Set 2 is filled but set 1 is not. The saved buffer stops at that gap, so num_tex is 1
		// and set 2 is dropped.
		gs_texcoord(0.25f, (float)i, 2);
	}
	gs_vertbuffer_t *vb = gs_render_save();
	ASSERT_NE(vb, nullptr);

	gs_vb_data *data = gs_vertexbuffer_get_data(vb);
	EXPECT_EQ(data->num, 6u);
	EXPECT_EQ(data->num_tex, 1u);
	EXPECT_EQ(data->tvarray[0].width, 2u);
	EXPECT_EQ(((vec2 *)data->tvarray[0].array)[5].x, 5.0f);
	EXPECT_NE(data->normals, nullptr);
	// Attributes that were not captured stay null in a saved buffer, with no white fill as in
	// one-shot mode.
	EXPECT_EQ(data->colors, nullptr);
	EXPECT_EQ(data->tangents, nullptr);
	EXPECT_EQ(data->points[3].x, 3.0f);
	gs_vertexbuffer_destroy(vb);
}

/* The backend reads every array for the buffer's vertex count when it uploads; a buffer
 * claiming the point count over shorter arrays would read past them. */
TEST_F(ImmediateTest, SavedBufferNeverClaimsMoreThanItsShortestArray)
{
	// num is the smallest of the 6 points and the counts that aren't zero; an attribute with no
	// entries doesn't shorten the buffer. With {6, 6, 6, 1}, the single coordinate in set 1 cuts
	// the buffer to 1 vertex.
	struct Case {
		int normals, colors, set0, set1;
		size_t num;
	};
	const Case cases[] = {
	    {3, 0, 0, 0, 3}, {0, 2, 0, 0, 2}, {6, 6, 4, 0, 4}, {6, 6, 6, 1, 1}, {6, 6, 6, 6, 6},
	};

	for (const Case &c : cases) {
		SCOPED_TRACE(c.num);
		gs_render_start(true);
		for (int i = 0; i < 6; i++)
			gs_vertex2f((float)i, 0);
		for (int i = 0; i < c.normals; i++)
			gs_normal3f(0, 0, 1);
		for (int i = 0; i < c.colors; i++)
			gs_color(0xff00ff00);
		for (int i = 0; i < c.set0; i++)
			gs_texcoord(0, 0, 0);
		for (int i = 0; i < c.set1; i++)
			gs_texcoord(0, 0, 1);
		gs_vertbuffer_t *vb = gs_render_save();
		ASSERT_NE(vb, nullptr);
		EXPECT_EQ(gs_vertexbuffer_get_data(vb)->num, c.num);
		gs_vertexbuffer_flush(vb);
		gs_vertexbuffer_destroy(vb);
	}
}

TEST_F(ImmediateTest, TextureCoordinateSetsBeyondTheCaptureAreRefused)
{
	struct vec2 uv;
	vec2_set(&uv, 0.5f, 0.5f);
	for (bool b_new : {true, false}) {
		log.clear();
		gs_render_start(b_new);
		gs_vertex2f(0, 0);
		// GS_MAX_TEXTURES is the first index past the end and -1 lies below the range. The later
		// call with GS_MAX_TEXTURES - 1 is the highest valid set and must add no message, hence
		// the total of 3.
		gs_texcoord(1, 1, GS_MAX_TEXTURES);
		gs_texcoord(1, 1, -1);
		gs_texcoord2v(&uv, 1000);
		gs_texcoord(1, 1, GS_MAX_TEXTURES - 1);
		gs_render_stop(GS_POINTS);

		EXPECT_EQ(
		    log.count(LOG_ERROR,
			      "gs_texcoord: texture coordinate set 16 is out of range (0 to 15)"),
		    1);
		EXPECT_EQ(
		    log.count(LOG_ERROR,
			      "gs_texcoord: texture coordinate set -1 is out of range (0 to 15)"),
		    1);
		EXPECT_EQ(log.count(LOG_ERROR,
				    "gs_texcoord2v: texture coordinate set 1000 is out of "
				    "range (0 to 15)"),
			  1);
		EXPECT_EQ(log.count(), 3u);
	}
}

TEST_F(ImmediateTest, SaveInOneShotModeReturnsNullAndKeepsTheCapture)
{
	gs_render_start(false);
	gs_vertex2f(1, 2);
	// Saving is refused in one-shot mode but does not end the capture, so the stop that follows
	// still draws the one vertex.
	EXPECT_EQ(gs_render_save(), nullptr);
	gs_render_stop(GS_POINTS);
	EXPECT_EQ(joined(), draw_lines(graphics->immediate_vertbuffer, GS_POINTS, 1));
}

TEST_F(ImmediateTest, AbandonedCapturesDoNotLeak)
{
	gs_render_start(true);
	gs_vertex2f(1, 2);
	gs_texcoord(0, 0, 3);
	// Starting again without stop or save replaces the pending capture, whose arrays must then be
	// released. The sequence covers a capture with points and a texture set, one with just a
	// colour, and a one-shot one.
	gs_render_start(true);
	gs_color(1);
	gs_render_start(false);
	gs_vertex2f(1, 2);
	EXPECT_EQ(gs_render_save(), nullptr);
	gs_render_start(true);
	gs_vertex2f(3, 4);
	/* gs_destroy in TearDown frees the last pending capture. */
}

TEST_F(ImmediateTest, SpriteWithoutTextureDrawsTheGivenSize)
{
	gs_draw_sprite(nullptr, 0, 100, 50);

	using quad = std::vector<std::array<float, 4>>;
	EXPECT_EQ(sprite_quad(),
		  (quad{{0, 0, 0, 0}, {100, 0, 1, 0}, {0, 50, 0, 1}, {100, 50, 1, 1}}));
	EXPECT_EQ(joined(), draw_lines(graphics->sprite_buffer, GS_TRISTRIP, 0));

	backend.clear_journal();
	// Without a texture there is no size to fall back on, so a zero in either dimension is refused
	// before drawing.
	gs_draw_sprite(nullptr, 0, 0, 50);
	gs_draw_sprite(nullptr, 0, 100, 0);
	EXPECT_EQ(log.count(LOG_ERROR, "A sprite cannot be drawn without a width/height"), 2);
	EXPECT_TRUE(calls("device_draw").empty());
}

TEST_F(ImmediateTest, SpriteFlipsAndTakesTheTextureSize)
{
	gs_texture_t *tex = gs_texture_create(64, 32, GS_BGRA, 1, nullptr, 0);
	using quad = std::vector<std::array<float, 4>>;

	// Zero width and height take the texture's 64x32. Both flips swap the ends of u and v, so the
	// vertex at (0, 0) gets (1, 1).
	gs_draw_sprite(tex, GS_FLIP_U | GS_FLIP_V, 0, 0);
	EXPECT_EQ(sprite_quad(),
		  (quad{{0, 0, 1, 1}, {64, 0, 0, 1}, {0, 32, 1, 0}, {64, 32, 0, 0}}));

	// Each dimension falls back by itself: the width stays 10 while the zero height becomes 32.
	gs_draw_sprite(tex, GS_FLIP_V, 10, 0);
	EXPECT_EQ(sprite_quad(),
		  (quad{{0, 0, 0, 1}, {10, 0, 1, 1}, {0, 32, 0, 0}, {10, 32, 1, 0}}));

	/* A rectangle texture is addressed in its own texels, whatever size is drawn. */
	backend.control()->texture_is_rect = true;
	// The coordinates now run to 64 and 32, the texture's own size, and not to 1 or to the drawn
	// 128x16. With the u flip, the left edge starts at 64.
	gs_draw_sprite(tex, GS_FLIP_U, 128, 16);
	EXPECT_EQ(sprite_quad(),
		  (quad{{0, 0, 64, 0}, {128, 0, 0, 0}, {0, 16, 64, 32}, {128, 16, 0, 32}}));

	gs_texture_destroy(tex);
}

TEST_F(ImmediateTest, SpritesNeedA2DTexture)
{
	gs_texture_t *cube = gs_cubetexture_create(16, GS_BGRA, 1, nullptr, 0);
	gs_texture_t *vol = gs_voltexture_create(4, 4, 4, GS_BGRA, 1, nullptr, 0);
	backend.clear_journal();

	gs_draw_sprite(cube, 0, 0, 0);
	gs_draw_sprite(vol, 0, 10, 10);
	gs_draw_sprite_subregion(cube, 0, 0, 0, 1, 1);
	EXPECT_EQ(log.count(LOG_ERROR, "A sprite must be a 2D texture"), 3);
	EXPECT_TRUE(calls("device_draw").empty());

	gs_cubetexture_destroy(cube);
	gs_voltexture_destroy(vol);
}

TEST_F(ImmediateTest, SubregionCoordinatesAreFractionsOfTheTexture)
{
	gs_texture_t *tex = gs_texture_create(1000, 500, GS_BGRA, 1, nullptr, 0);
	using quad = std::vector<std::array<float, 4>>;

	// u runs from 250 / 1000 = 0.25 to (250 + 500) / 1000 = 0.75, and v from 100 / 500 = 0.2 to
	// 300 / 500 = 0.6. The quad itself starts at (0, 0), not at the offset of the region.
	gs_draw_sprite_subregion(tex, 0, 250, 100, 500, 200);
	EXPECT_EQ(sprite_quad(), (quad{{0, 0, 0.25f, 0.2f},
				       {500, 0, 0.75f, 0.2f},
				       {0, 200, 0.25f, 0.6f},
				       {500, 200, 0.75f, 0.6f}}));

	gs_draw_sprite_subregion(tex, GS_FLIP_U, 250, 100, 500, 200);
	EXPECT_EQ(sprite_quad()[0][2], 0.75f);
	EXPECT_EQ(sprite_quad()[1][2], 0.25f);
	EXPECT_EQ(calls("device_draw").size(), 2u);

	gs_texture_destroy(tex);
}
