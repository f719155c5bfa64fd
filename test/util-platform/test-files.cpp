// Whole-file reading and writing, safe writes, status, folder trees, extensions, numbers.
#include "log-capture.h"
#include "temp-dir.h"

#include "util/base.h"
#include "util/bmem.h"
#include "util/platform.h"

#include <errno.h>
#include <fcntl.h>
#include <locale.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace
{

using Files = TempDir;

// Runs the file helpers against real files in a fresh folder and checks both the return value and
// what is left on disk. Most tests write a file, call the helper and read the bytes back with the
// fixture's own read(), so a fault in one helper cannot hide one in another. Failing calls must
// leave existing files as they were. The last tests need no folder and cover path extensions and
// number texts, including a locale with a decimal comma.
std::string take(char *text)
{
	std::string out(text ? text : "<null>");
	bfree(text);
	return out;
}

TEST_F(Files, ReadUtf8SkipsMarkAndGivesNullForEmptyFiles)
{
	// The mark is dropped only when it is complete and at the very start: two of its three bytes,
	// or a whole mark in the middle, stay as text. A file with nothing but the mark counts as
	// empty.
	const struct {
		const char *content;
		size_t len;
		const char *expected; /* null: no text */
	} cases[] = {
	    {"\xEF\xBB\xBF"
	     "A",
	     4, "A"},
	    {"\xEF\xBB\xBF", 3, nullptr},
	    {"", 0, nullptr},
	    {"AB", 2, "AB"},
	    {"\xEF\xBB", 2, "\xEF\xBB"},
	    {"x\xEF\xBB\xBFy", 5, "x\xEF\xBB\xBFy"},
	};
	for (const auto &c : cases) {
		std::string p = path("f.txt");
		write(p, std::string(c.content, c.len));
		char *text = os_quick_read_utf8_file(p.c_str());
		if (c.expected)
			EXPECT_STREQ(text, c.expected) << c.len;
		else
			EXPECT_EQ(text, nullptr) << c.len;
		bfree(text);

		FILE *f = os_fopen(p.c_str(), "rb");
		ASSERT_NE(f, nullptr);
		// Moves off the start on purpose: the whole text must still come back, whatever the
		// position was.
		fseek(f, 1, SEEK_SET);
		char *direct = (char *)1;
		// The result is 0 even when there is text, so callers have to look at the pointer.
		EXPECT_EQ(os_fread_utf8(f, &direct), 0u);
		if (c.expected)
			EXPECT_STREQ(direct, c.expected);
		else
			EXPECT_EQ(direct, nullptr);
		bfree(direct);
		fclose(f);
	}
	EXPECT_EQ(os_quick_read_utf8_file(path("missing").c_str()), nullptr);
	EXPECT_EQ(os_quick_read_utf8_file(nullptr), nullptr);
}

TEST_F(Files, FgetsizeKeepsPositionAndFileSizeOfMissingIsMinusOne)
{
	std::string p = path("sized");
	write(p, std::string(1000, 'x'));
	FILE *f = os_fopen(p.c_str(), "rb");
	ASSERT_NE(f, nullptr);
	ASSERT_EQ(os_fseeki64(f, 123, SEEK_SET), 0);
	// Finding the size must not disturb a read in progress, hence the odd position of 123 checked
	// afterwards.
	EXPECT_EQ(os_fgetsize(f), 1000);
	EXPECT_EQ(os_ftelli64(f), 123);
	fclose(f);
	EXPECT_EQ(os_get_file_size(p.c_str()), 1000);
	EXPECT_EQ(os_get_file_size(path("missing").c_str()), -1);
	EXPECT_EQ(os_fopen(nullptr, "rb"), nullptr);
}

TEST_F(Files, FoldersDoNotOpenAsFiles)
{
	// Readers would take a folder's "size" for real and ask for a huge block.
	std::string folder = path("a-folder.gif");
	ASSERT_EQ(os_mkdir(folder.c_str()), 0);
	// On Linux a plain fopen for reading succeeds on a folder and only the read fails, so the
	// helper has to refuse it itself.
	EXPECT_EQ(os_fopen(folder.c_str(), "rb"), nullptr);
	EXPECT_EQ(os_quick_read_utf8_file(folder.c_str()), nullptr);
	EXPECT_EQ(os_get_file_size(folder.c_str()), -1);
}

TEST_F(Files, OpenRegularRefusesWhatIsNoRegularFile)
{
	std::string file = path("plain.txt");
	write(file, "text");
	std::string fifo = path("a.fifo");
	// A normal blocking open of a FIFO for reading waits for a writer, and there is none here, so
	// such an open would hang the test instead of failing it.
	ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
	std::string folder = path("folder");
	ASSERT_EQ(os_mkdir(folder.c_str()), 0);
	const struct {
		const char *what;
		const char *path; /* null: a null path */
		int error;        /* 0: opens */
	} cases[] = {
	    {"regular file", file.c_str(), 0},
	    {"FIFO without a writer: no wait", fifo.c_str(), EINVAL},
	    {"character device", "/dev/null", EINVAL},
	    {"folder", folder.c_str(), EISDIR},
	    {"missing", "/nonexistent/file", ENOENT},
	    {"null", nullptr, EINVAL},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.what);
		// Cleared so that a value left by an earlier case cannot satisfy the check.
		errno = 0;
		int fd = os_open_regular(c.path);
		if (c.error) {
			EXPECT_EQ(fd, -1);
			EXPECT_EQ(errno, c.error);
			EXPECT_EQ(os_fopen_regular(c.path), nullptr);
			continue;
		}
		ASSERT_GE(fd, 0);
		EXPECT_EQ(fcntl(fd, F_GETFL) & O_NONBLOCK, 0) << "reads block as usual";
		EXPECT_TRUE(fcntl(fd, F_GETFD) & FD_CLOEXEC);
		close(fd);
		FILE *f = os_fopen_regular(c.path);
		ASSERT_NE(f, nullptr);
		char *text = nullptr;
		// False means that nothing was cut off, not that the read failed.
		EXPECT_FALSE(os_fread_utf8_bounded(f, 100, false, &text));
		EXPECT_EQ(take(text), "text");
		fclose(f);
	}
}

