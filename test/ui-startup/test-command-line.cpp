/* The command line and the marker files: every row of the options table, the exact
 * one-letter forms, value options at the end, parsing stopping at help and version with
 * earlier options applied, the marker files and the lock name they change. */
#include "command-line.h"
#include "platform-helpers.h"
#include "portable-mode.h"
#include "temp-tree.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <vector>

namespace
{

// Keeps the action and the options of one parse together, so a test can check what was already
// applied when parsing stopped.
struct Parsed {
	CommandLineAction action;
	StartupOptions options;
};

// Puts a program name in front, since the parser reads options from index 1 on. The list is taken
// by value because that insert changes it and the parser gets writable pointers into its strings.
Parsed parse(std::vector<std::string> args)
{
	args.insert(args.begin(), "Tavicast64");
	std::vector<char *> argv;
	// The pointers refer to the buffers of args itself, so this runs after the insert, which may
	// move the strings, and loops by reference. No null pointer closes argv here, so the count is
	// the parser's only bound.
	for (std::string &arg : args)
		argv.push_back(arg.data());
	Parsed parsed;
	parsed.action = ParseCommandLine((int)argv.size(), argv.data(), parsed.options);
	return parsed;
}

} // namespace

TEST(CommandLine, EveryFlagOfTheTableSetsItsOwnMember)
{
	// Pointers to members let one loop set and compare flags by row. Two spellings may share a
	// member, as "-p" and "--portable" do.
	const struct {
		const char *arg;
		bool StartupOptions::*flag;
	} rows[] = {
	    {"--portable", &StartupOptions::portable},
	    {"-p", &StartupOptions::portable},
	    {"--multi", &StartupOptions::multi},
	    {"-m", &StartupOptions::multi},
	    {"--verbose", &StartupOptions::verbose},
	    {"--always-on-top", &StartupOptions::always_on_top},
	    {"--unfiltered_log", &StartupOptions::unfiltered_log},
	    {"--startstreaming", &StartupOptions::start_streaming},
	    {"--startrecording", &StartupOptions::start_recording},
	    {"--startreplaybuffer", &StartupOptions::start_replay_buffer},
	    {"--startvirtualcam", &StartupOptions::start_virtual_cam},
	    {"--minimize-to-tray", &StartupOptions::minimize_to_tray},
	    {"--studio-mode", &StartupOptions::studio_mode},
	    {"--allow-opengl", &StartupOptions::allow_opengl},
	    {"--disable-updater", &StartupOptions::disable_updater},
	    {"--disable-missing-files-check", &StartupOptions::disable_missing_files_check},
	    {"--disable-high-dpi-scaling", &StartupOptions::disable_high_dpi_scaling},
	};
	for (const auto &row : rows) {
		Parsed parsed = parse({row.arg});
		EXPECT_EQ(parsed.action, CommandLineAction::Run) << row.arg;
		StartupOptions expected;
		expected.*row.flag = true;
		// Compares the whole table, not just the row's own flag, so an option that also set a
		// second member fails. For "-m", multi must be true and the other flags must keep their
		// defaults.
		for (const auto &other : rows)
			EXPECT_EQ(parsed.options.*other.flag, expected.*other.flag)
			    << row.arg << " against " << other.arg;
		EXPECT_TRUE(parsed.options.collection.empty() && parsed.options.profile.empty() &&
			    parsed.options.scene.empty());
	}
}

TEST(CommandLine, ValueOptionsTakeTheNextArgumentExceptAtTheEnd)
{
	// Here "--profile" swallows "--verbose" and parsing goes on at "--scene", so a value never
	// shifts the options after it.
	Parsed parsed =
	    parse({"--collection", "My Scenes", "--profile", "--verbose", "--scene", "Intro"});
	EXPECT_EQ(parsed.options.collection, "My Scenes");
	/* The value is taken as it is, even when it looks like an option. */
	EXPECT_EQ(parsed.options.profile, "--verbose");
	// An argument used up as a value must not be read a second time as a flag.
	EXPECT_FALSE(parsed.options.verbose);
	EXPECT_EQ(parsed.options.scene, "Intro");

	// With no argument left to take, the option is ignored: the action stays Run, its string stays
	// empty and the earlier "--portable" still counts.
	for (const char *option : {"--collection", "--profile", "--scene"}) {
		Parsed last = parse({"--portable", option});
		EXPECT_EQ(last.action, CommandLineAction::Run);
		EXPECT_TRUE(last.options.portable);
		EXPECT_TRUE(last.options.collection.empty() && last.options.profile.empty() &&
			    last.options.scene.empty())
		    << option;
	}
}

