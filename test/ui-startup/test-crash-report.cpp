/* The crash report's pieces: packing (order, base names, unreadable files, an archive
 * that cannot be made), the formatted upload query, the crash folder's trimming by kind,
 * and the crash callback in a child process (the message cut to its buffer, exit code
 * -1). */
#include "crash-handler.h"
#include "crash-report.h"
#include "peer-process.h"
#include "temp-tree.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstring>
#include <set>
#include <sstream>

namespace
{

// Lists an archive with unzip's one-name-per-line mode rather than with the code under test. The
// names keep the archive's order, so callers can compare the order of packing as well.
std::vector<std::string> archive_names(const fs::path &archive)
{
	peer::Result listed = peer::run({"unzip", "-Z1", archive.string()}, 20000);
	EXPECT_TRUE(listed.ok()) << archive;
	std::vector<std::string> names;
	std::istringstream lines(listed.output);
	for (std::string line; std::getline(lines, line);)
		names.push_back(line);
	return names;
}

// Returns an entry's bytes as unzip prints them. The exit status is not checked, so a missing
// entry shows up as a content mismatch. unzip reads the name as a pattern: "*", "?" and "[" would
// not be literal.
std::string unzip_entry(const fs::path &archive, const std::string &name)
{
	return peer::run({"unzip", "-p", archive.string(), name}, 20000).output;
}

// Uses a set because directory iteration has no defined order. Subfolders are not entered, and a
// missing folder throws.
std::set<std::string> names_in(const fs::path &folder)
{
	std::set<std::string> names;
	for (const auto &entry : fs::directory_iterator(folder))
		names.insert(entry.path().filename().string());
	return names;
}

} // namespace

TEST(ZipCrashFiles, EntriesInOrderUnderBaseNamesDeflated)
{
	TempTree tree;
	tree.write("crashes/Crash_2026-12-14_04-30-00.txt", "report text");
	// One repeated byte compresses extremely well, so the size check at the end tells deflated
	// entries from stored ones: the whole archive must stay under 30000 bytes.
	std::string dump(300000, 'd');
	tree.write("crashes/Crash 2026-12-14 04-30-00.dmp", dump);
	tree.write("logs/2026-12-14 04-00-00.txt2.txt", "log copy");
	// On Linux the backslash is an ordinary character of this file's name. The entry is still
	// expected as "name.txt", so base names are cut at backslashes as well as slashes.
	tree.write("odd/dir\\name.txt", "backslash");
	const fs::path archive = tree / "crashes/Crash_2026-12-14_04-30-00.zip";

	// "missing.txt" is never created: it has to be skipped without failing the call or disturbing
	// the order of the others.
	EXPECT_TRUE(ZipCrashFiles({(tree / "crashes/Crash_2026-12-14_04-30-00.txt").string(),
				   (tree / "crashes/Crash 2026-12-14 04-30-00.dmp").string(),
				   (tree / "missing.txt").string(),
				   (tree / "logs/2026-12-14 04-00-00.txt2.txt").string(),
				   (tree / "odd/dir\\name.txt").string()},
				  archive.string()));
	EXPECT_EQ(archive_names(archive),
		  (std::vector<std::string>{"Crash_2026-12-14_04-30-00.txt",
					    "Crash 2026-12-14 04-30-00.dmp",
					    "2026-12-14 04-00-00.txt2.txt", "name.txt"}));
	EXPECT_EQ(unzip_entry(archive, "Crash 2026-12-14 04-30-00.dmp"), dump);
	EXPECT_EQ(unzip_entry(archive, "name.txt"), "backslash");
	/* Deflated: the repetitive dump takes far less than its size. */
	EXPECT_LT(fs::file_size(archive), dump.size() / 10);
}

TEST(ZipCrashFiles, AnArchiveThatCannotBeMadeWritesNothing)
{
	TempTree tree;
	tree.write("a.txt", "a");
	// The result is true although no archive can be created, so callers cannot take true as proof
	// that one exists. The missing parent folders must not be created either.
	EXPECT_TRUE(ZipCrashFiles({(tree / "a.txt").string()}, (tree / "no/such/x.zip").string()));
	EXPECT_FALSE(fs::exists(tree / "no"));
	/* Nothing readable: still true, and no archive with entries. */
	EXPECT_TRUE(ZipCrashFiles({(tree / "missing").string()}, (tree / "empty.zip").string()));
	// Both outcomes are accepted: no file at all, or an archive without entries.
	if (fs::exists(tree / "empty.zip")) {
		EXPECT_TRUE(archive_names(tree / "empty.zip").empty());
	}
}