TEST_F(Files, BoundedUtf8ReadCutsOnWholeCharacters)
{
	const std::string hao = "\xE5\xA5\xBD"; /* one character, three bytes */
	// max counts bytes without the mark, so the first case fits 4 although the file has 7. Cutting
	// "ab" plus a three-byte character to its first 4 bytes leaves two bytes of that character,
	// which are dropped to give "ab". With tail set the last bytes are kept, and a broken
	// character is dropped at the front instead.
	const struct {
		const char *what;
		std::string content;
		size_t max;
		bool tail;
		const char *expected; /* null: no text */
		bool cut;
	} cases[] = {
	    {"fits, mark skipped", "\xEF\xBB\xBF" + hao + "a", 4, false,
	     "\xE5\xA5\xBD"
	     "a",
	     false},
	    {"start cut inside a character", "ab" + hao, 4, false, "ab", true},
	    {"start cut after a character", "a" + hao + "b", 4, false, "a\xE5\xA5\xBD", true},
	    {"end cut inside a character", hao + "ab", 4, true, "ab", true},
	    {"end of a marked file",
	     "\xEF\xBB\xBF"
	     "abcdef",
	     3, true, "def", true},
	    {"empty file", "", 4, false, nullptr, false},
	    {"only a partial character", "a" + hao, 2, false, "a", true},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.what);
		std::string p = path("bounded.txt");
		write(p, c.content);
		FILE *f = os_fopen_regular(p.c_str());
		ASSERT_NE(f, nullptr);
		char *text = (char *)1;
		EXPECT_EQ(os_fread_utf8_bounded(f, c.max, c.tail, &text), c.cut);
		EXPECT_EQ(take(text), c.expected ? c.expected : "<null>");
		fclose(f);
	}
}

TEST_F(Files, OpenedFilesAreNotInheritedByChildren)
{
	FILE *f = os_fopen(path("a").c_str(), "wb");
	ASSERT_NE(f, nullptr);
	int flags = fcntl(fileno(f), F_GETFD);
	// The flag closes the descriptor when a child process executes another program.
	EXPECT_TRUE(flags & FD_CLOEXEC);
	fclose(f);

	FILE *w = os_wfopen(L"/dev/null", "r");
	ASSERT_NE(w, nullptr);
	fclose(w);
	EXPECT_EQ(os_wfopen(nullptr, "r"), nullptr);
}

TEST_F(Files, QuickWriteWithAndWithoutMark)
{
	std::string p = path("w.txt");
	ASSERT_TRUE(os_quick_write_utf8_file(p.c_str(), "hello", 5, true));
	EXPECT_EQ(read(p), "\xEF\xBB\xBFhello");
	ASSERT_TRUE(os_quick_write_utf8_file(p.c_str(), "hi", 2, false));
	EXPECT_EQ(read(p), "hi");
	/* Length 0 writes no text. */
	ASSERT_TRUE(os_quick_write_utf8_file(p.c_str(), "ignored", 0, false));
	EXPECT_EQ(read(p), "");

	EXPECT_FALSE(os_quick_write_utf8_file(path("no/such/dir/x").c_str(), "a", 1, false));
	/* A full disk must be reported, not swallowed by the buffered writer. */
	EXPECT_FALSE(os_quick_write_utf8_file("/dev/full", "abc", 3, false));
	EXPECT_FALSE(os_quick_write_mbs_file("/dev/full", "abc", 3));
}

