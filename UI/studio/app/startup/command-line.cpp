/* The options table, the marker files and the help text of the main program. */
#include "command-line.h"
#include "config-paths.h"

#include <util/platform.h>

#include <cstring>

namespace
{

// Turns the command line and marker files into StartupOptions. Each table row ties an option's
// spellings to a member of that record, or to an action that ends parsing. ParseCommandLine writes
// through those member pointers, so an option of either kind needs a row and no new code.
// ApplyMarkerFiles can then switch on three of the flags but never clears one.
struct OptionRow {
	const char *long_form;
	const char *short_form; /* a dash and one letter, or null */
	// A Run row sets exactly one of flag and value: the parser tests only flag and otherwise
	// writes through value, so a row with neither would write through a null member pointer.
	bool StartupOptions::*flag;
	std::string StartupOptions::*value;
	CommandLineAction action;
};

const OptionRow option_rows[] = {
    {"--portable", "-p", &StartupOptions::portable, nullptr, CommandLineAction::Run},
    {"--multi", "-m", &StartupOptions::multi, nullptr, CommandLineAction::Run},
    {"--verbose", nullptr, &StartupOptions::verbose, nullptr, CommandLineAction::Run},
    {"--always-on-top", nullptr, &StartupOptions::always_on_top, nullptr, CommandLineAction::Run},
    {"--unfiltered_log", nullptr, &StartupOptions::unfiltered_log, nullptr, CommandLineAction::Run},
    {"--startstreaming", nullptr, &StartupOptions::start_streaming, nullptr,
     CommandLineAction::Run},
    {"--startrecording", nullptr, &StartupOptions::start_recording, nullptr,
     CommandLineAction::Run},
    {"--startreplaybuffer", nullptr, &StartupOptions::start_replay_buffer, nullptr,
     CommandLineAction::Run},
    {"--startvirtualcam", nullptr, &StartupOptions::start_virtual_cam, nullptr,
     CommandLineAction::Run},
    {"--collection", nullptr, nullptr, &StartupOptions::collection, CommandLineAction::Run},
    {"--profile", nullptr, nullptr, &StartupOptions::profile, CommandLineAction::Run},
    {"--scene", nullptr, nullptr, &StartupOptions::scene, CommandLineAction::Run},
    {"--minimize-to-tray", nullptr, &StartupOptions::minimize_to_tray, nullptr,
     CommandLineAction::Run},
    {"--studio-mode", nullptr, &StartupOptions::studio_mode, nullptr, CommandLineAction::Run},
    {"--allow-opengl", nullptr, &StartupOptions::allow_opengl, nullptr, CommandLineAction::Run},
    {"--disable-updater", nullptr, &StartupOptions::disable_updater, nullptr,
     CommandLineAction::Run},
    {"--disable-missing-files-check", nullptr, &StartupOptions::disable_missing_files_check,
     nullptr, CommandLineAction::Run},
    {"--disable-high-dpi-scaling", nullptr, &StartupOptions::disable_high_dpi_scaling, nullptr,
     CommandLineAction::Run},
    {"--help", "-h", nullptr, nullptr, CommandLineAction::Help},
    {"--version", "-V", nullptr, nullptr, CommandLineAction::Version},
};

bool matches(const OptionRow &row, const char *arg)
{
	// The whole argument has to match, case included: "-pm" and "--profile=x" fit no row.
	return strcmp(arg, row.long_form) == 0 ||
	       (row.short_form && strcmp(arg, row.short_form) == 0);
}

} // namespace

CommandLineAction ParseCommandLine(int argc, char **argv, StartupOptions &options)
{
	// Starts at 1 because argv[0] is the program's name. Arguments that fit no row are passed over
	// silently.
	for (int i = 1; i < argc; i++) {
		for (const OptionRow &row : option_rows) {
			if (!matches(row, argv[i]))
				continue;
			// Help and version end parsing at once: "--portable --help" leaves portable set, while
			// anything after "--help" is not read.
			if (row.action != CommandLineAction::Run)
				return row.action;
			// A value option takes the next argument whatever it looks like: "--scene --portable"
			// sets the scene to "--portable" and not the portable flag. As the last argument it
			// changes nothing, and when repeated the last value wins.
			if (row.flag)
				options.*row.flag = true;
			else if (i + 1 < argc)
				options.*row.value = argv[++i];
			// Needed after a value was taken: argv[i] is now that value, and the remaining rows
			// would be compared with it.
			break;
		}
	}
	return CommandLineAction::Run;
}

static bool any_exists(std::initializer_list<const char *> paths)
{
	// Relative paths are looked up from the current working directory, so that has to be set
	// before this runs.
	for (const char *path : paths)
		if (os_file_exists(path))
			return true;
	return false;
}

void ApplyMarkerFiles(StartupOptions &options)
{
	// Without this test a missing marker file would put false over a flag given on the command
	// line. The same holds for the two flags below.
	if (!options.portable)
		options.portable =
		    any_exists({"../../portable_mode", "../../zub_portable_mode",
				"../../portable_mode.txt", "../../zub_portable_mode.txt"});
	if (!options.disable_updater)
		options.disable_updater =
		    any_exists({"../../disable_updater", "../../disable_updater.txt"});
	if (!options.disable_missing_files_check)
		options.disable_missing_files_check = any_exists(
		    {"../../disable_missing_files_check", "../../disable_missing_files_check.txt"});
}

std::string HelpText()
{
	// Fixed text, not built from option_rows: a renamed option has to be changed in both places.
	return "--help, -h: Get list of available commands.\n"
	       "\n"
	       "--startstreaming: Automatically start streaming.\n"
	       "--startrecording: Automatically start recording.\n"
	       "--startreplaybuffer: Start replay buffer.\n"
	       "--startvirtualcam: Start virtual camera (if available).\n"
	       "\n"
	       "--collection <string>: Use specific scene collection.\n"
	       "--profile <string>: Use specific profile.\n"
	       "--scene <string>: Start with specific scene.\n"
	       "\n"
	       "--studio-mode: Enable studio mode.\n"
	       "--minimize-to-tray: Minimize to system tray.\n"
	       "--portable, -p: Use portable mode.\n"
	       "--multi, -m: Don't warn when launching multiple instances.\n"
	       "\n"
	       "--verbose: Make log more verbose.\n"
	       "--always-on-top: Start in 'always on top' mode.\n"
	       "\n"
	       "--unfiltered_log: Make log unfiltered.\n"
	       "\n"
	       "--disable-updater: Disable built-in updater (Windows only)\n"
	       "\n"
	       "--disable-missing-files-check: Disable the missing files dialog which can "
	       "appear on startup.\n"
	       "\n"
	       "--disable-high-dpi-scaling: Disable automatic high-DPI scaling\n"
	       "\n";
}

std::string VersionLine()
{
	return "ZUB Studio - " + VersionString() + "\n";
}
