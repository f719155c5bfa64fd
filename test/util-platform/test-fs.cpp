// Folders, renames, copies, safe replacement, folder walks, globbing and paths.
#include "temp-dir.h"

#include "util/bmem.h"
#include "util/platform.h"

#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

namespace
{

using Folders = TempDir;

// Copies a returned C string into a std::string and hands the original to bfree, so a call on a
// _ptr function can sit directly inside a comparison. A null becomes the text "<null>", because
// building a std::string from a null pointer is undefined.
std::string take(char *text)
{
	std::string out(text ? text : "<null>");
	bfree(text);
	return out;
}

TEST_F(Folders, MkdirRmdirUnlinkResults)
{
	std::string sub = path("sub");
	// Three results to tell apart: 0 for a folder made by this call, 1 for one that already
	// existed, and -1 when the parent is missing, so parents are not created on the way.
	EXPECT_EQ(os_mkdir(sub.c_str()), 0);
	EXPECT_EQ(os_mkdir(sub.c_str()), 1);
	EXPECT_EQ(os_mkdir(path("no/parent").c_str()), -1);

	// The file makes sub non-empty, so the next os_rmdir has to fail. The later one succeeds
	// because os_unlink has emptied the folder in between.
	write(path("sub/f"), "x");
	EXPECT_EQ(os_rmdir(sub.c_str()), -1); /* not empty */
	EXPECT_EQ(os_unlink(path("sub/f").c_str()), 0);
	EXPECT_EQ(os_unlink(path("sub/f").c_str()), -1);
	EXPECT_EQ(os_rmdir(sub.c_str()), 0);
	EXPECT_FALSE(os_file_exists(sub.c_str()));
	EXPECT_FALSE(os_file_exists(nullptr));
}

TEST_F(Folders, RenameReplacesButCopyRefuses)
{
	write(path("a"), "A");
	write(path("b"), "B");

	// b exists, so the copy must fail and b must keep its own text. The os_rename below gets the
	// same two names and does replace b.
	EXPECT_EQ(os_copyfile(path("a").c_str(), path("b").c_str()), -1);
	EXPECT_EQ(read(path("b")), "B");

	// chmod is not subject to the umask, so a holds exactly 0640. Finding the same bits on c shows
	// that the copy carries the mode over.
	ASSERT_EQ(chmod(path("a").c_str(), 0640), 0);
	EXPECT_EQ(os_copyfile(path("a").c_str(), path("c").c_str()), 0);
	EXPECT_EQ(read(path("c")), "A");
	struct os_stat_record st;
	ASSERT_EQ(os_stat(path("c").c_str(), &st), 0);
	EXPECT_EQ(st.mode & 0777, 0640u);
	// A copy that fails for want of a source must not leave an empty d behind.
	EXPECT_EQ(os_copyfile(path("missing").c_str(), path("d").c_str()), -1);
	EXPECT_FALSE(os_file_exists(path("d").c_str()));

	EXPECT_EQ(os_rename(path("a").c_str(), path("b").c_str()), 0);
	EXPECT_EQ(read(path("b")), "A");
	EXPECT_FALSE(os_file_exists(path("a").c_str()));
	// The first rename moved a away, so the same call now has no source and reports -1.
	EXPECT_EQ(os_rename(path("a").c_str(), path("b").c_str()), -1);
}

TEST_F(Folders, SafeReplaceWithAndWithoutBackup)
{
	const struct {
		bool target_exists;
		bool with_backup;
		bool old_backup_exists;
	} cases[] = {
	    {false, false, false}, {false, true, false}, {true, false, false},
	    {true, true, false},   {true, true, true},
	};
	for (const auto &c : cases) {
		// The rows share these three names, so the target and backup of the previous row are
		// deleted first. t.tmp needs no deleting, since a successful replace has moved it away.
		std::string target = path("t"), repl = path("t.tmp"), backup = path("t.bak");
		os_unlink(target.c_str());
		os_unlink(backup.c_str());
		if (c.target_exists)
			write(target, "old");
		if (c.old_backup_exists)
			write(backup, "older");
		write(repl, "new");

		ASSERT_EQ(os_safe_replace(target.c_str(), repl.c_str(),
					  c.with_backup ? backup.c_str() : nullptr),
			  0);
		EXPECT_EQ(read(target), "new");
		EXPECT_FALSE(os_file_exists(repl.c_str()));
		// A backup appears when a name was given and there was a target to keep. Row {false, true,
		// false} passes a backup name, yet t.bak must not exist afterwards; row {true, true, true}
		// must overwrite "older" with "old".
		if (c.with_backup && c.target_exists)
			EXPECT_EQ(read(backup), "old");
		else if (c.old_backup_exists)
			EXPECT_EQ(read(backup), "older");
		else
			EXPECT_FALSE(os_file_exists(backup.c_str()));
	}
}

TEST_F(Folders, ReaddirHandsOutEveryEntryThenKeepsReturningNull)
{
	os_mkdir(path("folder").c_str());
	write(path("file.txt"), "");
	// The link text "folder" is relative and resolves from the link's own folder, so it points at
	// the sibling folder. The expected flag for link is true: the entry reports what the link
	// leads to.
	ASSERT_EQ(symlink("folder", path("link").c_str()), 0);

	os_dir_t *d = os_opendir(dir.c_str());
	ASSERT_NE(d, nullptr);
	// Folder order is not fixed, so names and flags are collected in a set and compared as a
	// whole.
	std::set<std::pair<std::string, bool>> seen;
	struct os_dir_entry *ent;
	while ((ent = os_readdir(d)) != nullptr)
		seen.emplace(ent->d_name, ent->directory);
	// The loop has already received one null. Two more calls check that the end is lasting and
	// that reading does not start over.
	EXPECT_EQ(os_readdir(d), nullptr);
	EXPECT_EQ(os_readdir(d), nullptr);
	os_closedir(d);

	std::set<std::pair<std::string, bool>> expected = {
	    {".", true}, {"..", true}, {"folder", true}, {"file.txt", false}, {"link", true}};
	EXPECT_EQ(seen, expected);

	EXPECT_EQ(os_opendir(path("missing").c_str()), nullptr);
	EXPECT_EQ(os_readdir(nullptr), nullptr);
	os_closedir(nullptr);
}

// Runs os_glob and copies each path with its folder flag in the order returned, so comparing the
// vectors also checks sorting. The raw result goes to ret; on failure the vector is empty.
std::vector<std::pair<std::string, bool>> glob_paths(const std::string &pattern, int *ret)
{
	// Starts as a non-null dummy so that the null check on failure proves os_glob wrote the
	// pointer itself.
	os_glob_t *g = (os_glob_t *)1;
	*ret = os_glob(pattern.c_str(), 0, &g);
	std::vector<std::pair<std::string, bool>> out;
	if (*ret != 0) {
		EXPECT_EQ(g, nullptr);
		return out;
	}
	for (size_t i = 0; i < g->gl_pathc; i++)
		out.emplace_back(g->gl_pathv[i].path, g->gl_pathv[i].directory);
	// Must come after the copying loop, since the path strings belong to the glob result.
	os_globfree(g);
	return out;
}

TEST_F(Folders, GlobMatchesWildcardsInTheLastComponent)
{
	// Each name has a job: [x].so contains pattern characters, ab.so.1 has .so in the middle, and
	// d.so below is a folder with a library's name.
	for (const char *name : {"a.so", "b.so", "c.txt", "[x].so", "ab.so.1"})
		write(path(name), "");
	os_mkdir(path("d.so").c_str());

	using list = std::vector<std::pair<std::string, bool>>;
	// Lists are in byte order, so '[' (0x5B) sorts before 'a' (0x61). "?.so" takes exactly one
	// character and so passes over [x].so. The pattern "[x].so" finds the file of that very name,
	// so brackets are plain text, not a set. In the last row the star stands in a folder part,
	// where it is not expanded.
	const struct {
		std::string pattern;
		list expected; /* empty: no match */
	} cases[] = {
	    {dir + "/*.so",
	     {{dir + "/[x].so", false},
	      {dir + "/a.so", false},
	      {dir + "/b.so", false},
	      {dir + "/d.so", true}}},
	    {dir + "/?.so",
	     {{dir + "/a.so", false}, {dir + "/b.so", false}, {dir + "/d.so", true}}},
	    {dir + "/[x].so", {{dir + "/[x].so", false}}},
	    {dir + "/*.so*",
	     {{dir + "/[x].so", false},
	      {dir + "/a.so", false},
	      {dir + "/ab.so.1", false},
	      {dir + "/b.so", false},
	      {dir + "/d.so", true}}},
	    {dir + "/c.txt", {{dir + "/c.txt", false}}},
	    {dir + "/*.dll", {}},
	    {dir + "/nothing/*", {}},
	    {dir + "*/a.so", {}},
	};
	for (const auto &c : cases) {
		int ret;
		list got = glob_paths(c.pattern, &ret);
		// No match counts as failure with -1, not as success with zero paths.
		EXPECT_EQ(ret, c.expected.empty() ? -1 : 0) << c.pattern;
		EXPECT_EQ(got, c.expected) << c.pattern;
	}
}

TEST_F(Folders, GlobWithoutFolderGivesBareNames)
{
	// The working folder belongs to the whole process, so it is saved here and restored before the
	// checks; otherwise later tests would run inside the temporary folder.
	char old[4096];
	ASSERT_NE(os_getcwd(old, sizeof(old)), nullptr);
	ASSERT_EQ(os_chdir(dir.c_str()), 0);
	write("m1.ini", "");
	write("m2.ini", "");
	int ret;
	auto got = glob_paths("m*.ini", &ret);
	os_chdir(old);
	EXPECT_EQ(ret, 0);
	std::vector<std::pair<std::string, bool>> expected = {{"m1.ini", false}, {"m2.ini", false}};
	EXPECT_EQ(got, expected);

	os_glob_t *g = nullptr;
	EXPECT_EQ(os_glob(nullptr, 0, &g), -1);
	os_globfree(nullptr);
}

TEST_F(Folders, AbsolutePathsResolveDotsByText)
{
	char old[4096];
	ASSERT_NE(os_getcwd(old, sizeof(old)), nullptr);
	ASSERT_EQ(os_chdir(dir.c_str()), 0);
	// The expected prefix is read back from os_getcwd instead of taken from dir, because the
	// system reports the folder with symbolic links resolved.
	char cwd[4096];
	ASSERT_NE(os_getcwd(cwd, sizeof(cwd)), nullptr);
	std::string here = cwd;

	// The parts are worked out as text, so x and missing need not exist. In "/a//b/./c/.." the
	// empty part and "." drop out and ".." removes c, which leaves /a/b. At the root, ".." has
	// nothing to remove and the result stays "/".
	const struct {
		const char *in;
		std::string out;
	} cases[] = {
	    {"x/y", here + "/x/y"},
	    {"./x/../y", here + "/y"},
	    {"/a//b/./c/..", "/a/b"},
	    {"/..", "/"},
	    {"missing/file.txt", here + "/missing/file.txt"},
	};
	for (const auto &c : cases) {
		char buf[4096];
		size_t len = os_get_abs_path(c.in, buf, sizeof(buf));
		// Building the string from the returned length checks that length along with the text.
		EXPECT_EQ(std::string(buf, len), c.out) << c.in;
		EXPECT_EQ(take(os_get_abs_path_ptr(c.in)), c.out) << c.in;
	}
	char small[4];
	// "/abcdef" needs 7 characters and a terminator, more than 4 bytes. The result is 0, not a
	// shortened path.
	EXPECT_EQ(os_get_abs_path("/abcdef", small, sizeof(small)), 0u);
	EXPECT_EQ(os_get_abs_path("/a", nullptr, 10), 0u);
	EXPECT_EQ(os_get_abs_path_ptr(nullptr), nullptr);
	char tiny[2];
	EXPECT_EQ(os_getcwd(tiny, sizeof(tiny)), nullptr);
	os_chdir(old);
}

/* Sets an environment variable for one scope. */
struct scoped_env {
	std::string name;
	std::string old;
	// Tells a variable that was unset from one that was set but empty, so the destructor can
	// restore either state.
	bool had;
	scoped_env(const char *n, const char *value) : name(n)
	{
		// The old value is copied before setenv runs, because a later change to the environment
		// may invalidate the pointer from getenv.
		const char *cur = getenv(n);
		had = cur != nullptr;
		if (had)
			old = cur;
		if (value)
			setenv(n, value, 1);
		else
			unsetenv(n);
	}
	~scoped_env()
	{
		if (had)
			setenv(name.c_str(), old.c_str(), 1);
		else
			unsetenv(name.c_str());
	}
};

TEST_F(Folders, ConfigPathUnderTheOverrideRoot)
{
	// Two new levels, so creating the root also means creating its missing parent conf.
	std::string root = path("conf/tavi");
	scoped_env env("TAVI_CONFIG_ROOT", root.c_str());

	// The name is appended as given. The override root already ends in tavi, so tavi stands twice
	// in this path.
	EXPECT_EQ(take(os_get_config_path_ptr("tavi/global.ini")), root + "/tavi/global.ini");
	// With an empty name this form ends in a slash, while the buffer form below gives the bare
	// root.
	EXPECT_EQ(take(os_get_config_path_ptr("")), root + "/");
	EXPECT_EQ(take(os_get_program_data_path_ptr("x")), root + "/x");

	/* The root was created, private to the user. */
	struct os_stat_record st;
	ASSERT_EQ(os_stat(root.c_str(), &st), 0);
	EXPECT_TRUE(S_ISDIR(st.mode));
	EXPECT_EQ(st.mode & 0777, 0700u);

	char buf[512];
	EXPECT_EQ(os_get_config_path(buf, sizeof(buf), ""), (int)root.size());
	EXPECT_EQ(std::string(buf), root);
	// "/a.ini" adds 6 characters, and the returned length leaves out the terminator.
	EXPECT_EQ(os_get_config_path(buf, sizeof(buf), "a.ini"), (int)root.size() + 6);
	EXPECT_EQ(std::string(buf), root + "/a.ini");
	EXPECT_EQ(os_get_program_data_path(buf, sizeof(buf), "a.ini"), (int)root.size() + 6);
	// root.size() + 6 bytes hold the text but not its terminator, hence -1. One byte more, and the
	// call succeeds.
	EXPECT_EQ(os_get_config_path(buf, root.size() + 6, "a.ini"), -1);
	EXPECT_EQ(os_get_config_path(buf, root.size() + 7, "a.ini"), (int)root.size() + 6);
}

TEST_F(Folders, ConfigRootFollowsXdgThenHome)
{
	// Removed for the whole test, since a set override would hide the variables checked below.
	scoped_env over("TAVI_CONFIG_ROOT", nullptr);
	{
		scoped_env xdg("XDG_CONFIG_HOME", path("xdg").c_str());
		EXPECT_EQ(take(os_get_config_path_ptr("n")), path("xdg") + "/tavi/n");
	}
	{
		// An empty XDG_CONFIG_HOME counts as unset, so the path falls back to .config under HOME.
		scoped_env xdg("XDG_CONFIG_HOME", "");
		scoped_env home("HOME", path("home").c_str());
		EXPECT_EQ(take(os_get_config_path_ptr("n")), path("home") + "/.config/tavi/n");
	}
	{
		scoped_env xdg("XDG_CONFIG_HOME", nullptr);
		scoped_env home("HOME", nullptr);
		EXPECT_EQ(os_get_config_path_ptr("n"), nullptr);
		char buf[64];
		EXPECT_EQ(os_get_config_path(buf, sizeof(buf), "n"), -1);
	}
}

TEST(Paths, ExecutablePathEndsWithSlashAndName)
{
	// A null name asks for the folder alone. It ends in a slash, so the program name is joined
	// below without a separator.
	std::string exe = take(os_get_executable_path_ptr(nullptr));
	ASSERT_FALSE(exe.empty());
	EXPECT_EQ(exe.back(), '/');
	EXPECT_EQ(exe.front(), '/');
	// Tied to the name of the test binary: if that is renamed, the file check below fails.
	std::string self = take(os_get_executable_path_ptr("test-util-platform"));
	EXPECT_EQ(self, exe + "test-util-platform");
	EXPECT_TRUE(os_file_exists(self.c_str()));
}

TEST(Paths, FreeSpaceAndItsFailureValues)
{
	EXPECT_GT(os_get_free_disk_space("/tmp"), 0u);
	EXPECT_GT(os_get_free_space("/tmp"), 0u);
	// os_get_free_space reports failure as UINT64_MAX, which would pass the check for more than 0.
	// os_get_free_disk_space reports failure as 0.
	EXPECT_NE(os_get_free_space("/tmp"), UINT64_MAX);
	EXPECT_EQ(os_get_free_disk_space("/no/such/volume"), 0u);
	EXPECT_EQ(os_get_free_space("/no/such/volume"), UINT64_MAX);
}

} // namespace