TEST_F(Files, MbsRoundTripInTheCLocale)
{
	std::string p = path("m.txt");
	// Length 0 means the whole text here, unlike os_quick_write_utf8_file, where it writes
	// nothing.
	ASSERT_TRUE(os_quick_write_mbs_file(p.c_str(), "plain text", 0));
	EXPECT_EQ(read(p), "plain text");
	EXPECT_EQ(take(os_quick_read_mbs_file(p.c_str())), "plain text");

	FILE *f = os_fopen(p.c_str(), "rb");
	char *text = nullptr;
	EXPECT_EQ(os_fread_mbs(f, &text), 10u);
	bfree(text);
	fclose(f);

	write(p, "");
	// An empty file gives null, not an empty string, as with the UTF-8 reader.
	EXPECT_EQ(os_quick_read_mbs_file(p.c_str()), nullptr);
}

TEST_F(Files, SafeWriteKeepsBackupAndLeavesNoTemporaryFile)
{
	std::string p = path("settings.ini");

	/* No target yet: the temporary file just moves into place. */
	ASSERT_TRUE(os_quick_write_utf8_file_safe(p.c_str(), "one", 3, false, "tmp", "bak"));
	EXPECT_EQ(read(p), "one");
	EXPECT_FALSE(os_file_exists((p + ".tmp").c_str()));
	EXPECT_FALSE(os_file_exists((p + ".bak").c_str()));

	/* With a backup extension the old file is kept. */
	ASSERT_TRUE(os_quick_write_utf8_file_safe(p.c_str(), "two", 3, true, ".tmp", ".bak"));
	EXPECT_EQ(read(p), "\xEF\xBB\xBFtwo");
	EXPECT_EQ(read(p + ".bak"), "one");
	// The extensions had a leading dot this time and none the first time; both forms lead to the
	// same file names.
	EXPECT_FALSE(os_file_exists((p + ".tmp").c_str()));

	/* Without one no backup is written (the old backup stays as it was). */
	ASSERT_TRUE(os_quick_write_utf8_file_safe(p.c_str(), "three", 5, false, "tmp", nullptr));
	EXPECT_EQ(read(p), "three");
	EXPECT_EQ(read(p + ".bak"), "one");
	// An empty backup extension acts like a null one.
	ASSERT_TRUE(os_quick_write_utf8_file_safe(p.c_str(), "four", 4, false, "tmp", ""));
	EXPECT_EQ(read(p + ".bak"), "one");
}

TEST_F(Files, SafeWriteFailuresLogAndKeepTheOldFile)
{
	std::string p = path("keep.ini");
	write(p, "old");
	// Has to exist before the failing calls, since the checks below count the lines logged from
	// here on.
	LogCapture cap;

	EXPECT_FALSE(os_quick_write_utf8_file_safe(p.c_str(), "x", 1, false, nullptr, "bak"));
	EXPECT_FALSE(os_quick_write_utf8_file_safe(p.c_str(), "x", 1, false, "", "bak"));
	// One line for each refused call; a null and an empty temporary extension are both rejected
	// before anything is written.
	ASSERT_EQ(cap.lines().size(), 2u);
	EXPECT_EQ(cap.lines()[0].first, LOG_ERROR);
	EXPECT_EQ(cap.lines()[0].second,
		  "os_quick_write_utf8_file_safe: invalid temporary extension specified");

	/* The temporary name is taken by a folder, so the write fails. */
	ASSERT_EQ(os_mkdir((p + ".tmp").c_str()), 0);
	EXPECT_FALSE(os_quick_write_utf8_file_safe(p.c_str(), "x", 1, false, "tmp", "bak"));
	// The count is cumulative, so this failure is the third line, at index 2.
	ASSERT_EQ(cap.lines().size(), 3u);
	EXPECT_EQ(cap.lines()[2].second,
		  "os_quick_write_utf8_file_safe: failed to write to " + p + ".tmp");
	EXPECT_EQ(read(p), "old");
}

