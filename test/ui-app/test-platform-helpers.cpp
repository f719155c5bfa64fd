/* Platform helpers: the single-instance lock with a real child holding it, the version
 * values through the version stand-in, and language tags from the environment. */
#include "platform-helpers.h"
#include "portable-mode.h"
#include "temp-tree.h"

#include <win-compat.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

TEST(SingleInstance, NameReplacesEveryCharacterThatIsNoLetterOrDigit)
{
	struct Case {
		bool portable;
		std::string folder, expected;
	} cases[] = {
	    {false, "/ignored", "TAVILiveCore"},
	    {true, "/home/me/My Studio/C:config", "TAVILivePortable_home_me_My_Studio_C_config"},
	    {true, "/opt/直播/config", "TAVILivePortable_opt____config"},
	};
	for (const Case &c : cases)
		EXPECT_EQ(SingleInstanceName(c.portable, c.folder), c.expected) << c.folder;
}

TEST(SingleInstance, AChildHoldingTheLockMakesTheFlagTrueUntilItIsKilled)
{
	TempTree tree;
	const std::string folder = tree.root.string();
	int ready[2];
	ASSERT_EQ(pipe(ready), 0);
	pid_t child = fork();
	ASSERT_GE(child, 0);
	if (child == 0) {
		close(ready[0]);
		SingleInstanceResult held = CheckSingleInstanceIn(folder);
		char state = held.holder.held() && !held.already_running ? 'y' : 'n';
		if (write(ready[1], &state, 1) != 1)
			_exit(1);
		pause();
		_exit(0);
	}
	close(ready[1]);
	char state = 0;
	ASSERT_EQ(read(ready[0], &state, 1), 1);
	close(ready[0]);
	EXPECT_EQ(state, 'y');

	SingleInstanceResult second = CheckSingleInstanceIn(folder);
	EXPECT_TRUE(second.already_running);
	EXPECT_FALSE(second.holder.held());

	kill(child, SIGKILL);
	waitpid(child, nullptr, 0);
	SingleInstanceResult after = CheckSingleInstanceIn(folder);
	EXPECT_FALSE(after.already_running);
	EXPECT_TRUE(after.holder.held());
	EXPECT_TRUE(fs::exists(tree / "TAVILiveCore"));
}

TEST(SingleInstance, PortableModeLocksUnderThePortableName)
{
	TempTree tree;
	SetPortableMode(true);
	SingleInstanceResult portable = CheckSingleInstanceIn(tree.root.string());
	SetPortableMode(false);
	SingleInstanceResult core = CheckSingleInstanceIn(tree.root.string());
	EXPECT_TRUE(portable.holder.held());
	EXPECT_TRUE(core.holder.held());
	EXPECT_FALSE(core.already_running);

	char cwd[4096];
	ASSERT_TRUE(getcwd(cwd, sizeof(cwd)));
	fs::path config = fs::path(cwd).parent_path().parent_path() / "config";
	EXPECT_TRUE(fs::exists(tree / SingleInstanceName(true, config.string())));
}

TEST(SingleInstance, TheLockLivesInTheConfigurationRootWhateverTheRuntimeFolder)
{
	TempTree tree;
	fs::create_directories(tree / "config");
	fs::create_directories(tree / "run-a");
	fs::create_directories(tree / "run-b");
	ScopedEnv root("TAVI_CONFIG_ROOT", (tree / "config").string());
	SingleInstanceResult first;
	{
		ScopedEnv runtime("XDG_RUNTIME_DIR", (tree / "run-a").string());
		first = CheckSingleInstance();
	}
	ASSERT_TRUE(first.holder.held());
	EXPECT_TRUE(fs::exists(tree / "config/TAVILiveCore"));
	EXPECT_FALSE(fs::exists(tree / "run-a/TAVILiveCore"));

	/* Another runtime folder, or none, meets the same lock. */
	{
		ScopedEnv runtime("XDG_RUNTIME_DIR", (tree / "run-b").string());
		EXPECT_TRUE(CheckSingleInstance().already_running);
	}
	{
		ScopedEnv runtime("XDG_RUNTIME_DIR", "");
		unsetenv("XDG_RUNTIME_DIR");
		EXPECT_TRUE(CheckSingleInstance().already_running);
	}
	/* Another configuration root is another studio. */
	fs::create_directories(tree / "other");
	ScopedEnv other("TAVI_CONFIG_ROOT", (tree / "other").string());
	SingleInstanceResult elsewhere = CheckSingleInstance();
	EXPECT_FALSE(elsewhere.already_running);
	EXPECT_TRUE(elsewhere.holder.held());
}