TEST(CommandLine, OnlyExactFormsMatch)
{
	/* "-px" is no portable option, options are case-sensitive and the program's own
	 * name is never an option. */
	for (const char *arg : {"-px", "-P", "--Portable", "--portable=1", "p", "-", "--", "-hx",
				"--help2", "-v", "--VERSION"}) {
		Parsed parsed = parse({arg});
		// The action catches near misses of help and version, such as "-hx" or "-v"; the flag
		// below catches those of "--portable".
		EXPECT_EQ(parsed.action, CommandLineAction::Run) << arg;
		EXPECT_FALSE(parsed.options.portable) << arg;
	}
	// Calls the parser directly, because parse() would put its own name at index 0 and turn this
	// one into a real option.
	StartupOptions options;
	char name[] = "--portable";
	char *argv[] = {name};
	EXPECT_EQ(ParseCommandLine(1, argv, options), CommandLineAction::Run);
	EXPECT_FALSE(options.portable);
}

TEST(CommandLine, HelpAndVersionStopParsingWithEarlierOptionsApplied)
{
	// Each row has one option before the stopping one and one after it: the first must be applied,
	// the second must never be reached.
	const struct {
		std::vector<std::string> args;
		CommandLineAction action;
	} rows[] = {
	    {{"--portable", "--help", "--verbose"}, CommandLineAction::Help},
	    {{"--portable", "-h", "--verbose"}, CommandLineAction::Help},
	    {{"--portable", "--version", "--verbose"}, CommandLineAction::Version},
	    {{"--portable", "-V", "--verbose"}, CommandLineAction::Version},
	};
	for (const auto &row : rows) {
		Parsed parsed = parse(row.args);
		// args[1] is the option that stops parsing, so it names the row in a failure.
		EXPECT_EQ(parsed.action, row.action) << row.args[1];
		EXPECT_TRUE(parsed.options.portable) << row.args[1];
		EXPECT_FALSE(parsed.options.verbose) << row.args[1];
	}
}

TEST(CommandLine, HelpTextAndVersionLine)
{
	std::string help = HelpText();
	// rfind with position 0 can only match at the very start, so a result of 0 means the help text
	// begins with this string.
	EXPECT_EQ(
	    help.rfind("--help, -h: Get list of available commands.\n\n--startstreaming: ", 0), 0u);
	EXPECT_NE(help.find("--startvirtualcam: Start virtual camera (if available).\n\n"
			    "--collection <string>: Use specific scene collection.\n"),
		  std::string::npos);
	EXPECT_NE(help.find("--multi, -m: Don't warn when launching multiple instances.\n\n"
			    "--verbose: Make log more verbose.\n"
			    "--always-on-top: Start in 'always on top' mode.\n\n"
			    "--unfiltered_log: Make log unfiltered.\n\n"
			    "--disable-updater: Disable built-in updater (Windows only)\n\n"),
		  std::string::npos);
	const std::string tail = "--disable-missing-files-check: Disable the missing files dialog "
				 "which can appear on startup.\n\n--disable-high-dpi-scaling: "
				 "Disable automatic high-DPI scaling\n\n";
	// Must stop the test when it fails: with a shorter help text the subtraction below would wrap
	// around and substr would throw.
	ASSERT_GE(help.size(), tail.size());
	EXPECT_EQ(help.substr(help.size() - tail.size()), tail);
	/* Nine groups: eight empty lines between them. */
	size_t empty_lines = 0;
	// The search resumes one character on, so overlapping matches count too: three newlines in a
	// row give two, and a stray blank line changes the total.
	for (size_t at = help.find("\n\n"); at != std::string::npos; at = help.find("\n\n", at + 1))
		empty_lines++;
	EXPECT_EQ(empty_lines, 9u); /* eight separators and the ending */

	EXPECT_EQ(VersionLine(), "ZUB Studio - 5.4.7.3 (64-bit, windows)\n");
}