TEST_F(Files, SafeReplaceKeepsTheTargetsPermissions)
{
	std::string target = path("token.json");
	std::string repl = path("token.json.tmp");
	write(target, "secret");
	ASSERT_EQ(chmod(target.c_str(), 0600), 0);
	write(repl, "new secret");
	// The two modes differ so that the check means something: a bare rename would bring 0644 along
	// and open the secret to other users.
	ASSERT_EQ(chmod(repl.c_str(), 0644), 0);

	ASSERT_EQ(os_safe_replace(target.c_str(), repl.c_str(), nullptr), 0);
	struct os_stat_record st;
	ASSERT_EQ(os_stat(target.c_str(), &st), 0);
	EXPECT_EQ(st.mode & 0777, 0600u);
	EXPECT_EQ(read(target), "new secret");
	// The replacement was moved, not copied, and the next call relies on it being gone.
	EXPECT_FALSE(os_file_exists(repl.c_str()));

	/* A missing replacement fails and leaves the target alone. */
	EXPECT_EQ(os_safe_replace(target.c_str(), repl.c_str(), path("b").c_str()), -1);
	EXPECT_EQ(read(target), "new secret");
	// A failed replace must not leave a backup behind either.
	EXPECT_FALSE(os_file_exists(path("b").c_str()));
}

TEST_F(Files, StatReportsSizesPastFourGigabytes)
{
	std::string p = path("big.mp4");
	int fd = open(p.c_str(), O_CREAT | O_WRONLY, 0644);
	ASSERT_GE(fd, 0);
	// 5 * 2^30 is 5368709120, above the 4294967296 that 32 bits can count. The cast comes before
	// the shift because the result does not fit a 32-bit int.
	const off_t big = (off_t)5 << 30; /* sparse: takes no disk space */
	ASSERT_EQ(ftruncate(fd, big), 0);
	close(fd);

	struct os_stat_record st;
	ASSERT_EQ(os_stat(p.c_str(), &st), 0);
	EXPECT_EQ(st.size, (int64_t)big);
	EXPECT_TRUE(S_ISREG(st.mode));
	EXPECT_GT(st.mtime, 1600000000);
	EXPECT_EQ(os_get_file_size(p.c_str()), (int64_t)big);

	ASSERT_EQ(os_stat(dir.c_str(), &st), 0);
	EXPECT_TRUE(S_ISDIR(st.mode));
	EXPECT_EQ(os_stat(path("missing").c_str(), &st), -1);
	EXPECT_EQ(os_stat(nullptr, &st), -1);
}

TEST_F(Files, MkdirsCreatesMissingParentsAndReportsExisting)
{
	ASSERT_EQ(os_mkdir(path("a").c_str()), 0);
	// Backslashes count as separators too. Only "a" exists, so "b" and "c" have to be created.
	std::string abc = dir + "\\a\\b\\c";
	EXPECT_EQ(os_mkdirs(abc.c_str()), 0);
	struct os_stat_record st;
	ASSERT_EQ(os_stat(path("a/b/c").c_str(), &st), 0);
	EXPECT_TRUE(S_ISDIR(st.mode));
	// 1 means the folder was already there, 0 that it was created and -1 that it failed, so
	// callers must not treat every non-zero result as an error.
	EXPECT_EQ(os_mkdirs(abc.c_str()), 1);
	EXPECT_EQ(os_mkdirs((path("x/y/z") + "/").c_str()), 0);

	/* A file in the way of a parent is a failure. */
	write(path("file"), "");
	EXPECT_EQ(os_mkdirs(path("file/sub/dir").c_str()), -1);
	EXPECT_EQ(os_mkdirs(nullptr), -1);
}

TEST(PathExtension, FindsTheLastComponentsExtension)
{
	// Only the last component counts, so the dot in the folder "a.b" gives no extension. The last
	// dot decides: "x.tar.gz" gives ".gz", a name that starts with its only dot is all extension,
	// and a trailing dot gives just ".".
	const struct {
		const char *path;
		const char *ext; /* null: none */
	} cases[] = {
	    {"C:\\rec\\a.b\\x.mp4", ".mp4"},
	    {"C:\\rec\\a.b\\x", nullptr},
	    {".cfg", ".cfg"},
	    {"/home/u/a.b/x", nullptr},
	    {"/home/u/x.tar.gz", ".gz"},
	    {"name.", "."},
	    {"", nullptr},
	    {nullptr, nullptr},
	};
	for (const auto &c : cases) {
		const char *got = os_get_path_extension(c.path);
		if (c.ext) {
			ASSERT_NE(got, nullptr) << c.path;
			EXPECT_STREQ(got, c.ext) << c.path;
			/* A pointer into the caller's text, not a copy. */
			EXPECT_GE(got, c.path);
		} else {
			EXPECT_EQ(got, nullptr) << (c.path ? c.path : "(null)");
		}
	}
}

