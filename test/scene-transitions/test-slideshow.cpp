// The picture-sources slideshow switching its pictures through this module's transitions.
#include "scene-transitions-test.h"

#include "peer-process.h"
#include "zub-module.h"

#include <filesystem>

TEST_F(SceneTransitionsTest, SlideshowSwitchesPicturesThroughTheModulesTransitions)
{
	zub_module_t *pictures = nullptr;
	ASSERT_EQ(zub_open_module(&pictures, PICTURE_SOURCES_MODULE, PICTURE_SOURCES_DATA), 0);
	ASSERT_TRUE(zub_init_module(pictures));

	char folder[] = "/tmp/tavi-slides-XXXXXX";
	ASSERT_NE(mkdtemp(folder), nullptr);
	std::vector<std::string> files;
	for (const char *c : {"red", "blue"}) {
		files.push_back(std::string(folder) + "/" + c + ".png");
		ASSERT_TRUE(peer::run({"ffmpeg", "-y", "-loglevel", "error", "-f", "lavfi", "-i",
				       std::string("color=c=") + c + ":size=32x32", "-frames:v",
				       "1", files.back()})
				.ok());
	}

	const struct {
		const char *transition;
		const char *id;
	} cases[] = {{"cut", "cut_transition"}, {"slide", "slide_transition"}};
	for (const auto &c : cases) {
		const std::string json = std::string("{\"transition\":\"") + c.transition +
					 "\",\"slide_time\":100,\"transition_speed\":0,\"files\":[{"
					 "\"value\":\"" +
					 files[0] + "\"},{\"value\":\"" + files[1] + "\"}]}";
		zub_data_t *settings = zub_data_create_from_json(json.c_str());
		zub_source_t *show = zub_source_create_private("slideshow", "show", settings);
		zub_data_release(settings);

		/* The first picture comes in through a transition of this module. */
		std::vector<Rgba> p = render(show);
		EXPECT_TRUE(near(px(p, 16, 16), 0x0000ff))
		    << c.transition << " " << str(px(p, 16, 16));

		/* Once the 100 ms slide time has passed the next picture is switched in (the
		 * render's own tick of 16 ms adds to it). */
		zub_source_video_tick(show, 0.1f);
		p = render(show);
		EXPECT_TRUE(near(px(p, 16, 16), 0xff0000))
		    << c.transition << " " << str(px(p, 16, 16));

		zub_source_release(show);
	}
	std::filesystem::remove_all(folder);
}