/* Runs ApplyMarkerFiles from "<tree>/bin/64bit" so "../../" is the tree. */
static StartupOptions markers_in(const TempTree &tree, const std::vector<std::string> &files,
				 StartupOptions options = StartupOptions())
{
	for (const std::string &file : files)
		tree.write(file, "");
	// Needed even when no marker was written, or chdir would have no folder to enter.
	fs::create_directories(tree / "bin/64bit");
	// The working directory belongs to the whole process, so it is saved here and restored before
	// returning; otherwise later tests would start inside this tree. The checks are EXPECT because
	// ASSERT cannot be used in a function that returns a value.
	char old[4096];
	EXPECT_TRUE(getcwd(old, sizeof(old)));
	EXPECT_EQ(chdir((tree / "bin/64bit").c_str()), 0);
	ApplyMarkerFiles(options);
	EXPECT_EQ(chdir(old), 0);
	return options;
}

TEST(CommandLine, MarkerFilesSetTheirFlagsOnly)
{
	// The last two rows set nothing. Seen from "bin/64bit", "bin/portable_mode" is one level up
	// and not two, and "Portable_Mode" differs in case, which matters on a case-sensitive file
	// system.
	const struct {
		const char *file;
		bool portable, updater, missing;
	} rows[] = {
	    {"portable_mode", true, false, false},
	    {"zub_portable_mode", true, false, false},
	    {"portable_mode.txt", true, false, false},
	    {"zub_portable_mode.txt", true, false, false},
	    {"disable_updater", false, true, false},
	    {"disable_updater.txt", false, true, false},
	    {"disable_missing_files_check", false, false, true},
	    {"disable_missing_files_check.txt", false, false, true},
	    {"bin/portable_mode", false, false, false},
	    {"Portable_Mode", false, false, false},
	};
	for (const auto &row : rows) {
		// A fresh tree for each row, so no marker of an earlier row can set a flag here.
		TempTree tree;
		StartupOptions options = markers_in(tree, {row.file});
		EXPECT_EQ(options.portable, row.portable) << row.file;
		EXPECT_EQ(options.disable_updater, row.updater) << row.file;
		EXPECT_EQ(options.disable_missing_files_check, row.missing) << row.file;
	}
	TempTree none;
	// Markers only switch flags on: one that was set before, as by the command line, survives when
	// no marker is found.
	StartupOptions given;
	given.portable = true;
	EXPECT_TRUE(markers_in(none, {}, given).portable);
}

TEST(CommandLine, PortableMarkerChangesTheLockSoBothCopiesRun)
{
	TempTree tree;
	StartupOptions options = markers_in(tree, {"zub_portable_mode.txt"});
	ASSERT_TRUE(options.portable);

	fs::create_directories(tree / "locks");
	// Portable mode is process-wide state that the lock depends on, so it is set explicitly before
	// each first check.
	SetPortableMode(false);
	SingleInstanceResult installed = CheckSingleInstanceIn((tree / "locks").string());
	ASSERT_TRUE(installed.holder.held());
	// A second check in the same mode finds the lock taken, even from within the same process.
	// installed stays in scope to the end, so its holder also exists while the portable copy asks.
	EXPECT_TRUE(CheckSingleInstanceIn((tree / "locks").string()).already_running);

	SetPortableMode(options.portable);
	SingleInstanceResult portable = CheckSingleInstanceIn((tree / "locks").string());
	// Reset before the expectations, so that tests run later in this process do not inherit
	// portable mode.
	SetPortableMode(false);
	EXPECT_FALSE(portable.already_running);
	EXPECT_TRUE(portable.holder.held());
}