TEST(Numbers, DtostrGivesShortestRoundTripText)
{
	// Whole numbers get ".0" so that they still read as floating point, and exponents have neither
	// a plus sign nor leading zeros. 0.1 shows its 17 significant digits, enough to read back the
	// same double.
	const struct {
		double value;
		const char *text;
	} cases[] = {
	    {1.0, "1.0"},
	    {0.1, "0.10000000000000001"},
	    {1e20, "1e20"},
	    {1e-7, "9.9999999999999995e-8"},
	    {-2.5, "-2.5"},
	    {0.0, "0.0"},
	    {123456789.0, "123456789.0"},
	    {1048576.0, "1048576.0"},
	    {9.5367431640625e-07, "9.5367431640625e-7"},
	};
	for (const auto &c : cases) {
		char buf[64];
		// Filler that would show up in the text if the terminator were missing.
		memset(buf, 'Z', sizeof(buf));
		int len = os_dtostr(c.value, buf, sizeof(buf));
		EXPECT_EQ(std::string(buf), c.text);
		EXPECT_EQ(len, (int)strlen(c.text));
		// Exact comparison is intended: the text must give back the same double, not a near one.
		EXPECT_EQ(os_strtod(buf), c.value);
	}

	char small[4];
	// "1.0" and its terminator take four bytes, yet four are refused and five accepted, so a
	// buffer needs room to spare.
	EXPECT_EQ(os_dtostr(1.0, small, sizeof(small)), -1);
	char five[5];
	EXPECT_EQ(os_dtostr(1.0, five, sizeof(five)), 3);
	EXPECT_STREQ(five, "1.0");
	char tiny[3];
	EXPECT_EQ(os_dtostr(0.1, tiny, sizeof(tiny)), -1);
}

/* Runs body under a locale whose decimal point is a comma.  When none is installed, one
 * is compiled into a temporary folder with localedef. */
template <typename F> void with_comma_locale(F body)
{
	// Copied into a string because later setlocale calls may overwrite the text returned here.
	std::string old = setlocale(LC_NUMERIC, nullptr);
	char tmpl[] = "/tmp/tavi-locale-XXXXXX";
	bool made = false;
	// A failed setlocale returns null and leaves the current locale as it was.
	if (!setlocale(LC_NUMERIC, "de_DE.UTF-8")) {
		made = mkdtemp(tmpl) != nullptr;
		if (made) {
			std::string cmd = std::string("localedef -i de_DE -f UTF-8 ") + tmpl +
					  "/de_DE.UTF-8 >/dev/null 2>&1";
			if (system(cmd.c_str()) == 0) {
				// LOCPATH makes the C library look for locales in the new folder. It is unset
				// right after loading so that later lookups use the usual places.
				setenv("LOCPATH", tmpl, 1);
				setlocale(LC_NUMERIC, "de_DE.UTF-8");
				unsetenv("LOCPATH");
			}
		}
	}
	/* The locale data stays mapped once loaded, so the folder can go at once. */
	if (made)
		std::filesystem::remove_all(tmpl);
	// Tests the effect instead of each step, so a failed mkdtemp, localedef or setlocale all end
	// here.
	if (strcmp(localeconv()->decimal_point, ",") != 0) {
		setlocale(LC_NUMERIC, old.c_str());
		// The skip returns from this function without running body, which is why the locale is
		// restored first.
		GTEST_SKIP() << "no locale with a decimal comma available";
	}
	body();
	// Still reached after a failed check in body, since even a fatal one only leaves the lambda.
	setlocale(LC_NUMERIC, old.c_str());
}

TEST(Numbers, DecimalPointIsADotInEveryLocale)
{
	with_comma_locale([] {
		// The C library's strtod would stop at the dot under this locale and give 2.
		EXPECT_EQ(os_strtod("2.5"), 2.5);
		char buf[32];
		EXPECT_EQ(os_dtostr(2.5, buf, sizeof(buf)), 3);
		EXPECT_STREQ(buf, "2.5");
	});
}

TEST(Numbers, StrtodReadsAtMostSixtyThreeCharacters)
{
	// 71 characters, which would read as 1e70 if they were all used.
	std::string digits = "1" + std::string(70, '0');
	/* The 64th character onwards is ignored: 1 followed by 62 zeros. */
	EXPECT_EQ(os_strtod(digits.c_str()), 1e62);
	// Leading blanks are skipped and reading stops at the first character that is not part of the
	// number.
	EXPECT_EQ(os_strtod("  -0.25xyz"), -0.25);
	EXPECT_EQ(os_strtod(nullptr), 0.0);
}

} // namespace
