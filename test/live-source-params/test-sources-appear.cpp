/* Sources made from records draw real pictures on the core: text, slide show, picture and
 * a local play list, each read back from the GPU. */
#include "params-fixture.h"
#include "peer-process.h"

#include "source-params.h"
#include "source-read-back.h"
#include "zub-display.h"
#include "zub-scene.h"

namespace
{

/* Sources go into a scene on the output, as the main window's add flow puts them: active,
 * so a media source that restarts on activation plays. */
class SourcesAppear : public ParamsTest
{
      protected:
	TempDir files;
	zub_scene_t *scene = nullptr;

	void SetUp() override
	{
		scene = zub_scene_create("shown");
		ASSERT_TRUE(scene);
		zub_set_output_source(0, zub_scene_get_source(scene));
	}

	void TearDown() override
	{
		zub_set_output_source(0, nullptr);
		zub_scene_release(scene);
		ParamsTest::TearDown();
	}

	void show(zub_source_t *source) { zub_scene_add(scene, source); }

	std::string make_picture(const char *name, const char *colour)
	{
		const std::string path = files.path + "/" + name;
		const std::string input = std::string("color=c=") + colour + ":size=64x48";
		EXPECT_TRUE(peer::run({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", input,
				       "-frames:v", "1", path})
				.ok());
		return path;
	}

	static DataArrayRef one_item_list(const std::string &path)
	{
		DataArrayRef list = DataArrayRef::Adopt(zub_data_array_create());
		Data item(zub_data_create());
		zub_data_set_string(item.get(), "value", path.c_str());
		zub_data_array_push_back(list.get(), item.get());
		return list;
	}

	/* Waits (bounded) until the source has a size, then reads it back: the number of
	 * pixels that are not transparent. */
	size_t drawn_pixels(zub_source_t *source)
	{
		show(source);
		uint32_t cx = 0, cy = 0;
		for (int i = 0; i < 600 && (!cx || !cy); i++) {
			settle(1);
			cx = zub_source_get_width(source);
			cy = zub_source_get_height(source);
		}
		if (!cx || !cy)
			return 0;
		settle(2);
		const Picture picture = read_back_picture(source, cx, cy, vec4{});
		size_t n = 0;
		for (size_t i = 3; i < picture.rgba.size(); i += 4)
			n += picture.rgba[i] != 0;
		return n;
	}
};

TEST_F(SourcesAppear, RecordsMakeSourcesThatDraw)
{
	TextSourceParam text;
	text.text = "Tavicast";
	text.font_face = "DejaVu Sans";
	text.bk_transparency = 100;
	Source text_source(text.CreateSource());
	ASSERT_TRUE(text_source);
	EXPECT_GT(drawn_pixels(text_source.get()), 0u);

	ImageSourceParam picture;
	picture.file = make_picture("red.png", "red");
	Source picture_source(picture.CreateSource());
	ASSERT_TRUE(picture_source);
	EXPECT_EQ(drawn_pixels(picture_source.get()), 64u * 48u);

	SlideshowParam slides;
	slides.slide_seconds = 1;
	slides.files = one_item_list(make_picture("blue.png", "blue"));
	Source slide_source(slides.CreateSource());
	ASSERT_TRUE(slide_source);
	EXPECT_GT(drawn_pixels(slide_source.get()), 0u);

	const std::string clip = files.path + "/clip.mp4";
	ASSERT_TRUE(peer::run({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
			       "testsrc=size=160x120:rate=25:duration=4", "-c:v", "libx264",
			       "-pix_fmt", "yuv420p", clip})
			.ok());
	MediaSourceParam media;
	media.files = one_item_list(clip);
	media.index = 0;
	media.looping = true;
	Source media_source(media.CreateSource());
	ASSERT_TRUE(media_source);
	EXPECT_GT(drawn_pixels(media_source.get()), 0u);
}

} // namespace
