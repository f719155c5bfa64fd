/* Image files and gs_texture_create_from_file inside a graphics context, over the
 * recording backend of the graphics tests. */
#include "graphics/graphics-fixture.h"
#include "graphics/image-file.h"
#include "image/fixtures.h"

#include <cstring>

namespace {

// Loads pictures and animated GIFs through the image file API and checks which backend calls
// result and which pixels end up in the texture. The fixture's journal records backend calls:
// expect_created reads the creation line from it, and texture_pixels maps the texture to copy its
// contents. Animated images follow the order init, init_texture, tick, update_texture, free. MS
// turns milliseconds into the nanoseconds that the tick functions take.
constexpr uint64_t MS = 1000000;

class ImageTextureTest : public GraphicsTest {
protected:
	/* The single device_texture_create line, checked for size, format, levels and flags. */
	void expect_created(uint32_t cx, uint32_t cy, gs_color_format format, uint32_t flags)
	{
		// The journal must hold one creation since it was last cleared, so call this before
		// creating a second texture.
		std::vector<std::string> created = calls("device_texture_create(");
		ASSERT_EQ(created.size(), 1u);
		// Head and tail are compared separately because the argument between them is not
		// predictable here and is left unchecked.
		const std::string head = "device_texture_create(" + D() + ", " + std::to_string(cx) +
					 ", " + std::to_string(cy) + ", " + std::to_string(format) + ", 1, ";
		const std::string tail = ", " + std::to_string(flags) + ")";
		EXPECT_EQ(created[0].compare(0, head.size(), head), 0) << created[0];
		EXPECT_EQ(created[0].compare(created[0].size() - tail.size(), tail.size(), tail), 0)
			<< created[0];
	}

