/* The system probes: percent-encoding of push URLs, the battery over fake power-supply
 * folders, the CPU share over a scripted clock and over a thread that really spins, and
 * the program exporting exactly the five probes. */
#include "system-probes.h"

#include "peer-process.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>

namespace
{

// The input is a std::string so that a zero byte inside it counts. The output never holds one,
// since zero comes out as %00, and can be compared as a C string.
struct Encoded {
	std::string input;
	std::string output;
};

TEST(UrlEncode, EncodesExactlyTheGivenBytes)
{
	// A blank becomes a plus and the tilde is escaped, while '-', '.' and '_' pass through.
	// Multi-byte characters are escaped byte by byte in upper-case hex.
	const Encoded cases[] = {
	    {"rtmp://a.b/c d~", "rtmp%3A%2F%2Fa.b%2Fc+d%7E"},
	    {"", ""},
	    {std::string("a\0b", 3), "a%00b"},
	    {"\xe4\xb8\xad-._", "%E4%B8%AD-._"},
	    {"k=v&x", "k%3Dv%26x"},
	};
	for (const Encoded &c : cases) {
		// Starts at -1 so that a length left unwritten cannot pass for the 0 of the empty input.
		int32_t length = -1;
		char *out = url_encode(c.input.data(), (int32_t)c.input.size(), &length);
		ASSERT_NE(out, nullptr);
		EXPECT_EQ(std::string(out), c.output);
		EXPECT_EQ(length, (int32_t)c.output.size());
		free(out);
	}
	/* Only `length` bytes are read: the rest of the text is not looked at. */
	char *head = url_encode("ab cd", 3, nullptr);
	// The three bytes read are "ab" and the blank, which gives the plus. The null argument shows
	// that the length result is optional.
	EXPECT_STREQ(head, "ab+");
	free(head);
	// A negative length gives null, unlike length 0, which gives an empty string.
	EXPECT_EQ(url_encode("x", -1, nullptr), nullptr);
}

class Battery : public ::testing::Test
{
      protected:
	void SetUp() override
	{
		// mkdtemp writes the final name over the X's, so this must be a writable array and not a
		// pointer to a literal.
		char templ[] = "/tmp/tavi-power-XXXXXX";
		ASSERT_NE(mkdtemp(templ), nullptr);
		root_ = templ;
		SetPowerSupplyRoot(root_.c_str());
	}
	void TearDown() override
	{
		SetPowerSupplyRoot(nullptr);
		peer::run({"rm", "-rf", root_});
	}
	// An empty status or capacity leaves that file out, which is how a test plays a battery that
	// does not report it. Each stream is a temporary, closed at the end of its statement, so the
	// files are complete before a probe reads them.
	void supply(const std::string &name, const std::string &type, const std::string &status,
		    const std::string &capacity)
	{
		const std::string folder = root_ + "/" + name;
		mkdir(folder.c_str(), 0700);
		std::ofstream(folder + "/type") << type << "\n";
		if (!status.empty())
			std::ofstream(folder + "/status") << status << "\n";
		if (!capacity.empty())
			std::ofstream(folder + "/capacity") << capacity << "\n";
	}
	std::string root_;
};

TEST_F(Battery, WithoutABatteryNothingIsKnown)
{
	supply("AC", "Mains", "", "");
	EXPECT_STREQ(getSystemBatteryFlag(), "unknow");
	// The result is in hundredths of a percent (57 gives 5700 below), so 25500 lies outside the
	// real range of 0 to 10000.
	EXPECT_EQ(getSystemBatteryLifePercent(), 25500);
	SetPowerSupplyRoot((root_ + "/missing").c_str());
	EXPECT_STREQ(getSystemBatteryFlag(), "unknow");
	EXPECT_EQ(getSystemBatteryLifePercent(), 25500);
}

TEST_F(Battery, StatusAndCapacityOfTheFirstBattery)
{
	// The flag follows the status alone: "Charging" gives "charging" and the other statuses here
	// give "full", whatever the capacity. A capacity that is absent or not a number gives 25500.
	struct Case {
		std::string status, capacity;
		const char *flag;
		int32_t percent;
	};
	const Case cases[] = {
	    {"Charging", "57", "charging", 5700},  {"Discharging", "100", "full", 10000},
	    {"Full", "100", "full", 10000},        {"Not charging", "3", "full", 300},
	    {"Unknown", "0", "full", 0},           {"Charging", "", "charging", 25500},
	    {"Discharging", "bad", "full", 25500},
	};
	supply("AC", "Mains", "", "");
	for (const Case &c : cases) {
		// supply() overwrites files but removes none. Without this the case with no capacity would
		// read the 0 left by the case before it and answer 0 instead of 25500.
		peer::run({"rm", "-rf", root_ + "/BAT0"});
		supply("BAT0", "Battery", c.status, c.capacity);
		EXPECT_STREQ(getSystemBatteryFlag(), c.flag) << c.status;
		EXPECT_EQ(getSystemBatteryLifePercent(), c.percent) << c.capacity;
	}
	/* A second battery does not change the answer of the first. */
	peer::run({"rm", "-rf", root_ + "/BAT0"});
	// The two batteries differ in both values, so an answer taken from BAT1 would show as
	// "charging" or 1000.
	supply("BAT0", "Battery", "Discharging", "80");
	supply("BAT1", "Battery", "Charging", "10");
	EXPECT_STREQ(getSystemBatteryFlag(), "full");
	EXPECT_EQ(getSystemBatteryLifePercent(), 8000);
}

/* A clock the test moves by hand. */
std::atomic<int64_t> fake_wall{0};
std::atomic<int64_t> fake_process{0};
bool fake_process_time(int64_t *out)
{
	*out = fake_process;
	return true;
}

TEST(CpuUsage, SharesOfTheScriptedClock)
{
	// The processor count is fixed at four, so the shares do not depend on the machine. Both times
	// count units of 100 ns: 10000000 is one second.
	const CpuProbeClock clock = {[] { return fake_wall.load(); }, fake_process_time,
				     [] { return 4L; }};
	SetCpuProbeClock(&clock);
	fake_wall = 1000000000;
	fake_process = 400000000;
	EXPECT_EQ(get_system_cpu_usage(), -1) << "the first call has nothing to compare with";

	/* One second later the process used one of the four processors fully. */
	fake_wall += 10000000;
	fake_process += 10000000;
	// 10000000 of process time over 10000000 x 4 of processor time is 25 %.
	EXPECT_EQ(get_system_cpu_usage(), 25);

	/* Within the same tick: -1, and the earlier sample stays. */
	fake_process += 20000000;
	// The wall clock has not moved, so there is no interval to divide by.
	EXPECT_EQ(get_system_cpu_usage(), -1);
	fake_wall += 10000000;
	// 20000000 / 40000000 is 50 %. Had the call before stored its sample, the process time would
	// show no growth and the answer would be 0.
	EXPECT_EQ(get_system_cpu_usage(), 50) << "measured from the sample before the tick";

	/* Rounded to the nearest percent, halves up: 12.0 % and 12.5 % of all four. */
	fake_wall += 10000000;
	fake_process += 4800000;
	EXPECT_EQ(get_system_cpu_usage(), 12);
	fake_wall += 10000000;
	fake_process += 5000000;
	// 5000000 / 40000000 is 12.5 %, which plain truncation would turn into 12.
	EXPECT_EQ(get_system_cpu_usage(), 13);
	SetCpuProbeClock(nullptr);
}

double thread_cpu_seconds()
{
	struct timespec ts;
	clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
	return ts.tv_sec + ts.tv_nsec / 1e9;
}

double process_cpu_seconds()
{
	struct timespec ts;
	clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
	return ts.tv_sec + ts.tv_nsec / 1e9;
}

double wall_seconds()
{
	struct timespec ts;
	clock_gettime(CLOCK_REALTIME, &ts);
	return ts.tv_sec + ts.tv_nsec / 1e9;
}

TEST(CpuUsage, OneSpinningThreadUsesOneProcessor)
{
	SetCpuProbeClock(nullptr);
	const long cores = sysconf(_SC_NPROCESSORS_ONLN);
	ASSERT_GT(cores, 0);
	// The answer is dropped; the call is made for the sample it leaves, from which the call after
	// the join is measured. The test's own clocks are read right after it so that both intervals
	// match.
	get_system_cpu_usage();
	const double wall0 = wall_seconds(), cpu0 = process_cpu_seconds();
	// Written by the spinner and read only after the join, which orders the accesses, so they need
	// not be atomic.
	double spun = 0, spin_wall = 0;
	std::thread spinner([&] {
		const double start = wall_seconds(), cpu_start = thread_cpu_seconds();
		volatile uint64_t n = 0;
		while (wall_seconds() - start < 1.0)
			n = n + 1;
		spun = thread_cpu_seconds() - cpu_start;
		spin_wall = wall_seconds() - start;
	});
	spinner.join();
	const int32_t usage = get_system_cpu_usage();
	const double own =
	    100.0 * (process_cpu_seconds() - cpu0) / (wall_seconds() - wall0) / cores;

	/* The probe agrees with the process's own clocks over the same interval. */
	EXPECT_NEAR(usage, own, 2.0);
	/* When the machine gave the spinner its processor, that is one processor's share. */
	if (spun / spin_wall > 0.95)
		EXPECT_NEAR(usage, 100.0 / cores, 5.0);
	else
		GTEST_LOG_(INFO) << "the spinner got " << spun / spin_wall
				 << " of a processor; the share check was left out";
}

TEST(Memory, ResidentSizeInMillionsOfBytes)
{
	std::ifstream status("/proc/self/statm");
	long pages = 0, resident = 0;
	status >> pages >> resident;
	// Resident pages become millions of bytes, not MiB: 25000 pages of 4096 bytes are 102400000
	// bytes, so 102.
	const long expected = resident * sysconf(_SC_PAGESIZE) / 1000000;
	EXPECT_NEAR(get_process_mem_usage(), expected, 2 + expected / 20);
	// Needed beside the tolerance above, which for an expected size of 2 would also accept 0.
	EXPECT_GT(get_process_mem_usage(), 0);
}

TEST(Exports, TheProgramExportsTheFiveProbesOnly)
{
#ifdef TAVI_SANITIZED
	GTEST_SKIP() << "a sanitizer build exports the whole program (its run-time lives there)";
#endif
	const peer::Result r = peer::run({"nm", "-D", "--defined-only", TAVI_MAIN_PROGRAM});
	ASSERT_TRUE(r.ok());
	std::set<std::string> functions;
	std::istringstream lines(r.output);
	std::string address, kind, name;
	// Each line for a defined symbol has three words. Only function kinds are kept (T global, W
	// weak, i indirect), so exported data is not compared.
	while (lines >> address >> kind >> name)
		if (kind == "T" || kind == "W" || kind == "i")
			functions.insert(name);
	const std::set<std::string> expected = {
	    "getSystemBatteryFlag", "getSystemBatteryLifePercent", "get_process_mem_usage",
	    "get_system_cpu_usage", "url_encode"};
	EXPECT_EQ(functions, expected);
}

} // namespace
