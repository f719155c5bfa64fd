/* Migrations of older profile layouts on fixture trees: the FFmpeg output keys, the
 * reconnect keys, the x264 rate control, the flat profile and the scene file moves, and
 * the lookups of profiles and collections by name. */
#include "app-test.h"
#include "settings-migrations.h"

#include <util/config-file.h>
#include <zub-data.h>

namespace
{

using MigrationsTest = AppTest;

config_t *OpenString(const std::string &ini)
{
	config_t *config = nullptr;
	EXPECT_EQ(config_open_string(&config, ini.c_str()), CONFIG_OK);
	return config;
}

std::string Get(config_t *config, const char *section, const char *key)
{
	const char *value = config_get_string(config, section, key);
	return value ? value : "(none)";
}

TEST_F(MigrationsTest, FfmpegOutputUrlBecomesPathAndExtension)
{
	static const struct {
		const char *ini;
		bool changed;
		const char *path, *extension;
	} cases[] = {
	    {"FFURL=rtmp://host/app/stream.flv", false, "(none)", "(none)"},
	    {"FFURL=/home/host/videos/show.mkv", true, "/home/host/videos", "mkv"},
	    {"FFURL=C:\\videos\\show.mp4", true, "C:\\videos", "mp4"},
	    {"FFURL=show.mkv", true, "show.mkv", "mkv"},
	    {"FFURL=/videos/show.part.mkv", true, "/videos", "part.mkv"},
	    {"FFURL=/videos/noextension", false, "(none)", "(none)"},
	    {"FFURL=/videos/show.mkv\nFFOutputToFile=false", false, "(none)", "(none)"},
	    {"Other=1", false, "(none)", "(none)"},
	};
	for (const auto &c : cases) {
		config_t *config = OpenString(std::string("[AdvOut]\n") + c.ini + "\n");
		EXPECT_EQ(MigrateFfmpegOutputKeys(config), c.changed) << c.ini;
		EXPECT_EQ(Get(config, "AdvOut", "FFFilePath"), c.path) << c.ini;
		EXPECT_EQ(Get(config, "AdvOut", "FFExtension"), c.extension) << c.ini;
		if (c.changed) {
			EXPECT_FALSE(config_has_user_value(config, "AdvOut", "FFURL"));
			EXPECT_TRUE(config_get_bool(config, "AdvOut", "FFOutputToFile"));
		}
		config_close(config);
	}
}

TEST_F(MigrationsTest, ReconnectKeysMoveFromTheModesSection)
{
	static const struct {
		const char *ini;
		bool changed;
		const char *reconnect, *delay, *retries;
	} cases[] = {
	    {"[Output]\nMode=Advanced\n[AdvOut]\nReconnect=false\nRetryDelay=7\n"
	     "[SimpleOutput]\nMaxRetries=3\n",
	     true, "false", "7", "(none)"},
	    {"[Output]\nMode=Simple\n[SimpleOutput]\nMaxRetries=3\n[AdvOut]\nRetryDelay=9\n", true,
	     "(none)", "(none)", "3"},
	    {"[Output]\nMode=Advanced\n[SimpleOutput]\nRetryDelay=4\n", false, "(none)", "(none)",
	     "(none)"},
	    {"[AdvOut]\nReconnect=true\n", false, "(none)", "(none)", "(none)"},
	};
	for (const auto &c : cases) {
		config_t *config = OpenString(c.ini);
		EXPECT_EQ(MigrateReconnectKeys(config), c.changed) << c.ini;
		EXPECT_EQ(Get(config, "Output", "Reconnect"), c.reconnect) << c.ini;
		EXPECT_EQ(Get(config, "Output", "RetryDelay"), c.delay) << c.ini;
		EXPECT_EQ(Get(config, "Output", "MaxRetries"), c.retries) << c.ini;
		if (c.changed) {
			for (const char *section : {"SimpleOutput", "AdvOut"})
				for (const char *key : {"Reconnect", "RetryDelay", "MaxRetries"})
					EXPECT_FALSE(config_has_user_value(config, section, key));
		}
		config_close(config);
	}
}

TEST_F(MigrationsTest, X264RateControlFromCbr)
{
	static const struct {
		const char *encoder;
		const char *json;
		const char *rate_control; /* null: the file stays as it was */
	} cases[] = {
	    {"zub_x264", "{\"cbr\": true}", "CBR"},
	    {"zub_x264", "{\"cbr\": false}", "VBR"},
	    {"ZUB_X264", "{}", "CBR"},
	    {"zub_x264", "{\"cbr\": false, \"use_bufsize\": true, \"buffer_size\": 0}", "CRF"},
	    {"zub_x264", "{\"cbr\": false, \"use_bufsize\": true, \"buffer_size\": 2500}", "VBR"},
	    {"zub_x264", "{\"rate_control\": \"ABR\"}", nullptr},
	    {"zub_qsv11", "{}", nullptr},
	    {"zub_qsv11", "{\"cbr\": true}", "CBR"},
	};
	for (const auto &c : cases) {
		tree.write("enc.json", c.json);
		MigrateX264RateControl(c.encoder, (tree / "enc.json").string());
		if (!c.rate_control) {
			EXPECT_EQ(tree.read("enc.json"), c.json) << c.json;
			continue;
		}
		zub_data_t *data = zub_data_create_from_json_file((tree / "enc.json").c_str());
		ASSERT_NE(data, nullptr) << c.json;
		EXPECT_STREQ(zub_data_get_string(data, "rate_control"), c.rate_control) << c.json;
		EXPECT_FALSE(zub_data_has_user_value(data, "cbr")) << c.json;
		zub_data_release(data);
	}

	/* Broken JSON without a backup to fall back on is left alone. */
	fs::remove(tree / "enc.json.bak");
	tree.write("enc.json", "{\"cbr\": tr");
	MigrateX264RateControl("zub_x264", (tree / "enc.json").string());
	EXPECT_EQ(tree.read("enc.json"), "{\"cbr\": tr");
}

TEST_F(MigrationsTest, UpgradeProfileSettingsWalksEveryProfile)
{
	tree.write("config/tavi/basic/profiles/a/basic.ini",
		   "[AdvOut]\nFFURL=/videos/a.mkv\nEncoder=zub_x264\nRecEncoder=zub_x264\n");
	tree.write("config/tavi/basic/profiles/a/streamEncoder.json", "{\"cbr\": false}");
	tree.write("config/tavi/basic/profiles/a/recordEncoder.json", "{}");
	/* No "basic.ini": its encoder file gets no migration. */
	tree.write("config/tavi/basic/profiles/b/streamEncoder.json", "{\"cbr\": true}");
	/* An unreadable encoder file is skipped. */
	tree.write("config/tavi/basic/profiles/c/basic.ini",
		   "[Output]\nMode=Simple\n[SimpleOutput]\nReconnect=false\n[AdvOut]\n"
		   "Encoder=zub_x264\n");
	tree.write("config/tavi/basic/profiles/c/streamEncoder.json", "not json");

	UpgradeProfileSettings();

	std::string a = tree.read("config/tavi/basic/profiles/a/basic.ini");
	EXPECT_NE(a.find("FFFilePath=/videos"), std::string::npos) << a;
	EXPECT_EQ(a.find("FFURL"), std::string::npos) << a;
	EXPECT_NE(tree.read("config/tavi/basic/profiles/a/streamEncoder.json").find("VBR"),
		  std::string::npos);
	EXPECT_NE(tree.read("config/tavi/basic/profiles/a/recordEncoder.json").find("CBR"),
		  std::string::npos);
	EXPECT_EQ(tree.read("config/tavi/basic/profiles/b/streamEncoder.json"), "{\"cbr\": true}");
	std::string c = tree.read("config/tavi/basic/profiles/c/basic.ini");
	EXPECT_NE(c.find("[Output]"), std::string::npos);
	EXPECT_NE(c.find("Reconnect=false"), std::string::npos) << c;
	EXPECT_EQ(c.find("[SimpleOutput]\nReconnect"), std::string::npos) << c;
	EXPECT_EQ(tree.read("config/tavi/basic/profiles/c/streamEncoder.json"), "not json");
}

TEST_F(MigrationsTest, FlatProfileAndSceneFileMoveIntoFolders)
{
	WriteLocaleData();
	tree.write("config/tavi/basic/basic.ini", "[General]\nName=Old\n");
	tree.write("config/tavi/basic/streamEncoder.json", "{}");
	tree.write("config/tavi/basic/scenes.json", "{\"name\": \"Old\"}");
	fs::create_directories(Root("tavi/basic/sub"));

	MoveFlatProfileIntoFolder();
	MoveSceneFileIntoFolder();

	/* Without a text lookup of this root's locale the untitled text is "Untitled" or the
	 * current application's text; either way one folder holds both files. */
	std::string untitled = UntitledText();
	EXPECT_TRUE(fs::exists(Root("tavi/basic/profiles/" + untitled + "/basic.ini")));
	EXPECT_TRUE(fs::exists(Root("tavi/basic/profiles/" + untitled + "/streamEncoder.json")));
	EXPECT_FALSE(fs::exists(Root("tavi/basic/basic.ini")));
	EXPECT_TRUE(fs::is_directory(Root("tavi/basic/sub")));
	EXPECT_TRUE(fs::exists(Root("tavi/basic/scenes/" + untitled + ".json")));
	EXPECT_FALSE(fs::exists(Root("tavi/basic/scenes.json")));

	/* Once the folders exist nothing moves again. */
	tree.write("config/tavi/basic/late.ini", "x");
	MoveFlatProfileIntoFolder();
	EXPECT_TRUE(fs::exists(Root("tavi/basic/late.ini")));
}

TEST_F(MigrationsTest, ProfilesAndCollectionsFoundByNameFirstListedWins)
{
	tree.write("config/tavi/basic/profiles/one/basic.ini", "[General]\nName=Main\n");
	tree.write("config/tavi/basic/profiles/two/basic.ini", "[General]\nName=MAIN\n");
	tree.write("config/tavi/basic/profiles/three/other.ini", "[General]\nName=Extra\n");
	tree.write("config/tavi/basic/scenes/s1.json", "{\"name\": \"Day\"}");
	tree.write("config/tavi/basic/scenes/s2.json", "{\"name\": \"day\"}");
	tree.write("config/tavi/basic/scenes/notes.txt", "{\"name\": \"Notes\"}");

	/* The first listed of the two case-twins, whichever the folder lists first. */
	std::string first_profile, first_scene;
	for (const auto &entry : fs::directory_iterator(Root("tavi/basic/profiles")))
		if (first_profile.empty() && entry.path().filename() != "three")
			first_profile = entry.path().filename();
	for (const auto &entry : fs::directory_iterator(Root("tavi/basic/scenes")))
		if (first_scene.empty() && entry.path().extension() == ".json")
			first_scene = entry.path().stem();

	EXPECT_EQ(FindProfileDirByName("main"), first_profile);
	EXPECT_EQ(FindProfileDirByName("Extra"), "");
	EXPECT_EQ(FindProfileDirByName("Missing"), "");
	EXPECT_EQ(FindSceneCollectionFileByName("DAY"), first_scene);
	EXPECT_EQ(FindSceneCollectionFileByName("Notes"), "");
}

} // namespace
