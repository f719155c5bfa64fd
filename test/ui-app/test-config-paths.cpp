/* Configuration paths and file names: data files, the renderer's module, the version,
 * decorated name formats and new output file names. */
#include "config-paths.h"
#include "portable-mode.h"
#include "temp-tree.h"

#include <util/bmem.h>

#include <unistd.h>

/* Runs the body with the working folder changed, then changes back. */
struct ScopedCwd {
	std::string old;
	explicit ScopedCwd(const fs::path &dir)
	{
		char buf[4096];
		old = getcwd(buf, sizeof(buf)) ? buf : ".";
		EXPECT_EQ(chdir(dir.c_str()), 0);
	}
	~ScopedCwd() { EXPECT_EQ(chdir(old.c_str()), 0); }
};

TEST(LocateDataFile, NeitherPathGivesFalseAndTwoAttemptLines)
{
	TempTree tree;
	fs::create_directories(tree / "a/b");
	ScopedCwd cwd(tree / "a/b");
	std::string path;
	testing::internal::CaptureStdout();
	bool found = LocateDataFile("images/overflow.png", path);
	std::string printed = testing::internal::GetCapturedStdout();
	EXPECT_FALSE(found);
	EXPECT_EQ(printed, "Attempted path: data/tavi/images/overflow.png\n"
			   "Attempted path: ../../data/tavi/images/overflow.png\n");
	EXPECT_EQ(path, "../../data/tavi/images/overflow.png");
}

TEST(LocateDataFile, FirstExistingPathWins)
{
	TempTree tree;
	tree.write("data/tavi/locale.ini", "[Locales]");
	tree.write("a/b/data/tavi/locale.ini", "[Locales]");
	struct Case {
		const char *cwd;
		const char *expected;
		int lines;
	} cases[] = {
	    {"a/b", "data/tavi/locale.ini", 1},
	    {"x/y", "../../data/tavi/locale.ini", 2},
	};
	for (const Case &c : cases) {
		fs::create_directories(tree / c.cwd);
		ScopedCwd cwd(tree / c.cwd);
		std::string path;
		testing::internal::CaptureStdout();
		EXPECT_TRUE(LocateDataFile("locale.ini", path));
		std::string printed = testing::internal::GetCapturedStdout();
		EXPECT_EQ(path, c.expected);
		EXPECT_EQ(std::count(printed.begin(), printed.end(), '\n'), c.lines);
	}
}

TEST(ConfigPaths, RendererModuleVersionAndCaptureTypes)
{
	for (const char *d3d : {"Direct3D 11", "direct3d 11", "DIRECT3D 11"})
		EXPECT_STREQ(RendererModuleName(d3d), "gfx-d3d11.dll") << d3d;
	for (const char *gl : {"OpenGL", "", "Direct3D 9", "Direct3D 11 ", (const char *)nullptr})
		EXPECT_STREQ(RendererModuleName(gl), "gfx-opengl.dll");
	EXPECT_EQ(VersionString(), "5.4.7.3 (64-bit, windows)");
	EXPECT_STREQ(DefaultInputCaptureId(), "wasapi_input_capture");
	EXPECT_STREQ(DefaultOutputCaptureId(), "wasapi_output_capture");
}

TEST(ConfigPaths, UserAndProgramDataPaths)
{
	TempTree tree;
	ScopedEnv root("TAVI_CONFIG_ROOT", (tree / "root").string());
	char buf[512];
	EXPECT_EQ(UserConfigPath(buf, sizeof(buf), "tavi/global.ini"),
		  (int)(tree / "root/tavi/global.ini").string().size());
	EXPECT_EQ(std::string(buf), (tree / "root/tavi/global.ini").string());
	EXPECT_GT(ProgramDataPath(buf, sizeof(buf), "tavi/crashes"), 0);
	EXPECT_EQ(std::string(buf), (tree / "root/tavi/crashes").string());
	char *ptr = ProgramDataPathPtr("tavi/logs");
	EXPECT_EQ(std::string(ptr), (tree / "root/tavi/logs").string());
	bfree(ptr);

	SetPortableMode(true);
	EXPECT_EQ(UserConfigPath(buf, sizeof(buf), ""), 12);
	EXPECT_STREQ(buf, "../../config");
	EXPECT_EQ(UserConfigPath(buf, sizeof(buf), "tavi"), 17);
	EXPECT_STREQ(buf, "../../config/tavi");
	EXPECT_EQ(UserConfigPath(buf, 10, "tavi"), -1);
	SetPortableMode(false);
}