	/* The texture's pixels as the backend holds them. */
	std::vector<uint8_t> texture_pixels(gs_texture_t *tex)
	{
		uint8_t *ptr = nullptr;
		uint32_t linesize = 0;
		EXPECT_TRUE(gs_texture_map(tex, &ptr, &linesize));
		std::vector<uint8_t> out;
		const uint32_t cx = gs_texture_get_width(tex), cy = gs_texture_get_height(tex);
		// Rows are copied one at a time because linesize may be larger than cx * 4.
		for (uint32_t y = 0; y < cy; y++)
			out.insert(out.end(), ptr + y * linesize, ptr + y * linesize + cx * 4);
		gs_texture_unmap(tex);
		return out;
	}
};

// Writes a 4x2 GIF whose frame k adds one opaque pixel at (k,0): red, green, then blue. Each lasts
// 100 ms and is kept, so the markers accumulate and show which frame is on the canvas; the rest
// stays transparent.
std::string marker_gif()
{
	fixtures::GifSpec s;
	s.width = 4;
	s.height = 2;
	s.palette = {0x000000, 0xFF0000, 0x00FF00, 0x0000FF};
	s.loop_count = 0;
	for (int k = 0; k < 3; k++)
		s.frames.push_back(fixtures::solid(k, 0, 1, 1, static_cast<uint8_t>(k + 1), 10, 1));
	return fixtures::write("texture-marker.gif", fixtures::encode_gif(s));
}

TEST_F(ImageTextureTest, StillPictureBecomesAStaticTexture)
{
	std::string path = fixtures::make_from_rgba("texture-still.png", 3, 2,
						    std::vector<uint8_t>(24, 0x7F), {"-pix_fmt", "rgba"});
	ASSERT_FALSE(path.empty());
	gs_image_file_t img;
	gs_image_file_init(&img, path.c_str());
	ASSERT_TRUE(img.loaded);
	gs_image_file_init_texture(&img);
	ASSERT_NE(img.texture, nullptr);
	EXPECT_EQ(img.texture_data, nullptr) << "pixels are handed over and freed";
	expect_created(3, 2, GS_RGBA, 0);

	// The pointer is saved because freeing the image sets img.texture to null, and the journal is
	// searched for it afterwards.
	gs_texture_t *tex = img.texture;
	gs_image_file_free(&img);
	EXPECT_EQ(calls("gs_texture_destroy(" + P(tex) + ")").size(), 1u);
	EXPECT_EQ(img.texture, nullptr);
}

TEST_F(ImageTextureTest, AnimatedGifUploadsTheShownFrame)
{
	gs_image_file_t img;
	// The temporary path string lives until the end of this statement, which covers the init call.
	gs_image_file_init(&img, marker_gif().c_str());
	ASSERT_TRUE(img.is_animated_gif);
	gs_image_file_init_texture(&img);
	ASSERT_NE(img.texture, nullptr);
	expect_created(4, 2, GS_RGBA, GS_DYNAMIC);

	/* Frame 0 was never shown: updating decodes and caches it first. */
	backend.clear_journal();
	gs_image_file_update_texture(&img);
	ASSERT_NE(img.animation_frame_cache[0], nullptr);
	// Counted before texture_pixels runs, since that helper maps the texture too and would add a
	// second line.
	EXPECT_EQ(calls("gs_texture_map(").size(), 1u);
	std::vector<uint8_t> pixels = texture_pixels(img.texture);
	EXPECT_EQ(0, memcmp(pixels.data(), img.animation_frame_cache[0], pixels.size()));
	EXPECT_EQ(pixels[0], 0xFF);
	// Byte 4 + 3 is the alpha of pixel 1, which frame 1 has yet to draw.
	EXPECT_EQ(pixels[4 + 3], 0) << "frame 0 has only its own marker";

	// With 100 ms per frame, 250 ms passes frames 0 and 1 and lands inside frame 2, which runs
	// from 200 to 300 ms.
	EXPECT_TRUE(gs_image_file_tick(&img, 250 * MS));
	EXPECT_EQ(img.cur_frame, 2);
	gs_image_file_update_texture(&img);
	pixels = texture_pixels(img.texture);
	EXPECT_EQ(0, memcmp(pixels.data(), img.animation_frame_cache[2], pixels.size()));
	EXPECT_EQ(pixels[4 + 1], 0xFF) << "green marker of frame 1 stays";
	EXPECT_EQ(pixels[8 + 2], 0xFF) << "blue marker of frame 2";

	gs_texture_t *tex = img.texture;
	gs_image_file_free(&img);
	EXPECT_EQ(calls("gs_texture_destroy(" + P(tex) + ")").size(), 1u);
}

TEST_F(ImageTextureTest, Generation3UploadsWithItsAlphaMode)
{
	gs_image_file3_t img;
	gs_image_file3_init(&img, marker_gif().c_str(), GS_IMAGE_ALPHA_PREMULTIPLY);
	ASSERT_TRUE(img.image2.image.loaded);
	gs_image_file_init_texture(&img.image2.image);
	// 150 ms falls inside frame 1, so the green marker is present while the alpha of pixel 2, at
	// byte 8 + 3, is still zero.
	EXPECT_TRUE(gs_image_file3_tick(&img, 150 * MS));
	gs_image_file3_update_texture(&img);
	std::vector<uint8_t> pixels = texture_pixels(img.image2.image.texture);
	EXPECT_EQ(pixels[4 + 1], 0xFF);
	EXPECT_EQ(pixels[8 + 3], 0);
	// The older API is used on the nested image, which holds the texture.
	gs_image_file_free(&img.image2.image);
}

TEST_F(ImageTextureTest, TextureFromFile)
{
	std::string path = fixtures::make_from_rgba("texture-from-file.png", 5, 3,
						    std::vector<uint8_t>(60, 0x40), {"-pix_fmt", "rgba"});
	ASSERT_FALSE(path.empty());
	gs_texture_t *tex = gs_texture_create_from_file(path.c_str());
	ASSERT_NE(tex, nullptr);
	expect_created(5, 3, GS_RGBA, 0);
	gs_texture_destroy(tex);

	/* Backend failure and a missing file: null, nothing kept (the fixture counts blocks). */
	backend.clear_journal();
	// Makes the next creation fail: the target is the number of creations so far plus one.
	backend.control()->texture_failures_at = static_cast<int>(backend.control()->texture_creates) + 1;
	EXPECT_EQ(gs_texture_create_from_file(path.c_str()), nullptr);
	EXPECT_EQ(gs_texture_create_from_file((fixtures::dir() + "/missing.png").c_str()), nullptr);
	// The one creation is the attempt that failed. The missing file gives up before it reaches the
	// backend.
	EXPECT_EQ(calls("device_texture_create(").size(), 1u);
}

} // namespace
