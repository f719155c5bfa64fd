/* The directshow-capture module through the core's loader: its exports and the types it
 * registers with and without a scripted card (in a child process, so the stand-in reads
 * TAVI_DSHOW_SCRIPT at its first use), and a real peer: a scene encoded 5 s by
 * "dshow_c985_h264" on a scripted C985 with "ffmpeg_aac" audio, recorded by "flv_output"
 * and read by ffprobe and ffmpeg. */
#include "dshow-script.h"
#include "log-capture.h"
#include "peer-process.h"
#include "thread-sanitizer.h"
#include "unique-temp-dir.h"

#include "zub-encoder.h"
#include "zub-module.h"
#include "zub-output.h"
#include "zub-scene.h"
#include "zub-source.h"
#include "zub-video.h"
#include "zub.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <dlfcn.h>
#include <thread>
#include <unistd.h>

namespace
{

const char *const modulePath = TAVI_RUNDIR "/zub-plugins/64bit/directshow-capture.so";
const char *const c985Script =
    R"({"cards": [{"model": "C985", "name": "AVerMedia C985", "path": "pci#c985", "delay": 2}]})";

std::string Types()
{
	std::string ids;
	const char *id = nullptr;
	for (size_t i = 0; zub_enum_encoder_types(i, &id); i++)
		ids += std::string(ids.empty() ? "" : ",") + id;
	return ids;
}

/* Runs this program's child case with the script (empty: none) and returns what it
 * printed. */
std::string RunChild(const std::string &script)
{
	if (script.empty())
		unsetenv("TAVI_DSHOW_SCRIPT");
	else
		setenv("TAVI_DSHOW_SCRIPT", script.c_str(), 1);
	setenv("TAVI_DSHOW_MODULE_CHILD", "1", 1);
	char self[4096] = {};
	ssize_t n = readlink("/proc/self/exe", self, sizeof(self) - 1);
	peer::Result r = n > 0 ? peer::run({self, "--gtest_filter=ModuleChild.LoadsAndLists"}, 60000)
			       : peer::Result();
	unsetenv("TAVI_DSHOW_MODULE_CHILD");
	unsetenv("TAVI_DSHOW_SCRIPT");
	EXPECT_TRUE(r.ok()) << r.output;
	return r.output;
}

} // namespace

/* The child: loads the module from the run tree and prints what it registered. */
TEST(ModuleChild, LoadsAndLists)
{
	if (!getenv("TAVI_DSHOW_MODULE_CHILD"))
		GTEST_SKIP() << "run by ModuleLoader";
	ASSERT_TRUE(zub_startup("en-US", nullptr, nullptr));
	LogCapture log;
	zub_module_t *module = nullptr;
	ASSERT_EQ(zub_open_module(&module, modulePath, TAVI_RUNDIR "/data/zub-plugins/directshow-capture"),
		  0);
	ASSERT_TRUE(zub_init_module(module));
	zub_data_t *priv = zub_get_private_data();
	printf("source=%s\n", zub_source_get_display_name("dshow_input") ? "yes" : "no");
	printf("types=%s\n", Types().c_str());
	printf("vcam=%s\n", zub_data_has_user_value(priv, "vcamEnabled") &&
				    !zub_data_get_bool(priv, "vcamEnabled")
				? "false"
				: "?");
	printf("name=%s\n", zub_encoder_get_display_name("dshow_c985_h264")
				? zub_encoder_get_display_name("dshow_c985_h264")
				: "");
	size_t dshowLines = 0;
	for (const auto &line : log.lines())
		dshowLines += line.second.rfind("DShow: ", 0) == 0;
	printf("dshow_lines=%zu\n", dshowLines);
	zub_data_release(priv);
	zub_shutdown();
}

