// Clock, sleeping, processor and memory facts, inhibitors and the Windows version probes.
#include <gtest/gtest.h>

#include "util/platform.h"
#include "win-compat.h"

#include <string.h>
#include <time.h>

#include <thread>

namespace
{

// Checks the platform calls for time, sleeping, processor and memory figures, sleep inhibition,
// registry reads and Windows version probes. The Windows side is driven through win_compat
// setters: a test stores a registry value or a version, then reads it back through the platform
// call. What a setter stores outlives the call, so the registry test resets it, the DLL test
// removes its entry, and the version tests store theirs only in child processes. The helper here
// reads the CPU time of the calling thread, which tells a real sleep from a busy wait.
uint64_t thread_cpu_ns()
{
	struct timespec ts;
	clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
	return (uint64_t)ts.tv_sec * 1000000000ULL + (uint64_t)ts.tv_nsec;
}

TEST(Time, ClockIsMonotonic)
{
	uint64_t prev = os_gettime_ns();
	for (int i = 0; i < 1000; i++) {
		uint64_t now = os_gettime_ns();
		EXPECT_GE(now, prev);
		prev = now;
	}
}

TEST(Time, SleeptoPastTargetReturnsFalseAtOnce)
{
	uint64_t now = os_gettime_ns();
	// Targets of one millisecond ago and of zero both lie behind the clock, so there is nothing to
	// wait for and the answer is false.
	EXPECT_FALSE(os_sleepto_ns(now - 1000000));
	EXPECT_FALSE(os_sleepto_ns(0));
}

TEST(Time, SleeptoWakesAtOrAfterTheTargetAndSleepsMostOfTheWay)
{
	// Half a millisecond is shorter than the final spinning phase, so that wait may never reach a
	// real sleep; the two longer ones need both phases.
	for (uint64_t ahead : {500000ULL, 10000000ULL, 50000000ULL}) {
		uint64_t cpu_before = thread_cpu_ns();
		uint64_t target = os_gettime_ns() + ahead;
		EXPECT_TRUE(os_sleepto_ns(target));
		EXPECT_GE(os_gettime_ns(), target);
		/* A 50 ms wait spins only its last millisecond; a busy wait would burn it all.
		 * The bound is loose so a loaded machine cannot fail it. */
		if (ahead == 50000000ULL) {
			// Allows 25 ms of CPU time for the 50 ms wait. Only this thread's time counts, so work
			// in other threads does not disturb the figure.
			EXPECT_LT(thread_cpu_ns() - cpu_before, ahead / 2);
		}
	}
}

TEST(Time, SleepMsSleepsAtLeastTheTimeOnLinux)
{
	/* No Windows version here, so no millisecond is taken off. */
	uint64_t start = os_gettime_ns();
	os_sleep_ms(5);
	EXPECT_GE(os_gettime_ns() - start, 5000000ULL);
	start = os_gettime_ns();
	os_sleep_ms(0);
}

TEST(SystemInfo, CoresAndMemory)
{
	int logical = os_get_logical_cores();
	int physical = os_get_physical_cores();
	EXPECT_GE(logical, 1);
	EXPECT_GE(physical, 1);
	// Not a strict comparison: the two counts are equal where each core runs a single thread.
	EXPECT_LE(physical, logical);
	EXPECT_EQ(logical, (int)std::thread::hardware_concurrency());

	EXPECT_GT(os_get_sys_free_size(), 0u);
	os_proc_memory_usage_t usage;
	ASSERT_TRUE(os_get_proc_memory_usage(&usage));
	EXPECT_GT(usage.resident_size, 0u);
	EXPECT_GT(usage.virtual_size, 0u);
	EXPECT_GT(os_get_proc_resident_size(), 0u);
	EXPECT_GT(os_get_proc_virtual_size(), 0u);
	// A null output pointer is answered with false instead of being written through.
	EXPECT_FALSE(os_get_proc_memory_usage(nullptr));
}

TEST(SystemInfo, CpuUsage)
{
	// A null handle reads as zero usage, and destroying it is a no-op, so callers need no check of
	// their own.
	EXPECT_EQ(os_cpu_usage_info_query(nullptr), 0.0);
	os_cpu_usage_info_destroy(nullptr);

	os_cpu_usage_info_t *info = os_cpu_usage_info_start();
	ASSERT_NE(info, nullptr);
	/* Two queries in a row may see no wall time pass: 0, never a division by zero. */
	double first = os_cpu_usage_info_query(info);
	double second = os_cpu_usage_info_query(info);
	EXPECT_GE(first, 0.0);
	EXPECT_GE(second, 0.0);
	EXPECT_EQ(second, second); /* not NaN */

	// Burns 30 ms between two queries so that both wall time and CPU time have moved on. The
	// counter is volatile because the compiler could otherwise drop the additions.
	uint64_t end = os_gettime_ns() + 30000000;
	volatile uint64_t spin = 0;
	while (os_gettime_ns() < end)
		spin = spin + 1;
	double busy = os_cpu_usage_info_query(info);
	EXPECT_GT(busy, 0.0);
	// The result is a percentage; the small slack absorbs floating-point rounding just above 100.
	EXPECT_LE(busy, 100.0 + 1e-6);
	os_cpu_usage_info_destroy(info);
}

TEST(Inhibit, ChangesTheExecutionStateOnlyOnChange)
{
	os_inhibit_t *inh = os_inhibit_sleep_create();
	ASSERT_NE(inh, nullptr);
	// The counter is compared with this starting value, not with zero, so changes made earlier in
	// the process do not matter.
	uint64_t changes = win_compat_execution_state_changes();

	EXPECT_TRUE(os_inhibit_sleep_set_active(inh, true));
	EXPECT_EQ(win_compat_get_thread_execution_state(),
		  WIN_COMPAT_ES_CONTINUOUS | WIN_COMPAT_ES_SYSTEM_REQUIRED |
		      WIN_COMPAT_ES_DISPLAY_REQUIRED | WIN_COMPAT_ES_AWAYMODE_REQUIRED);
	// False means that nothing changed, not that the call failed. The counter therefore stays one
	// above the start after two identical requests.
	EXPECT_FALSE(os_inhibit_sleep_set_active(inh, true));
	EXPECT_EQ(win_compat_execution_state_changes(), changes + 1);

	EXPECT_TRUE(os_inhibit_sleep_set_active(inh, false));
	EXPECT_EQ(win_compat_get_thread_execution_state(), WIN_COMPAT_ES_CONTINUOUS);
	EXPECT_FALSE(os_inhibit_sleep_set_active(inh, false));

	// Destroying an inhibitor that is still active must put the execution state back, otherwise
	// the thread would go on keeping the system awake.
	EXPECT_TRUE(os_inhibit_sleep_set_active(inh, true));
	os_inhibit_sleep_destroy(inh);
	EXPECT_EQ(win_compat_get_thread_execution_state(), WIN_COMPAT_ES_CONTINUOUS);

	EXPECT_FALSE(os_inhibit_sleep_set_active(nullptr, true));
	os_inhibit_sleep_destroy(nullptr);
}

TEST(Registry, MissingKeyAndStoredNumbers)
{
	// Size and value start at 7, so the zeros expected below prove that a failed read overwrites
	// them.
	struct reg_dword_result res = {-5, 7, 7};
	get_reg_dword(OS_HKEY_CURRENT_USER, L"Software\\NoSuchKey", L"Value", &res);
	EXPECT_NE(res.status, 0);
	EXPECT_EQ(res.size, 0u);
	EXPECT_EQ(res.return_value, 0u);

	win_compat_reg_set_dword(OS_HKEY_CURRENT_USER, "Software\\Tavi\\Test", "Level", 42);
	// Key path and value name are matched without regard to case. The size of 4 is that of a DWORD
	// in bytes.
	get_reg_dword(OS_HKEY_CURRENT_USER, L"software\\tavi\\TEST", L"level", &res);
	EXPECT_EQ(res.status, 0);
	EXPECT_EQ(res.size, 4u);
	EXPECT_EQ(res.return_value, 42u);

	// Here the key exists but the value does not. The result still holds 42 from the read before,
	// so the zero shows it was cleared.
	get_reg_dword(OS_HKEY_CURRENT_USER, L"Software\\Tavi\\Test", L"Other", &res);
	EXPECT_EQ(res.status, WIN_COMPAT_ERROR_FILE_NOT_FOUND);
	EXPECT_EQ(res.return_value, 0u);

	/* Other roots are other tables. */
	get_reg_dword(OS_HKEY_LOCAL_MACHINE, L"Software\\Tavi\\Test", L"Level", &res);
	EXPECT_NE(res.status, 0);
	// Drops the stored values, so that Level cannot leak into later tests of the same process.
	win_compat_reg_reset();
	get_reg_dword(OS_HKEY_CURRENT_USER, L"Software\\Tavi\\Test", L"Level", &res);
	EXPECT_NE(res.status, 0);
}

TEST(Registry, ProcessorNameIsTheRealOne)
{
	char name[1024];
	// No setter supplies this string; the compatibility layer provides it by itself. The assertion
	// stops the test before strlen could read an unfilled buffer.
	ASSERT_EQ(win_compat_reg_query_string(OS_HKEY_LOCAL_MACHINE,
					      "HARDWARE\\DESCRIPTION\\System\\CentralProcessor\\0",
					      "ProcessorNameString", name, sizeof(name)),
		  0);
	EXPECT_GT(strlen(name), 0u);
}

/* The version is read once per process, so each case runs in a child of its own. */
[[noreturn]] void check_version(void (*setup)(), win_version_info expected, uint32_t expected_int,
				const char *release_id)
{
	// Has to run before the first version query, because that query fixes the answer for the rest
	// of the process.
	setup();
	win_version_info v = {-1, -1, -1, -1};
	get_win_ver(&v);
	// The comparison is folded into one flag, since the child reports to its parent through its
	// exit code alone.
	bool ok = v.major == expected.major && v.minor == expected.minor &&
		  v.build == expected.build && v.revis == expected.revis &&
		  get_win_ver_int() == expected_int &&
		  strcmp(get_win_release_id(), release_id) == 0;
	// A null output must be tolerated; a crash here would end the child with something other than
	// code 0.
	get_win_ver(nullptr);
	exit(ok ? 0 : 1);
}

// The setup is a plain function pointer, so a lambda passed here cannot capture anything. The
// default release id is the text reported when no ReleaseId value is stored.
void expect_version_in_child(void (*setup)(), win_version_info expected, uint32_t expected_int,
			     const char *release_id = "unavailable")
{
	EXPECT_EXIT(check_version(setup, expected, expected_int, release_id),
		    ::testing::ExitedWithCode(0), "");
}

const char *const nt_key = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion";

void set_registry_10_19045_3803()
{
	// Major, minor and UBR are stored as numbers, build and release id as strings. UBR becomes the
	// fourth part of the version, the revision.
	win_compat_reg_set_dword(OS_HKEY_LOCAL_MACHINE, nt_key, "CurrentMajorVersionNumber", 10);
	win_compat_reg_set_dword(OS_HKEY_LOCAL_MACHINE, nt_key, "CurrentMinorVersionNumber", 0);
	win_compat_reg_set_dword(OS_HKEY_LOCAL_MACHINE, nt_key, "UBR", 3803);
	win_compat_reg_set_string(OS_HKEY_LOCAL_MACHINE, nt_key, "CurrentBuildNumber", "19045");
	win_compat_reg_set_string(OS_HKEY_LOCAL_MACHINE, nt_key, "ReleaseId", "2009");
}

TEST(WindowsVersion, NoWindowsHereReadsAsZero)
{
	expect_version_in_child([] {}, {0, 0, 0, 0}, 0);
}

// Each case fills some of the three sources and expects the greatest version to win. The integer
// form holds the major number above the low byte and the minor number in it: 10.0 gives 10 * 256 +
// 0 = 0xA00, and 6.3 gives 0x603.
TEST(WindowsVersion, GreatestOfRegistrySystemCallAndKernelFile)
{
	/* Registry alone, with its release id. */
	expect_version_in_child(set_registry_10_19045_3803, {10, 0, 19045, 3803}, 0xA00, "2009");

	/* The kernel file's higher revision wins over the registry. */
	expect_version_in_child(
	    [] {
		    set_registry_10_19045_3803();
		    // Equal to the registry's version in the first three parts, so only revision 4000
		    // against 3803 decides.
		    win_compat_version file = {10, 0, 19045, 4000};
		    win_compat_set_file_version("C:\\Windows\\System32\\ntoskrnl.exe", &file);
	    },
	    {10, 0, 19045, 4000}, 0xA00, "2009");

	/* The system call has no revision: it loses a tie on build to the registry. */
	expect_version_in_child(
	    [] {
		    set_registry_10_19045_3803();
		    win_compat_version rtl = {10, 0, 19045, 0};
		    win_compat_set_rtl_version(&rtl);
	    },
	    {10, 0, 19045, 3803}, 0xA00, "2009");

	/* A higher build from the system call wins. */
	expect_version_in_child(
	    [] {
		    // The registry is left unset here, so this version has nothing to beat and the release
		    // id stays at its default.
		    win_compat_version rtl = {6, 3, 9600, 0};
		    win_compat_set_rtl_version(&rtl);
	    },
	    {6, 3, 9600, 0}, 0x603);
}

TEST(DllVersion, ComesFromTheStandInOrFailsWithItsLogLine)
{
	win_version_info v;
	EXPECT_FALSE(get_dll_ver(L"/usr/lib/no-version.so", &v));
	win_compat_version ver = {1, 2, 3, 4};
	// Stored under a bare lower-case name but looked up below by a full path in capitals: the
	// match uses the file name alone and ignores case.
	win_compat_set_file_version("tool.dll", &ver);
	ASSERT_TRUE(get_dll_ver(L"C:\\bin\\TOOL.DLL", &v));
	EXPECT_EQ(v.major, 1);
	EXPECT_EQ(v.minor, 2);
	EXPECT_EQ(v.build, 3);
	EXPECT_EQ(v.revis, 4);
	// A null version removes the entry, after which the same name fails again.
	win_compat_set_file_version("tool.dll", nullptr);
	EXPECT_FALSE(get_dll_ver(L"tool.dll", &v));
}

TEST(TimerResolution, RequestedWhileTheCoreIsLoaded)
{
	// Nothing in this test asks for a timer period; the value of 1 must already be in force when
	// it starts.
	EXPECT_EQ(win_compat_timer_period(), 1u);
}

} // namespace