TEST(ZipCrashFiles, PacksOnlyRegularFilesAndNeverFollowsALink)
{
	TempTree tree;
	tree.write("crashes/report.txt", "report");
	tree.write("secret/key.pem", "private key bytes");
	// All of these sit beside the report, but none is a regular file itself: a link to a file, a
	// link to a folder, a folder named like a text file and a pipe.
	fs::create_symlink(tree / "secret/key.pem", tree / "crashes/linked.txt");
	fs::create_symlink(tree / "secret", tree / "crashes/folder-link");
	fs::create_directory(tree / "crashes/folder.txt");
	// A plain blocking open of a pipe without a writer would wait forever, so file types have to
	// be checked before reading.
	ASSERT_EQ(mkfifo((tree / "crashes/pipe.txt").c_str(), 0600), 0);
	const fs::path archive = tree / "crashes/out.zip";

	EXPECT_TRUE(ZipCrashFiles({(tree / "crashes/linked.txt").string(),
				   (tree / "crashes/folder-link").string(),
				   (tree / "crashes/folder.txt").string(),
				   (tree / "crashes/pipe.txt").string(),
				   (tree / "crashes/report.txt").string()},
				  archive.string()));
	// The report is passed last, so this also shows that skipped paths do not end the packing.
	EXPECT_EQ(archive_names(archive), (std::vector<std::string>{"report.txt"}));
	EXPECT_EQ(unzip_entry(archive, "report.txt"), "report");
	// Without an entry name unzip prints the content of all entries, so the linked file's text is
	// searched for in the whole archive.
	EXPECT_EQ(peer::run({"unzip", "-p", archive.string()}, 20000).output.find("private key"),
		  std::string::npos);
}

TEST(CrashUpload, FormatTextAndTheQueryTheServiceExpects)
{
	EXPECT_EQ(FormatText("%s|%s|%d|%s", "a", "", -5, "z"), "a||-5|z");
	std::string long_text(5000, 'x');
	// 5001 is the 5000 letters plus the one digit of the number: long text comes back uncut.
	EXPECT_EQ(FormatText("%s%s%d%s", long_text.c_str(), "", 0, "").size(), 5001u);
	EXPECT_EQ(FormatText("", "a", "b", 1, "c"), "");

	// In the last row "&" becomes %26, "=" becomes %3D and the space "+", while the literal "&&"
	// separators stay. The cast comes before the addition, which would overflow in int; 2147483648
	// then wraps to -2147483648 when printed in 32 bits.
	const struct {
		std::string session, tavi;
		int64_t seconds;
		std::string url;
	} rows[] = {
	    {"", "", 1765686600,
	     "https://api.tavi.test:4433/zub/live/upload?sessionid=&&taviid=&&datetime=1765686600"
	     "&&version=5.4.7.3"},
	    {"s1", "42", 0,
	     "https://api.tavi.test:4433/zub/live/upload?sessionid=s1&&taviid=42&&datetime=0"
	     "&&version=5.4.7.3"},
	    /* Outside text cannot add query fields; seconds print as a signed 32-bit number. */
	    {"a&b=c", "x y", (int64_t)INT32_MAX + 1,
	     "https://api.tavi.test:4433/zub/live/upload?sessionid=a%26b%3Dc&&taviid=x+y"
	     "&&datetime=-2147483648&&version=5.4.7.3"},
	};
	for (const auto &row : rows)
		EXPECT_EQ(CrashUploadUrl("api.tavi.test:4433", row.session, row.tavi, row.seconds),
			  row.url);
}

/* Twenty crashes, each packed and trimmed as the reporter does, leave the newest "MaxLogs"
 * dumps, report texts and archives; without the settings file the limit is 10. */
