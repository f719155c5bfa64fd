/* What the scene collection does with real media and filters: a play list of three
 * ffmpeg-made clips advancing as each one really ends, the scene hotkey's fade read back
 * from the GPU, the load log's monitoring lines, and a camera's existing beauty filter
 * kept on activation. */
#include "mainframe-scenes-test.h"

#include "media-source-param.h"
#include "peer-process.h"
#include "seams/source-dialogs-seam.h"
#include "source-read-back.h"

#include <zub.h>

#include <QCoreApplication>
#include <QThread>

#include <mutex>
#include <thread>

using namespace mainframetest;

namespace
{

/* The source editing dialogs as far as a play list needs them, recording what the
 * window writes back and on which thread. */
struct RecordingDialogs : SourceDialogsSeam {
	std::vector<int> indexes;
	std::vector<std::string> files; /* "local_file" after each write */
	bool offInterfaceThread = false;

	bool ReadMediaSourceParam(zub_source_t *source, MediaSourceParam &param) override
	{
		return ::ReadMediaSourceParam(source, param);
	}
	bool UpdateMediaSource(zub_source_t *source, const MediaSourceParam &param) override
	{
		offInterfaceThread |= QThread::currentThread() != qApp->thread();
		const bool written = ::UpdateMediaSource(source, param);
		zub_data_t *settings = zub_source_get_settings(source);
		indexes.push_back(int(zub_data_get_int(settings, "index")));
		const char *file = zub_data_get_string(settings, "local_file");
		files.push_back(file ? file : "");
		zub_data_release(settings);
		return written;
	}
};

void RecordEndThread(void *data, calldata_t *)
{
	auto *threads = static_cast<std::pair<std::mutex, std::vector<std::thread::id>> *>(data);
	std::lock_guard<std::mutex> lock(threads->first);
	threads->second.push_back(std::this_thread::get_id());
}

} // namespace

TEST_F(MainFrameScenes, APlayListOfThreeClipsPlaysOneTwoThenTheFirst)
{
	TempTree clips;
	std::vector<std::string> paths;
	for (const char *colour : {"red", "green", "blue"}) {
		const std::string path = (clips / (std::string(colour) + ".mp4")).string();
		const peer::Result made = peer::run(
		    {"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
		     std::string("color=c=") + colour + ":s=32x32:r=10:d=0.3", "-c:v", "mpeg4", path},
		    30000);
		ASSERT_TRUE(made.ok()) << "ffmpeg made no clip " << path;
		paths.push_back(path);
	}

	RecordingDialogs dialogs;
	SourceDialogsSeamSlot::Install(&dialogs);
	Start();

	MediaSourceParam param;
	param.is_local_file = true;
	param.index = 0;
	param.name = "Playlist";
	param.files = DataArrayRef::Adopt(zub_data_array_create());
	for (const std::string &path : paths) {
		zub_data_t *entry = zub_data_create();
		zub_data_set_string(entry, "value", path.c_str());
		zub_data_array_push_back(param.files.get(), entry);
		zub_data_release(entry);
	}
	zub_source_t *media = param.CreateSource();
	ASSERT_NE(media, nullptr);
	std::pair<std::mutex, std::vector<std::thread::id>> endThreads;
	ZUBSignal ended(zub_source_get_signal_handler(media), "media_ended", RecordEndThread,
			&endThreads);
	/* Shown, the source starts playing its first item. */
	zub_sceneitem_t *item = zub_scene_add(Current(window), media);

	EXPECT_TRUE(WaitFor([&dialogs] { return dialogs.indexes.size() >= 3; }, 30000))
	    << dialogs.indexes.size() << " advances";
	/* The null seam again: the list stops advancing after the third end. */
	SourceDialogsSeamSlot::Install(nullptr);
	dialogs.indexes.resize(std::min<size_t>(dialogs.indexes.size(), 3));
	dialogs.files.resize(dialogs.indexes.size());
	EXPECT_EQ(dialogs.indexes, (std::vector<int>{1, 2, 0}));
	EXPECT_EQ(dialogs.files, (std::vector<std::string>{paths[1], paths[2], paths[0]}));
	EXPECT_FALSE(dialogs.offInterfaceThread);
	{
		std::lock_guard<std::mutex> lock(endThreads.first);
		ASSERT_GE(endThreads.second.size(), 3u);
		for (const std::thread::id &thread : endThreads.second)
			EXPECT_NE(thread, std::this_thread::get_id()) << "ends come from the media thread";
	}

	ended.Disconnect();
	zub_sceneitem_remove(item);
	zub_source_release(media);
}