TEST(ModuleLoader, ExportsAndRegisteredTypes)
{
	void *handle = dlopen(modulePath, RTLD_NOW | RTLD_LOCAL);
	ASSERT_NE(handle, nullptr) << dlerror();
	auto ver = (uint32_t(*)())dlsym(handle, "zub_module_ver");
	auto description = (const char *(*)())dlsym(handle, "zub_module_description");
	ASSERT_TRUE(ver && description);
	EXPECT_EQ(ver(), 0x1B020004u);
	EXPECT_STREQ(description(), "Windows DirectShow source/encoder");
	for (const char *name : {"zub_module_load", "zub_module_set_locale", "zub_module_free_locale",
				 "zub_module_get_string", "zub_module_set_pointer"})
		EXPECT_NE(dlsym(handle, name), nullptr) << name;
	dlclose(handle);

	const std::string none = RunChild("");
	EXPECT_NE(none.find("source=yes\n"), std::string::npos) << none;
	EXPECT_NE(none.find("types=\n"), std::string::npos) << none;
	EXPECT_NE(none.find("vcam=false\n"), std::string::npos) << none;
	EXPECT_NE(none.find("dshow_lines=0\n"), std::string::npos) << none;

	const std::string card = RunChild(c985Script);
	EXPECT_NE(card.find("source=yes\n"), std::string::npos) << card;
	EXPECT_NE(card.find("types=dshow_c985_h264\n"), std::string::npos) << card;
	EXPECT_NE(card.find("name=H.264 on the C985 capture card\n"), std::string::npos) << card;
}

namespace
{

std::string Probe(const std::vector<std::string> &args)
{
	std::vector<std::string> cmd = {"ffprobe", "-v", "error"};
	cmd.insert(cmd.end(), args.begin(), args.end());
	return peer::run(cmd, 120000).output;
}

} // namespace