TEST(SingleInstance, AFolderThatCannotHoldTheLockRunsAsTheOnlyInstance)
{
	SingleInstanceResult result = CheckSingleInstanceIn("/nonexistent/tavi-lock-folder");
	EXPECT_FALSE(result.already_running);
	EXPECT_FALSE(result.holder.held());
}

/* Gives the version stand-in a version (none for major 0) and ends with 0 when both
 * answers are the expected ones. */
static void version_child(int major, int minor, int build, uint32_t packed, bool later)
{
	if (major) {
		struct win_compat_version ver = {major, minor, build, 0};
		win_compat_set_rtl_version(&ver);
	}
	bool ok = GetWindowsVersionPacked() == packed && IsWindows10Build19041OrLater() == later;
	_exit(ok ? 0 : 1);
}

/* Each version case runs in a child process: the values are cached once per process. */
TEST(WindowsVersion, PackedVersionAndTheBuildTestFollowTheVersionStandIn)
{
	struct Case {
		int major, minor, build;
		uint32_t packed;
		bool later;
	} cases[] = {
	    {0, 0, 0, 0, false},         {6, 1, 7601, 0x601, false},  {10, 0, 19040, 0xA00, false},
	    {10, 0, 19041, 0xA00, true}, {10, 0, 22631, 0xA00, true},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.build);
		EXPECT_EXIT(version_child(c.major, c.minor, c.build, c.packed, c.later),
			    ::testing::ExitedWithCode(0), "");
	}
	EXPECT_FALSE(IsBuild19041OrLater(0x601, 30000));
	EXPECT_TRUE(IsBuild19041OrLater(0xA01, 0));
}

TEST(PlatformStandIns, AnswerWithoutPretending)
{
	EXPECT_FALSE(SetAudioDuckingOptOut(true));
	EXPECT_FALSE(SetAudioDuckingOptOut(false));
	EXPECT_FALSE(IsRunningOnWine());
	EXPECT_FALSE(EnableDwmComposition(true).has_value());
	EXPECT_FALSE(EnableDwmComposition(false).has_value());
}

TEST(PreferredUiLanguages, TagsComeFromTheLocaleVariablesInOrder)
{
	struct Case {
		const char *language, *lc_all, *lc_messages, *lang;
		std::vector<std::string> expected;
	} cases[] = {
	    {nullptr, nullptr, nullptr, "fr_CA.UTF-8", {"fr-CA"}},
	    {"zh_CN:en_US", nullptr, "de_DE@euro", "en_US.UTF-8", {"zh-CN", "en-US", "de-DE"}},
	    {nullptr, "C", "POSIX", "C.UTF-8", {}},
	    {"", "pt_BR", nullptr, "pt_BR.UTF-8", {"pt-BR"}},
	    {nullptr, nullptr, nullptr, nullptr, {}},
	};
	for (const Case &c : cases) {
		const char *values[] = {c.language, c.lc_all, c.lc_messages, c.lang};
		const char *names[] = {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"};
		for (int i = 0; i < 4; i++) {
			if (values[i])
				setenv(names[i], values[i], 1);
			else
				unsetenv(names[i]);
		}
		EXPECT_EQ(GetPreferredUiLanguages(), c.expected) << (c.lang ? c.lang : "none");
	}
}

TEST(MyVideosFolder, IsTheXdgVideosFolder)
{
	TempTree tree;
	tree.write("config/user-dirs.dirs",
		   "XDG_VIDEOS_DIR=\"" + (tree / "Clips").string() + "\"\n");
	ScopedEnv config("XDG_CONFIG_HOME", (tree / "config").string());
	EXPECT_EQ(GetMyVideosFolder(), (tree / "Clips").string());
}