/* The scene hotkey fades in 300 ms: the program read back while it runs shows the two
 * scenes' colours blended, and ends on the new scene; a forced switch shows it at once. */
TEST_F(MainFrameScenes, TheSceneHotkeyFadesThroughABlendOfBothScenes)
{
	Start();
	zub_video_info video = {};
	ASSERT_TRUE(zub_get_video_info(&video));
	const auto fill = [&](zub_scene_t *scene, const char *name, uint32_t abgr) {
		Settings colour;
		zub_data_set_int(colour, "color", abgr);
		zub_data_set_int(colour, "width", video.base_width);
		zub_data_set_int(colour, "height", video.base_height);
		zub_source_t *source = zub_source_create("color_source", name, colour, nullptr);
		zub_scene_add(scene, source);
		zub_source_release(source);
	};
	ZUBScene first = ZUBScene::Ref(Current(window));
	fill(first, "Red", 0xff0000ff);
	zub_scene_t *second = zub_scene_create("Second");
	fill(second, "Blue", 0xffff0000);

	/* The centre of a small corner of the program: red and blue. */
	using Colour = std::pair<int, int>;
	ZUBSource program(zub_get_output_source(0));
	vec4 black;
	vec4_set(&black, 0, 0, 0, 1);
	const auto sample = [&] {
		const Picture picture = read_back_picture(program, 16, 16, black);
		return picture.rgba.empty() ? Colour{-1, -1}
					    : Colour{picture.at(8, 8)[0], picture.at(8, 8)[2]};
	};

	window->SetCurrentScene(ZUBSource::Ref(zub_scene_get_source(second)), true, false);
	EXPECT_EQ(sample(), (Colour{0, 255})) << "a forced switch cuts at once";

	/* The video thread drives the fade's clock, and a loaded machine may draw only a few
	 * frames in 300 ms: each fade is sampled while its clock is inside it, and the hotkey
	 * switches back and forth until one sample is caught between the two colours. */
	const auto between = [](const Colour &c) {
		return c.first > 25 && c.first < 230 && c.second > 25 && c.second < 230;
	};
	std::string trace;
	bool blended = false;
	for (int fade = 0; fade < 8 && !blended; fade++) {
		zub_scene_t *to = fade % 2 ? second : first.get();
		const Colour end = fade % 2 ? Colour{0, 255} : Colour{255, 0};
		ASSERT_TRUE(TriggerSelectSceneHotkey(zub_scene_get_source(to)));
		const bool ended = WaitFor(
		    [&] {
			    const float t = zub_transition_get_time(program);
			    if (t > 0.1f && t < 0.9f) {
				    const Colour c = sample();
				    trace += " (" + std::to_string(c.first) + "," +
					     std::to_string(c.second) + ")";
				    blended |= between(c);
			    }
			    return t >= 1.0f && sample() == end;
		    },
		    3000);
		EXPECT_TRUE(ended) << "fade " << fade << " does not end on its scene";
	}
	EXPECT_TRUE(blended) << "red and blue read back during the fades:" << trace;
	zub_scene_release(second);
}

TEST_F(MainFrameScenes, TheLoadLogNamesEachMonitoredSource)
{
	WriteCollection("{\"current_scene\":\"S\",\"sources\":["
			"{\"id\":\"color_source\",\"name\":\"Only\",\"monitoring_type\":1},"
			"{\"id\":\"color_source\",\"name\":\"Both\",\"monitoring_type\":2},"
			"{\"id\":\"color_source\",\"name\":\"Silent\",\"monitoring_type\":0},"
			"{\"id\":\"scene\",\"name\":\"S\",\"settings\":{\"items\":["
			"{\"name\":\"Only\"},{\"name\":\"Both\"},{\"name\":\"Silent\"}]}}]}");
	Start();
	const struct {
		const char *source;
		const char *monitoring; /* null: no monitoring line */
	} cases[] = {{"Only", "monitor only"}, {"Both", "monitor and output"}, {"Silent", nullptr}};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.source);
		const int at =
		    log.find(std::string("    - source: '") + c.source + "' (color_source)");
		ASSERT_GE(at, 0) << log.dump();
		const std::vector<LogCapture::Line> lines = log.lines();
		const std::string next = size_t(at + 1) < lines.size() ? lines[at + 1].second : "";
		if (c.monitoring)
			EXPECT_EQ(next, std::string("        - monitoring: ") + c.monitoring);
		else
			EXPECT_EQ(next.find("monitoring"), std::string::npos) << next;
	}
}

