// Operating-system hooks of the core: its own data folder, COM for the core's lifetime,
// the system description logged at start-up and the crash handler.
//
// Linux mapping: COM does not exist, so its initialisation succeeds without doing
// anything; registry values come from the win-compat stand-in and memory from the
// kernel; "administrator" means running as root; the desktop window manager and
// security-centre libraries are never present, so their lines are left out.
#include "zub-internal.h"
#include "util/base.h"
#include "util/platform.h"
#include "util/crash-handler.h"
#include "win-compat.h"

#include <unistd.h>

#include <string>

// Locates data files, stands in for the COM calls, installs the crash handler and logs the system
// description. A data path is relative to the working directory; the result is a bstrdup copy that
// the caller frees with bfree, or null if nothing exists there, and a null file name tests the
// folder itself. For the log, log_platform_info reads the version once, runs the helpers in a
// fixed order and uses the version to decide on the gaming section. Registry values are logged
// only after a successful query, so a missing value costs its line and nothing else.
char *find_libzub_data_file(const char *file)
{
	std::string path = "../../data/libzub/";
	if (file)
		path += file;
	return os_file_exists(path.c_str()) ? bstrdup(path.c_str()) : nullptr;
}

bool zub_init_com(void)
{
	return true;
}

void zub_uninit_com(void) {}

void zub_init_win32_crash_handler(void)
{
	install_crash_exception_filter();
}

// Subkey 0 is the first processor, whose name and speed are logged for the whole machine.
static const char processor_key[] = "HARDWARE\\DESCRIPTION\\System\\CentralProcessor\\0";

static void log_processor(void)
{
	char name[2048];
	if (win_compat_reg_query_string(OS_HKEY_LOCAL_MACHINE, processor_key, "ProcessorNameString",
					name, sizeof(name)) == WIN_COMPAT_ERROR_SUCCESS)
		blog(LOG_INFO, "CPU Name: %s", name);

	uint32_t mhz;
	if (win_compat_reg_query_dword(OS_HKEY_LOCAL_MACHINE, processor_key, "~MHz", &mhz) ==
	    WIN_COMPAT_ERROR_SUCCESS)
		blog(LOG_INFO, "CPU Speed: %ldMHz", (long)mhz);

	blog(LOG_INFO, "Physical Cores: %d, Logical Cores: %d", os_get_physical_cores(),
	     os_get_logical_cores());
}

static void log_memory(void)
{
	// sysconf returns -1 on failure; a result that is not positive makes the total 0.
	long pages = sysconf(_SC_PHYS_PAGES);
	long page_size = sysconf(_SC_PAGESIZE);
	// Widened before multiplying, so the product is not limited to the width of long. For example,
	// 4194304 pages of 4096 bytes give 17179869184 bytes, and the shift by 20 logs 16384MB.
	uint64_t total = pages > 0 && page_size > 0 ? (uint64_t)pages * (uint64_t)page_size : 0;
	uint64_t free_bytes = os_get_sys_free_size();

	blog(LOG_INFO, "Physical Memory: %luMB Total, %luMB Free%s", (unsigned long)(total >> 20),
	     (unsigned long)(free_bytes >> 20), "");
}

static void log_windows_version(const struct win_version_info &ver)
{
	blog(LOG_INFO, "Windows Version: %d.%d Build %d (release: %s; revision: %d; %s-bit)",
	     ver.major, ver.minor, ver.build, get_win_release_id(), ver.revis,
	     is_64_bit_windows() ? "64" : "32");
}

// One row of the feature table: where the value is, a format line with a single %s, and the words
// for non-zero and zero.
struct gaming_value {
	os_reg_root_t root;
	const char *key;
	const char *value;
	const char *line;
	const char *on;
	const char *off;
};

static bool read_dword(os_reg_root_t root, const char *key, const char *value, uint32_t *out)
{
	return win_compat_reg_query_dword(root, key, value, out) == WIN_COMPAT_ERROR_SUCCESS;
}

static void log_gaming_features(void)
{
	static const char game_dvr[] = "Software\\Microsoft\\Windows\\CurrentVersion\\GameDVR";
	static const char game_bar[] = "Software\\Microsoft\\GameBar";
	// Rows are logged in this order, and game_mode below is an index into it, so inserting a row
	// before the last one means changing that index.
	static const struct gaming_value values[] = {
	    {OS_HKEY_CURRENT_USER, game_dvr, "AppCaptureEnabled", "\tGame Bar: %s", "On", "Off"},
	    {OS_HKEY_CURRENT_USER, "SOFTWARE\\Policies\\Microsoft\\Windows\\GameDVR",
	     "AllowGameDVR", "\tGame DVR Allowed: %s", "Yes", "No"},
	    {OS_HKEY_CURRENT_USER, "System\\GameConfigStore", "GameDVR_Enabled", "\tGame DVR: %s",
	     "On", "Off"},
	    {OS_HKEY_CURRENT_USER, game_dvr, "HistoricalCaptureEnabled",
	     "\tGame DVR Background Recording: %s", "On", "Off"},
	    {OS_HKEY_CURRENT_USER, game_bar, "AllowAutoGameMode", "\tGame Mode: %s", "On", "Off"},
	};

	// An entry here has a meaning only where the matching read flag is true.
	uint32_t results[sizeof(values) / sizeof(values[0])];
	bool read[sizeof(values) / sizeof(values[0])];
	for (size_t i = 0; i < sizeof(values) / sizeof(values[0]); i++)
		read[i] = read_dword(values[i].root, values[i].key, values[i].value, &results[i]);

	/* Older systems keep the game-mode switch under another name. */
	const size_t game_mode = 4;
	// The fallback fills the same slot, so either name ends up in the one Game Mode line.
	if (!read[game_mode])
		read[game_mode] = read_dword(OS_HKEY_CURRENT_USER, game_bar, "AutoGameModeEnabled",
					     &results[game_mode]);

	uint32_t hw_sch;
	bool hw_sch_read =
	    read_dword(OS_HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Control\\GraphicsDrivers",
		       "HwSchMode", &hw_sch);

	blog(LOG_INFO, "Windows 10 Gaming Features:");
	for (size_t i = 0; i < sizeof(values) / sizeof(values[0]); i++) {
		if (read[i])
			blog(LOG_INFO, values[i].line, results[i] ? values[i].on : values[i].off);
	}
	// Kept out of the table because only 2 counts as on: a value of 1 logs Off here, while a table
	// row would log On.
	if (hw_sch_read)
		blog(LOG_INFO, "\tHardware GPU Scheduler: %s", hw_sch == 2 ? "On" : "Off");
}

void log_platform_info(void)
{
	struct win_version_info ver;
	get_win_ver(&ver);
	// Packs major and minor into one comparable number: 10.0 becomes 0xA00 and 6.3 becomes 0x603,
	// so the check below passes for the first and not for the second.
	const uint32_t version = (uint32_t)(ver.major << 8) | (uint32_t)ver.minor;

	log_processor();
	log_memory();
	log_windows_version(ver);
	// Tests the effective user, so a process started by another user but running with root's
	// rights logs true.
	blog(LOG_INFO, "Running as administrator: %s", geteuid() == 0 ? "true" : "false");

	if (version >= 0xA00)
		log_gaming_features();
}