TEST(ModuleRecord, ASceneEncodedOnTheCardIsRecordedAndDecodes)
{
	unsetenv("DISPLAY");
	std::string error;
	ASSERT_TRUE(dshow_script::load_json(c985Script, &error)) << error;
	zub_add_data_path(TAVI_CORE_DATA_DIR);
	ASSERT_TRUE(zub_startup("en-US", nullptr, nullptr));
	zub_add_module_path(TAVI_RUNDIR "/zub-plugins/64bit", TAVI_RUNDIR "/data/zub-plugins/%module%");
	zub_load_all_modules();

	struct zub_video_info ovi = {};
	ovi.graphics_module = TAVI_GFX_OPENGL_MODULE;
	ovi.fps_num = 30;
	ovi.fps_den = 1;
	ovi.base_width = ovi.output_width = 1920;
	ovi.base_height = ovi.output_height = 1080;
	ovi.output_format = VIDEO_FORMAT_NV12;
	ovi.gpu_conversion = true;
	ovi.colorspace = VIDEO_CS_709;
	ovi.range = VIDEO_RANGE_PARTIAL;
	ovi.scale_type = ZUB_SCALE_BICUBIC;
	ASSERT_EQ(zub_reset_video(&ovi), ZUB_VIDEO_SUCCESS);
	struct zub_audio_info ai = {48000, SPEAKERS_STEREO};
	ASSERT_TRUE(zub_reset_audio(&ai));

	zub_data_t *cs = zub_data_create();
	zub_data_set_int(cs, "color", 0xFF3080C0);
	zub_data_set_int(cs, "width", 1920);
	zub_data_set_int(cs, "height", 1080);
	zub_source_t *colour = zub_source_create("color_source", "colour", cs, nullptr);
	zub_data_release(cs);
	zub_scene_t *scene = zub_scene_create("scene");
	if (colour)
		zub_scene_add(scene, colour);
	zub_set_output_source(0, zub_scene_get_source(scene));

	zub_data_t *vs = zub_data_create();
	zub_data_set_int(vs, "bitrate", 2500);
	zub_encoder_t *video = zub_video_encoder_create("dshow_c985_h264", "card", vs, nullptr);
	zub_data_release(vs);
	zub_data_t *as = zub_data_create();
	zub_data_set_int(as, "bitrate", 160);
	zub_encoder_t *audio = zub_audio_encoder_create("ffmpeg_aac", "aac", as, 0, nullptr);
	zub_data_release(as);
	const std::string path = unique_temp_dir() + "card.flv";
	zub_data_t *os = zub_data_create();
	zub_data_set_string(os, "path", path.c_str());
	zub_output_t *output = zub_output_create("flv_output", "record", os, nullptr);
	zub_data_release(os);
	ASSERT_TRUE(video && audio && output && colour);

	zub_encoder_set_video(video, zub_get_video());
	zub_encoder_set_audio(audio, zub_get_audio());
	zub_output_set_video_encoder(output, video);
	zub_output_set_audio_encoder(output, audio, 0);
	const bool ran = zub_output_start(output);
	std::vector<uint8_t> header;
	if (ran) {
		/* Five seconds, and longer if the card has not yet sent its first packet (the
		 * header comes with it and goes when the encoder stops). */
		using clock = std::chrono::steady_clock;
		const clock::time_point end = clock::now() + std::chrono::seconds(5);
		while (clock::now() < end ||
		       (header.empty() && clock::now() < end + std::chrono::seconds(20))) {
			uint8_t *extra = nullptr;
			size_t extraSize = 0;
			if (header.empty() && zub_encoder_get_extra_data(video, &extra, &extraSize))
				header.assign(extra, extra + extraSize);
			std::this_thread::sleep_for(std::chrono::milliseconds(50));
		}
		zub_output_stop(output);
		for (int i = 0; i < 200 && zub_output_active(output); i++)
			std::this_thread::sleep_for(std::chrono::milliseconds(50));
	}
	zub_output_release(output);
	zub_encoder_release(video);
	zub_encoder_release(audio);
	zub_set_output_source(0, nullptr);
	zub_source_release(colour);
	zub_scene_release(scene);
	zub_shutdown();
	zub_remove_data_path(TAVI_CORE_DATA_DIR);
	dshow_script::clear();
	ASSERT_TRUE(ran);

	const std::string stream = Probe({"-select_streams", "v:0", "-show_entries",
					  "stream=codec_name,width,height", "-of", "csv=p=0", path});
	EXPECT_EQ(stream, "h264,1280,720\n");
	const int frames = atoi(Probe({"-count_frames", "-select_streams", "v:0", "-show_entries",
				       "stream=nb_read_frames", "-of", "csv=p=0", path})
				    .c_str());
	/* 150 at 30 frames a second, less the card's delay; a loaded machine may skip some, and
	 * under ThreadSanitizer the graphics thread draws a 1080p scene slower than real time. */
#if !defined(UNDER_THREAD_SANITIZER)
	EXPECT_GE(frames, 120);
#endif
	EXPECT_LE(frames, 165);
	const std::string keys = Probe({"-select_streams", "v:0", "-skip_frame", "nokey",
					"-show_entries", "frame=pts_time", "-of", "csv=p=0", path});
	std::vector<double> keyTimes;
	for (size_t at = 0; at < keys.size();) {
		size_t end = keys.find('\n', at);
		const std::string line = keys.substr(at, end - at);
		if (!line.empty() && line != ",")
			keyTimes.push_back(atof(line.c_str()));
		at = end == std::string::npos ? keys.size() : end + 1;
	}
	ASSERT_GE(keyTimes.size(), 2u) << keys;
	for (size_t i = 1; i < keyTimes.size(); i++)
		EXPECT_NEAR(keyTimes[i] - keyTimes[i - 1], 2.0, 0.05) << keys;

	/* The card's first packet reached the output without its parameter sets: the first
	 * picture decodes from the extra data alone, else the first decoded keyframe would be
	 * the one 2 s later that carries its own. */
	EXPECT_NEAR(keyTimes[0], 0.0, 0.05) << keys;
	EXPECT_FALSE(header.empty());
	unlink(path.c_str());
}
