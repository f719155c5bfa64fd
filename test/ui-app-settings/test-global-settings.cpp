/* The global settings of the application object: a fresh root, defaults, the
 * command-line profile and collection, the migrations of "global.ini" and the failures
 * of start-up preparation. */
#include "app-test.h"
#include "damaged-files.h"
#include "log-capture.h"

#include <util/config-file.h>

#include <sys/stat.h>

#include <algorithm>
#include <vector>

namespace
{

class GlobalSettingsTest : public AppTest
{
      protected:
	config_t *config() { return App()->GlobalConfig(); }
	std::string get(const char *section, const char *key)
	{
		const char *value = config_get_string(config(), section, key);
		return value ? value : "(null)";
	}
	/* The copies of global.ini kept aside as damaged. */
	std::vector<fs::path> DamagedCopies()
	{
		std::vector<fs::path> kept;
		for (const auto &entry : fs::directory_iterator(Root("tavi")))
			if (entry.path().filename().string().rfind("global.ini.damaged-", 0) == 0)
				kept.push_back(entry.path());
		return kept;
	}
	/* Writes bytes as a private global.ini in a fresh root and runs the start-up's
	 * settings step over it (a LogCapture made before the call collects its lines). */
	void StartWith(const std::string &bytes)
	{
		fs::remove_all(Root("tavi"));
		tree.write("config/tavi/global.ini", bytes);
		chmod(Root("tavi/global.ini").c_str(), 0600);
		App()->AppInit();
	}
	/* One copy was kept aside: the file's bytes, as private as the file was, and the log
	 * names it after the reason ("Settings file <path><reason><copy>"). */
	void ExpectOneKeptCopy(const std::string &bytes, const LogCapture &log,
			       const std::string &reason)
	{
		const std::vector<fs::path> kept = DamagedCopies();
		ASSERT_EQ(kept.size(), 1u);
		EXPECT_TRUE(tree.read("config/tavi/" + kept[0].filename().string()) == bytes);
		struct stat st;
		ASSERT_EQ(stat(kept[0].c_str(), &st), 0);
		EXPECT_EQ(st.st_mode & 0777, 0600u);
		EXPECT_TRUE(log.has_prefix("Settings file " + Root("tavi/global.ini").string() +
					   reason + kept[0].string()))
		    << log.dump();
		/* Noted for the window, which names it to the host once it is up. */
		const std::vector<std::string> told = TakeKeptSettingsFiles();
		EXPECT_EQ(std::count(told.begin(), told.end(), kept[0].string()), 1);
	}
};

TEST_F(GlobalSettingsTest, FreshRootIsCreatedWithDefaultsAndSavedOnce)
{
	WriteLocaleData();
	App()->AppInit();

	fs::path ini = Root("tavi/global.ini");
	ASSERT_TRUE(fs::exists(ini));
	config_t *saved = nullptr;
	ASSERT_EQ(config_open(&saved, ini.c_str(), CONFIG_OPEN_EXISTING), CONFIG_OK);
	for (const char *key :
	     {"Pre19Defaults", "Pre21Defaults", "Pre23Defaults", "Pre24.1Defaults"}) {
		EXPECT_TRUE(config_has_user_value(saved, "General", key)) << key;
		EXPECT_FALSE(config_get_bool(saved, "General", key)) << key;
	}
	/* Only the migrated keys were written; defaults stay out of the file. */
	EXPECT_FALSE(config_has_user_value(saved, "General", "MaxLogs"));
	config_close(saved);
	/* No "tmp" file is left behind by the safe save. */
	EXPECT_FALSE(fs::exists(Root("tavi/global.ini.tmp")));

	EXPECT_EQ(get("General", "CurrentTheme"), "Dark");
	EXPECT_EQ(get("General", "Language"), "en-US");
	EXPECT_EQ(config_get_uint(config(), "General", "MaxLogs"), 10u);
	EXPECT_EQ(config_get_int(config(), "General", "InfoIncrement"), -1);
	EXPECT_EQ(get("Video", "Renderer"), "OpenGL");
	EXPECT_EQ(config_get_double(config(), "BasicWindow", "SnapDistance"), 10.0);
	EXPECT_FALSE(config_get_bool(config(), "BasicWindow", "CenterSnapping"));
	EXPECT_TRUE(config_get_bool(config(), "Audio", "DisableAudioDucking"));
	EXPECT_EQ(get("General", "HotkeyFocusType"), "NeverDisableHotkeys");

	/* [Basic] from the locale's "Untitled". */
	for (const char *key : {"Profile", "ProfileDir", "SceneCollection", "SceneCollectionFile"})
		EXPECT_EQ(get("Basic", key), "Nameless") << key;
	EXPECT_TRUE(config_get_bool(config(), "Basic", "ConfigOnNewProfile"));
	EXPECT_TRUE(fs::is_directory(Root("tavi/basic/profiles")));
	EXPECT_TRUE(fs::is_directory(Root("tavi/basic/scenes")));
	EXPECT_TRUE(App()->HotkeysEnabledInFocus());
	EXPECT_TRUE(App()->HotkeysEnabledOutOfFocus());
}

TEST_F(GlobalSettingsTest, HotkeyFocusTypeSetsTheFlags)
{
	static const struct {
		const char *type;
		bool in_focus, out_of_focus;
	} cases[] = {
	    {"NeverDisableHotkeys", true, true},       {"DisableHotkeysInFocus", false, true},
	    {"disablehotkeysinfocus", false, true},    {"DisableHotkeysOutOfFocus", true, false},
	    {"disablehotkeysoutoffocus", true, false}, {"SomethingElse", true, true},
	};
	for (const auto &c : cases) {
		bool in_focus = false, out_of_focus = false;
		ReadHotkeyFocusType(c.type, in_focus, out_of_focus);
		EXPECT_EQ(in_focus, c.in_focus) << c.type;
		EXPECT_EQ(out_of_focus, c.out_of_focus) << c.type;
	}

	WriteLocaleData();
	tree.write("config/tavi/global.ini",
		   "[General]\nHotkeyFocusType=disablehotkeysoutoffocus\n");
	App()->AppInit();
	EXPECT_TRUE(App()->HotkeysEnabledInFocus());
	EXPECT_FALSE(App()->HotkeysEnabledOutOfFocus());
}

TEST_F(GlobalSettingsTest, ADamagedFileIsKeptBeforeDefaultsAreWritten)
{
	const struct {
		const char *what;
		std::string bytes;
	} cases[] = {
	    {"binary garbage", std::string("\x89PNG\r\n\x1A\n\0\0\0\rIHDR\0\0\x01\0", 20)},
	    {"NUL bytes in settings",
	     std::string("[General]\ntaviCode=abc\0\0\0\n[Basic]\nProfile=Show\n", 47)},
	    {"malformed UTF-8", "[Basic]\nProfile=\xC0\xFF\xFE\n"},
	};
	WriteLocaleData();
	for (const auto &c : cases) {
		SCOPED_TRACE(c.what);
		LogCapture log;
		StartWith(c.bytes);

		/* The file starts afresh: defaults, and the migrated keys saved. */
		EXPECT_EQ(get("Basic", "Profile"), "Nameless");
		EXPECT_EQ(get("General", "Language"), "en-US");
		config_t *saved = nullptr;
		ASSERT_EQ(config_open(&saved, Root("tavi/global.ini").c_str(), CONFIG_OPEN_EXISTING),
			  CONFIG_OK);
		EXPECT_TRUE(config_has_user_value(saved, "General", "Pre19Defaults"));
		config_close(saved);

		/* The damaged bytes stay, as private as the file was. */
		ExpectOneKeptCopy(c.bytes, log, " is damaged; it was kept as ");
	}

	/* A readable file is not copied. */
	fs::remove_all(Root("tavi"));
	tree.write("config/tavi/global.ini", "[Basic]\nProfile=Show\n");
	App()->AppInit();
	EXPECT_EQ(get("Basic", "Profile"), "Show");
	for (const auto &entry : fs::directory_iterator(Root("tavi")))
		EXPECT_EQ(entry.path().filename().string().find(".damaged-"), std::string::npos);
}

/* A first header the reader cannot take hides its keys: a long line of text glued in
 * front of it, or the header cut before its "]".  The file's bytes are kept before the
 * migrated keys are saved, and the keys of the other sections stay. */
TEST_F(GlobalSettingsTest, AFileWithLinesThatCouldNotBeReadIsKeptAndItsReadableKeysStay)
{
	std::string junk;
	for (int i = 0; i < 200; i++)
		junk += "\xE7\x9B\xB4\xE6\x92\xAD"; /* valid UTF-8 */
	const std::string general_keys =
	    "\ntaviCode=saved-account\nLinkMode=21\nRoomTitle=晚间\nTagType=3\n\n[Basic]\n"
	    "Profile=Show\nSceneCollection=Evening\n\n[BasicWindow]\nAlwaysOnTop=true\n";
	const struct {
		const char *what;
		std::string bytes;
	} cases[] = {
	    {"text glued in front", "\xEF\xBB\xBF" + junk + "[General]" + general_keys},
	    {"a header cut before its \"]\"", "[Gene" + general_keys},
	};
	WriteLocaleData();
	for (const auto &c : cases) {
		SCOPED_TRACE(c.what);
		LogCapture log;
		StartWith(c.bytes);

		EXPECT_EQ(get("Basic", "Profile"), "Show");
		EXPECT_EQ(get("Basic", "SceneCollection"), "Evening");
		EXPECT_TRUE(config_get_bool(config(), "BasicWindow", "AlwaysOnTop"));
		config_t *saved = nullptr;
		ASSERT_EQ(
		    config_open(&saved, Root("tavi/global.ini").c_str(), CONFIG_OPEN_EXISTING),
		    CONFIG_OK);
		EXPECT_TRUE(config_has_user_value(saved, "General", "Pre19Defaults")) << "saved";
		EXPECT_EQ(std::string(config_get_string(saved, "Basic", "Profile")), "Show");
		EXPECT_EQ(config_unread_lines(saved), 0u);
		config_close(saved);

		ExpectOneKeptCopy(c.bytes, log,
				  " has 5 lines that could not be read; it was kept as ");

		/* The next start reads the saved file whole and keeps no further copy. */
		App()->AppInit();
		EXPECT_EQ(DamagedCopies().size(), 1u);
		EXPECT_TRUE(TakeKeptSettingsFiles().empty());
	}
}

/* Version numbers as "LastVersion" holds them. */
constexpr int64_t Version(int major, int minor, int patch)
{
	return (int64_t)major << 24 | minor << 16 | patch;
}

TEST_F(GlobalSettingsTest, OlderVersionsGetTheirPreDefaultsAndOldKeysMigrate)
{
	static const struct {
		int64_t last_version;
		bool pre19, pre21, pre23, pre241;
	} cases[] = {
	    {Version(18, 5, 0), true, true, true, true},
	    {Version(22, 0, 1), false, false, true, true},
	    {Version(24, 0, 0), false, false, false, true},
	    {Version(24, 1, 0), false, false, false, false},
	};
	for (const auto &c : cases) {
		config_t *config = nullptr;
		ASSERT_EQ(config_open_string(&config, ""), CONFIG_OK);
		config_set_int(config, "General", "LastVersion", c.last_version);
		EXPECT_TRUE(MigrateGlobalConfig(config, "", ""));
		EXPECT_EQ(config_get_bool(config, "General", "Pre19Defaults"), c.pre19);
		EXPECT_EQ(config_get_bool(config, "General", "Pre21Defaults"), c.pre21);
		EXPECT_EQ(config_get_bool(config, "General", "Pre23Defaults"), c.pre23);
		EXPECT_EQ(config_get_bool(config, "General", "Pre24.1Defaults"), c.pre241);
		/* A kept "Pre21Defaults" of true leaves "CurrentTheme" without a default. */
		SetGlobalConfigDefaultValues(config, 0x601);
		EXPECT_EQ(config_has_default_value(config, "General", "CurrentTheme"), !c.pre21);
		EXPECT_FALSE(config_get_bool(config, "General", "BrowserHWAccel"));
		config_close(config);
	}

	/* Set keys are not migrated again: nothing changes. */
	config_t *config = nullptr;
	ASSERT_EQ(config_open_string(&config, "[General]\nPre19Defaults=true\nPre21Defaults=false\n"
					      "Pre23Defaults=false\nPre24.1Defaults=false\n"),
		  CONFIG_OK);
	EXPECT_FALSE(MigrateGlobalConfig(config, "", ""));
	EXPECT_TRUE(config_get_bool(config, "General", "Pre19Defaults"));
	config_close(config);
}

TEST_F(GlobalSettingsTest, MultiviewLayoutTextsBecomeNumbers)
{
	static const struct {
		const char *text;
		const char *stored;
	} cases[] = {
	    {"horizontaltop", "0"},
	    {"HorizontalBottom", "1"},
	    {"VERTICALLEFT", "2"},
	    {"verticalright", "3"},
	    {"2", "2"},
	    {"Grid", "Grid"},
	};
	for (const auto &c : cases) {
		config_t *config = nullptr;
		std::string ini =
		    std::string("[General]\nPre19Defaults=false\nPre21Defaults=false\n"
				"Pre23Defaults=false\nPre24.1Defaults=false\n"
				"[BasicWindow]\nMultiviewLayout=") +
		    c.text + "\n";
		ASSERT_EQ(config_open_string(&config, ini.c_str()), CONFIG_OK);
		bool converted = std::string(c.stored) != c.text;
		EXPECT_EQ(MigrateGlobalConfig(config, "", ""), converted) << c.text;
		EXPECT_STREQ(config_get_string(config, "BasicWindow", "MultiviewLayout"), c.stored);
		config_close(config);
	}
}

TEST_F(GlobalSettingsTest, DisableHotkeysInFocusMovesBelowVersion24)
{
	static const struct {
		int64_t last_version;
		const char *old_flag;
		const char *focus_type; /* null: not set */
	} cases[] = {
	    {Version(23, 2, 1), "true", "DisableHotkeysInFocus"},
	    {Version(23, 2, 1), "false", nullptr},
	    {Version(24, 0, 0), "true", nullptr},
	    {0, "true", nullptr},
	};
	for (const auto &c : cases) {
		config_t *config = nullptr;
		std::string ini = "[General]\nLastVersion=" + std::to_string(c.last_version) +
				  "\nDisableHotkeysInFocus=" + c.old_flag + "\n";
		ASSERT_EQ(config_open_string(&config, ini.c_str()), CONFIG_OK);
		MigrateGlobalConfig(config, "", "");
		const char *type = config_get_string(config, "General", "HotkeyFocusType");
		if (c.focus_type)
			EXPECT_STREQ(type, c.focus_type);
		else
			EXPECT_EQ(type, nullptr);
		config_close(config);
	}
}

TEST_F(GlobalSettingsTest, CommandLineProfileAndCollectionAreFoundByName)
{
	WriteLocaleData();
	tree.write("config/tavi/basic/profiles/first/basic.ini", "[General]\nName=Show\n");
	tree.write("config/tavi/basic/profiles/second/basic.ini", "[General]\nName=Other\n");
	tree.write("config/tavi/basic/scenes/evening.json", "{\"name\": \"Evening\"}");
	tree.write("config/tavi/basic/scenes/broken.json", "{\"name\": ");
	/* A damaged collection with a good backup: the backup takes its place, its bytes
	 * are kept. */
	tree.write("config/tavi/basic/scenes/mended.json", "{\"name\": \"Mend");
	tree.write("config/tavi/basic/scenes/mended.json.bak", "{\"name\": \"Mended\"}");

	GetStartupOptions().profile = "show";
	GetStartupOptions().collection = "EVENING";
	App()->AppInit();
	EXPECT_EQ(std::string(config_get_string(App()->GlobalConfig(), "Basic", "Profile")),
		  "show");
	EXPECT_EQ(std::string(config_get_string(App()->GlobalConfig(), "Basic", "ProfileDir")),
		  "first");
	EXPECT_EQ(std::string(config_get_string(App()->GlobalConfig(), "Basic", "SceneCollection")),
		  "EVENING");
	EXPECT_EQ(
	    std::string(config_get_string(App()->GlobalConfig(), "Basic", "SceneCollectionFile")),
	    "evening");

	/* Names nobody has leave [Basic] at the untitled text. */
	GetStartupOptions().profile = "Nobody";
	GetStartupOptions().collection = "Nothing";
	fs::remove(Root("tavi/global.ini"));
	App()->AppInit();
	EXPECT_EQ(std::string(config_get_string(App()->GlobalConfig(), "Basic", "Profile")),
		  "Nameless");
	EXPECT_EQ(std::string(config_get_string(App()->GlobalConfig(), "Basic", "SceneCollection")),
		  "Nameless");
	/* That search read every collection. */
	EXPECT_EQ(tree.read("config/tavi/basic/scenes/mended.json"), "{\"name\": \"Mended\"}");
	int kept = 0;
	for (const auto &entry : fs::directory_iterator(Root("tavi/basic/scenes"))) {
		const std::string file = entry.path().filename().string();
		if (file.rfind("mended.json.damaged-", 0) == 0 &&
		    tree.read("config/tavi/basic/scenes/" + file) == "{\"name\": \"Mend")
			kept++;
		EXPECT_EQ(file.rfind("broken.json.damaged-", 0), std::string::npos)
		    << "without a backup nothing replaces it";
	}
	EXPECT_EQ(kept, 1);
}

TEST_F(GlobalSettingsTest, GlobalIniThatCannotBeOpenedFailsAndChangesNothing)
{
	WriteLocaleData();
	fs::create_directories(Root("tavi/global.ini"));
	tree.write("config/tavi/global.ini/keep.txt", "kept");
	LogCapture log;
	try {
		App()->AppInit();
		FAIL() << "AppInit did not throw";
	} catch (const char *text) {
		EXPECT_STREQ(text, "Failed to initialize global config");
	}
	EXPECT_TRUE(log.has_prefix("ZUBErrorBoxva:Failed to open global.ini: "));
	EXPECT_TRUE(fs::is_directory(Root("tavi/global.ini")));
	EXPECT_EQ(tree.read("config/tavi/global.ini/keep.txt"), "kept");
	EXPECT_EQ(App()->GlobalConfig(), nullptr);
}

TEST_F(GlobalSettingsTest, MissingEnglishLocaleFailsStartUp)
{
	LogCapture log;
	try {
		App()->AppInit();
		FAIL() << "AppInit did not throw";
	} catch (const char *text) {
		EXPECT_STREQ(text, "Failed to load locale");
	}
	EXPECT_TRUE(log.has(250, "ZUBErrorBoxva:Failed to find locale/en-US.ini"));
}

} // namespace