TEST(ConfigPaths, DecorateFilenameFormat)
{
	struct Case {
		std::string format, prefix, suffix, expected;
	} cases[] = {
	    {"%CCYY-%MM-%DD %hh-%mm-%ss", "Replay", "", "Replay %CCYY-%MM-%DD %hh-%mm-%ss"},
	    {"videos/%hh-%mm", "Replay", "", "videos/Replay %hh-%mm"},
	    {"a\\b/c\\name", "Pre ", "", "a\\b/c\\Pre name"},
	    {"name", "", "end", "name end"},
	    {"name", "", " end", "name end"},
	    {"dir/name", "Pre", "Post", "dir/Pre name Post"},
	    {"name", "", "", "name"},
	};
	for (const Case &c : cases)
		EXPECT_EQ(DecorateFilenameFormat(c.format, c.prefix, c.suffix), c.expected)
		    << c.format << " | " << c.prefix << " | " << c.suffix;
}

TEST(ConfigPaths, ComposeOutputFilePathMakesTakenNamesUnique)
{
	TempTree tree;
	const std::string folder = tree.root.string();
	const std::string base = folder + "/take one";
	EXPECT_EQ(ComposeOutputFilePath(folder, "mp4", false, "take one", false), base + ".mp4");
	tree.write("take one.mp4", "1");
	EXPECT_EQ(ComposeOutputFilePath(folder, "mp4", false, "take one", false),
		  base + " (2).mp4");
	tree.write("take one (2).mp4", "2");
	EXPECT_EQ(ComposeOutputFilePath(folder + "/", "mp4", false, "take one", false),
		  base + " (3).mp4");
	EXPECT_EQ(ComposeOutputFilePath(folder, "mp4", false, "take one", true), base + ".mp4");

	tree.write("take_one.mp4", "1");
	EXPECT_EQ(ComposeOutputFilePath(folder, "mp4", true, "take one", false),
		  folder + "/take_one_2.mp4");

	EXPECT_EQ(ComposeOutputFilePath(folder, "png", false, "shots/day 1/shot", false),
		  folder + "/shots/day 1/shot.png");
	EXPECT_TRUE(fs::is_directory(tree / "shots/day 1"));

	EXPECT_EQ(ComposeOutputFilePath((tree / "missing").string(), "mp4", false, "x", false), "");
	EXPECT_EQ(ComposeOutputFilePath("", "mp4", false, "x", false), "");
	tree.write("plain-file", "not a folder");
	EXPECT_EQ(ComposeOutputFilePath((tree / "plain-file").string(), "mp4", false, "x", false),
		  "");
}

TEST(ConfigPaths, MakeFileNameUniqueAndEnsureParentFolders)
{
	TempTree tree;
	std::string without_dot = (tree / "noext").string();
	tree.write("noext", "x");
	MakeFileNameUnique(without_dot, false);
	EXPECT_EQ(without_dot, (tree / "noext").string());

	std::string path = tree.root.string() + "\\deep\\er\\file.flv";
	EnsureParentFolders(path);
	EXPECT_EQ(path, tree.root.string() + "/deep/er/file.flv");
	EXPECT_TRUE(fs::is_directory(tree / "deep/er"));
	EXPECT_FALSE(fs::exists(tree / "deep/er/file.flv"));
}
