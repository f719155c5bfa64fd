/* Folders under the configuration root: paths, creation, the start-up set and a root that
 * cannot be created. */
#include "config-dirs.h"
#include "log-capture.h"
#include "temp-tree.h"

// Checks the functions that turn a folder name into a path under the configuration root and, for
// some of them, create the folder. Each test points TAVI_CONFIG_ROOT into a temporary tree before
// the first call, then compares the returned strings and looks at the disk. The failure tests put
// a plain file where a folder has to be and read the captured log as well.
TEST(ConfigDirs, StartUpFoldersAndImageCachesAreCreatedUnderTheRoot)
{
	TempTree tree;
	ScopedEnv root("TAVI_CONFIG_ROOT", (tree / "root").string());
	EXPECT_TRUE(CreateUserConfigDirs());
	for (const char *folder : {"basic", "logs", "profiler_data", "crashes", "updates",
				   "plugin_config", "temp", "basic/profiles", "basic/scenes"})
		EXPECT_TRUE(fs::is_directory(tree / ("root/tavi/" + std::string(folder))))
		    << folder;

	struct Case {
		std::string (*get)();
		std::string relative;
	} caches[] = {
	    {GetGiftImageDir, "root/tavi/temp/gift/"},
	    {GetHeadImageDir, "root/tavi/head/"},
	    {GetIconImageDir, "root/tavi/temp/icons/"},
	};
	for (const Case &c : caches) {
		// The trailing slash belongs to the returned string, so a string comparison is needed
		// here; the disk check would pass without it.
		EXPECT_EQ(c.get(), (tree / c.relative).string());
		EXPECT_TRUE(fs::is_directory(tree / c.relative)) << c.relative;
	}
}

TEST(ConfigDirs, ExistingFoldersGiveTheirPathAndNothingNew)
{
	TempTree tree;
	ScopedEnv root("TAVI_CONFIG_ROOT", (tree / "root").string());
	const std::string expected = (tree / "root/tavi/usercard/bg").string();
	EXPECT_EQ(GetConfigPathAndMakeDir("tavi/usercard/bg"), expected);
	tree.write("root/tavi/usercard/bg/kept.png", "png");
	EXPECT_EQ(GetConfigPathAndMakeDir("tavi/usercard/bg"), expected);
	EXPECT_EQ(GetConfigPathAndMakeDir("tavi/usercard"), (tree / "root/tavi/usercard").string());
	EXPECT_EQ(tree.read("root/tavi/usercard/bg/kept.png"), "png");
	// GetProgramDataPath names the folder without creating it.
	EXPECT_EQ(GetProgramDataPath("tavi/not-made"), (tree / "root/tavi/not-made").string());
	EXPECT_FALSE(fs::exists(tree / "root/tavi/not-made"));
}

TEST(ConfigDirs, RootThatCannotBeCreatedGivesEmptyPathsAndDeletesNothing)
{
	TempTree tree;
	// Nothing can be created below a plain file, so the root itself fails here.
	tree.write("blocker", "a file where the root's parent should be");
	ScopedEnv root("TAVI_CONFIG_ROOT", (tree / "blocker/root").string());
	LogCapture log;

	EXPECT_EQ(GetConfigPathAndMakeDir("tavi/logs"), "");
	EXPECT_EQ(GetProgramDataPath("tavi/logs"), "");
	EXPECT_EQ(GetHeadImageDir(), "");
	// True here does not mean that the folders exist.
	EXPECT_TRUE(CreateUserConfigDirs());

	EXPECT_EQ(log.count(LOG_ERROR, "GetConfigPathAndMakeDir Error: tavi/logs"), 2);
	EXPECT_EQ(log.count(LOG_ERROR, "GetConfigPathAndMakeDir Error: tavi/head/"), 1);
	EXPECT_EQ(tree.read("blocker"), "a file where the root's parent should be");
}

TEST(ConfigDirs, FolderThatCannotBeCreatedGivesAnEmptyPathWithoutALogLine)
{
	TempTree tree;
	ScopedEnv root("TAVI_CONFIG_ROOT", (tree / "root").string());
	// The root can be created this time; just the folder above the gift cache is blocked.
	tree.write("root/tavi/temp", "a file in the folder's place");
	LogCapture log;
	EXPECT_EQ(GetGiftImageDir(), "");
	EXPECT_EQ(log.count(), 0u);
	EXPECT_EQ(tree.read("root/tavi/temp"), "a file in the folder's place");
}
