// The core's platform hooks: the system description logged at start-up and the lookup
// of the core's own data files.
#include "core-test.h"
#include "util/platform.h"
#include "win-compat.h"

#include <filesystem>
#include <fstream>

namespace
{

// Seeds registry values first and then starts the core, because the log lines under test are
// written during start-up. The log tests go through startup_lines(), which returns with the core
// still running. TearDown shuts the core down if a test left it up and resets the registry, so
// that seeded values do not reach the next test. The data file test instead builds a temporary
// folder tree, changes the working directory and never starts the core.
class PlatformHooks : public ::testing::Test
{
      protected:
	void TearDown() override
	{
		if (zub_initialized())
			zub_shutdown();
		win_compat_reg_reset();
	}

	/* The info lines of one start-up. */
	std::vector<std::string> startup_lines()
	{
		// The capture has to exist before start-up, or the lines written there would be missed.
		// The next line uses EXPECT because ASSERT cannot be used in a function that returns a
		// value.
		LogCapture capture;
		EXPECT_TRUE(zub_startup(nullptr, nullptr, nullptr));
		std::vector<std::string> lines;
		for (const LogCapture::Line &line : capture.lines())
			if (line.first == LOG_INFO)
				lines.push_back(line.second);
		return lines;
	}

	static bool has(const std::vector<std::string> &lines, const std::string &text)
	{
		return std::find(lines.begin(), lines.end(), text) != lines.end();
	}

	static bool has_prefix(const std::vector<std::string> &lines, const std::string &prefix)
	{
		// rfind with position 0 can only match at the start of the line, so text further in does
		// not count.
		for (const std::string &line : lines)
			if (line.rfind(prefix, 0) == 0)
				return true;
		return false;
	}
};

/* The platform layer reads the system version once per process, so the whole program
 * runs as the studio's usual system, set before any test starts the core. */
class Windows10 : public ::testing::Environment
{
      public:
	void SetUp() override
	{
		struct win_compat_version ten = {10, 0, 19045, 3};
		win_compat_set_rtl_version(&ten);
	}
};
::testing::Environment *const windows10 = ::testing::AddGlobalTestEnvironment(new Windows10);

const uintptr_t hkcu = OS_HKEY_CURRENT_USER;
const uintptr_t hklm = OS_HKEY_LOCAL_MACHINE;

} // namespace

TEST_F(PlatformHooks, SystemDescriptionLines)
{
	win_compat_reg_set_dword(hklm, "HARDWARE\\DESCRIPTION\\System\\CentralProcessor\\0", "~MHz",
				 3600);
	std::vector<std::string> lines = startup_lines();

	EXPECT_TRUE(has_prefix(lines, "CPU Name: "));
	EXPECT_TRUE(has(lines, "CPU Speed: 3600MHz"));
	char cores[128];
	snprintf(cores, sizeof(cores), "Physical Cores: %d, Logical Cores: %d",
		 os_get_physical_cores(), os_get_logical_cores());
	EXPECT_TRUE(has(lines, cores));
	EXPECT_TRUE(has_prefix(lines, "Physical Memory: "));
	EXPECT_TRUE(has(lines, std::string("Running as administrator: ") +
				   (geteuid() == 0 ? "true" : "false")));
	EXPECT_TRUE(has_prefix(lines, "Windows Version: 10.0 Build 19045 (release: unavailable; "));
}

TEST_F(PlatformHooks, GamingFeaturesFromWindows10On)
{
	win_compat_reg_set_dword(hkcu, "Software\\Microsoft\\Windows\\CurrentVersion\\GameDVR",
				 "AppCaptureEnabled", 1);
	win_compat_reg_set_dword(hkcu, "SOFTWARE\\Policies\\Microsoft\\Windows\\GameDVR",
				 "AllowGameDVR", 0);
	win_compat_reg_set_dword(hkcu, "Software\\Microsoft\\GameBar", "AutoGameModeEnabled", 1);
	// A value of 1 is expected to read as "Off" below, so HwSchMode is not a plain on/off flag.
	win_compat_reg_set_dword(hklm, "SYSTEM\\CurrentControlSet\\Control\\GraphicsDrivers",
				 "HwSchMode", 1);

	std::vector<std::string> lines = startup_lines();

	auto block = std::find(lines.begin(), lines.end(), "Windows 10 Gaming Features:");
	ASSERT_NE(block, lines.end());
	// The half-open range from block + 1 to block + 5 holds the four lines after the heading, so
	// their order and adjacency are checked too.
	std::vector<std::string> features(block + 1, block + 5);
	EXPECT_EQ(features,
		  (std::vector<std::string>{"\tGame Bar: On", "\tGame DVR Allowed: No",
					    "\tGame Mode: On", "\tHardware GPU Scheduler: Off"}));
	// No value seeded above asks for this line, so it must be left out. The colon in the prefix
	// keeps "Game DVR Allowed" from matching.
	EXPECT_FALSE(has_prefix(lines, "\tGame DVR: "));
}

TEST_F(PlatformHooks, CoreDataFolderComesBeforeAddedDataPaths)
{
	namespace fs = std::filesystem;
	char tmpl[] = "/tmp/tavi-core-XXXXXX";
	ASSERT_NE(mkdtemp(tmpl), nullptr);
	fs::path root = tmpl;
	fs::create_directories(root / "data/libzub");
	fs::create_directories(root / "bin/64bit");
	fs::create_directories(root / "extra");
	std::ofstream(root / "data/libzub/default.effect") << "core";
	std::ofstream(root / "extra/default.effect") << "extra";
	std::ofstream(root / "extra/only-extra.effect") << "extra";
	std::ofstream(root / "extraplain.effect") << "joined without a separator";

	fs::path old_cwd = fs::current_path();
	// The core's folder is found relative to the working directory: from bin/64bit,
	// "../../data/libzub" leads back to data/libzub under the root.
	fs::current_path(root / "bin/64bit");
	std::string prefix = (root / "extra").string(); /* no trailing "/" */
	zub_add_data_path((prefix + "/").c_str());
	// Paths and names are joined as plain text, so "extra" plus "plain.effect" gives
	// "extraplain.effect", while the path with the slash finds files inside the folder.
	zub_add_data_path(prefix.c_str());

	char *core = zub_find_data_file("default.effect");
	char *extra = zub_find_data_file("only-extra.effect");
	char *joined = zub_find_data_file("plain.effect");
	char *none = zub_find_data_file("absent.effect");

	EXPECT_STREQ(core, "../../data/libzub/default.effect");
	EXPECT_EQ(std::string(extra ? extra : ""), prefix + "/only-extra.effect");
	EXPECT_EQ(std::string(joined ? joined : ""), prefix + "plain.effect");
	EXPECT_EQ(none, nullptr);

	for (char *p : {core, extra, joined})
		bfree(p);
	zub_remove_data_path((prefix + "/").c_str());
	zub_remove_data_path(prefix.c_str());
	// The working directory belongs to the whole process, so it is put back before the tree it
	// points into is deleted.
	fs::current_path(old_cwd);
	fs::remove_all(root);
}

TEST_F(PlatformHooks, VideoInfoIsUnavailableWithoutVideo)
{
	ASSERT_TRUE(zub_startup(nullptr, nullptr, nullptr));
	EXPECT_FALSE(zub_get_video_info(nullptr));
}