namespace
{

/* "beauty_effect_filter" as a pass-through of the test's own, for a core whose run tree
 * has no beauty module. */
const char *BeautyName(void *)
{
	return "Test beauty";
}
void *BeautyCreate(zub_data_t *, zub_source_t *source)
{
	return source;
}
void BeautyDestroy(void *) {}
void BeautyRender(void *data, gs_effect_t *)
{
	zub_source_skip_video_filter(static_cast<zub_source_t *>(data));
}

void RegisterBeautyFilterIfMissing()
{
	if (zub_source_get_display_name("beauty_effect_filter"))
		return;
	zub_source_info info = {};
	info.id = "beauty_effect_filter";
	info.type = ZUB_SOURCE_TYPE_FILTER;
	info.output_flags = ZUB_SOURCE_VIDEO;
	info.get_name = BeautyName;
	info.create = BeautyCreate;
	info.destroy = BeautyDestroy;
	info.video_render = BeautyRender;
	zub_register_source(&info);
}

size_t FilterCount(zub_source_t *source)
{
	size_t count = 0;
	zub_source_enum_filters(
	    source, [](zub_source_t *, zub_source_t *, void *n) { ++*static_cast<size_t *>(n); },
	    &count);
	return count;
}

} // namespace

TEST_F(MainFrameScenes, ACameraKeepsItsBeautyFilterAndGainsOneWhenItHasNone)
{
	Start();
	RegisterBeautyFilterIfMissing();
	const char *display = zub_source_get_display_name("beauty_effect_filter");
	ASSERT_NE(display, nullptr);

	zub_source_t *kept = zub_source_create("beauty_effect_filter", display, nullptr, nullptr);
	zub_source_t *cam1 = zub_source_create("dshow_input", "Cam 1", nullptr, nullptr);
	zub_source_filter_add(cam1, kept);
	log.clear();
	/* Shown, the camera activates on the graphics thread. */
	zub_sceneitem_t *item1 = zub_scene_add(Current(window), cam1);
	ASSERT_TRUE(WaitFor([this] { return log.has(250, "SourceActivated:Cam 1"); }));
	/* The window holds the filter just after the activation's line, on the thread
	 * that activates the camera: wait for it. */
	WaitFor([&] { return window->GetBeautyFilter().get() == kept; });
	EXPECT_EQ(window->GetBeautyFilter().get(), kept);
	EXPECT_EQ(FilterCount(cam1), 1u);
	EXPECT_FALSE(log.has_prefix("User added filter"));

	zub_source_t *cam2 = zub_source_create("dshow_input", "Cam 2", nullptr, nullptr);
	zub_sceneitem_t *item2 = zub_scene_add(Current(window), cam2);
	ASSERT_TRUE(WaitFor([this] { return log.has(250, "SourceActivated:Cam 2"); }));
	/* The filter is added after the activation's line: wait for it. */
	ZUBSource made;
	WaitFor([&] {
		made = ZUBSource(zub_source_get_filter_by_name(cam2, display));
		return made.get() != nullptr;
	});
	ASSERT_NE(made.get(), nullptr);
	WaitFor([&] { return window->GetBeautyFilter().get() == made.get(); });
	EXPECT_EQ(window->GetBeautyFilter().get(), made.get());
	EXPECT_TRUE(log.has_prefix(LOG_INFO, std::string("User added filter '") + display + "'"));

	zub_sceneitem_remove(item1);
	zub_sceneitem_remove(item2);
	zub_source_release(kept);
	zub_source_release(cam1);
	zub_source_release(cam2);
}