TEST(CrashFolder, CrashesLeaveAtMostTheLimitOfEachKind)
{
	const struct {
		const char *ini;
		size_t limit;
	} cases[] = {
	    {"[General]\nMaxLogs=4\n", 4},
	    {nullptr, 10},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.limit);
		TempTree tree;
		// Declared after the tree, so the variable is restored before the tree object goes. It has
		// to be set before PackCrashReport runs, so that this case's settings and crash folder are
		// used.
		ScopedEnv root("TAVI_CONFIG_ROOT", tree.root.string());
		if (c.ini)
			tree.write("tavi/global.ini", c.ini);
		const fs::path crashes = tree / "tavi/crashes";
		// Builds the time part of a name: crash 7 with a space gives "2026-01-07 00-00-00". The
		// zero padding makes name order equal crash order. Dumps use a space, texts and archives
		// an underscore.
		const auto stamp = [](int crash, char separator) {
			char text[32];
			snprintf(text, sizeof(text), "2026-01-%02d%c00-00-00", crash, separator);
			return std::string(text);
		};
		for (int crash = 1; crash <= 20; crash++) {
			const fs::path dump = crashes / ("Crash " + stamp(crash, ' ') + ".dmp");
			const fs::path text = crashes / ("Crash_" + stamp(crash, '_') + ".txt");
			tree.write(fs::relative(dump, tree.root).string(), "dump");
			tree.write(fs::relative(text, tree.root).string(), "text");
			// Both files must already be on disk here, as this call packs them and then trims the
			// folder, once per crash.
			PackCrashReport(
			    (crashes / ("Crash_" + stamp(crash, '_') + ".zip")).string(),
			    {text.string(), dump.string()});
		}
		std::set<std::string> expected;
		// With limit 4 the loop starts at 21 - 4 = 17, so crashes 17 to 20 remain, 12 names in
		// all; with limit 10 it is 11 to 20 and 30 names.
		for (int crash = 21 - (int)c.limit; crash <= 20; crash++) {
			expected.insert("Crash " + stamp(crash, ' ') + ".dmp");
			expected.insert("Crash_" + stamp(crash, '_') + ".txt");
			expected.insert("Crash_" + stamp(crash, '_') + ".zip");
		}
		EXPECT_TRUE(names_in(crashes) == expected) << names_in(crashes).size();
		// The newest archive must hold the text before the dump, the order in which they were
		// passed.
		EXPECT_EQ(archive_names(crashes / ("Crash_" + stamp(20, '_') + ".zip")),
			  (std::vector<std::string>{"Crash_" + stamp(20, '_') + ".txt",
						    "Crash " + stamp(20, ' ') + ".dmp"}));
	}
}

// Wraps ordinary arguments into the va_list that HandleCrash takes. It is called in the forked
// child only, because the handler ends the process.
static void crash_with(const char *format, ...)
{
	va_list args;
	va_start(args, format);
	HandleCrash(format, args, nullptr);
}

TEST(HandleCrash, ALongMessageIsCutToItsBufferAndTheProcessEndsWithMinusOne)
{
	TempTree tree;
	// 204800 characters, more than the report keeps. The final "!" marks the end that must be
	// lost.
	const std::string message = std::string(200 * 1024 - 1, 'm') + "!";
	// A child process is needed because the handler would otherwise end the test runner itself.
	pid_t child = fork();
	ASSERT_GE(child, 0);
	if (child == 0) {
		// Changes the child's environment only, so nothing has to be restored. It comes before the
		// preparation so that the report lands in the temporary tree.
		setenv("TAVI_CONFIG_ROOT", tree.root.c_str(), 1);
		PrepareCrashReport();
		// Stands in for the reporter: it exits at once, without a notice or an upload.
		SetCrashReporterProgram("/bin/true");
		crash_with("%s", message.c_str());
	}
	int status = 0;
	ASSERT_EQ(waitpid(child, &status, 0), child);
	// The exit code below has a meaning only after a normal exit; a signal is reported by name
	// instead.
	ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status) << " ("
				       << strsignal(WTERMSIG(status)) << ")";
	// Only the low eight bits of an exit code reach the parent, so -1 arrives as 255.
	EXPECT_EQ(WEXITSTATUS(status), 255);

	std::vector<fs::path> texts;
	for (const auto &entry : fs::directory_iterator(tree / "tavi/crashes"))
		if (entry.path().extension() == ".txt")
			texts.push_back(entry.path());
	ASSERT_EQ(texts.size(), 1u);
	EXPECT_EQ(texts[0].filename().string().rfind("Crash_", 0), 0u);
	std::string text = tree.read(fs::relative(texts[0], tree.root).string());
	// 153599 is 150 * 1024 - 1, which leaves one byte of 150 KiB for the terminating zero.
	EXPECT_EQ(text.size(), 153599u);
	// The report is the start of the message with nothing added; the last 51201 characters are
	// gone.
	EXPECT_EQ(text, message.substr(0, 153599));
}
