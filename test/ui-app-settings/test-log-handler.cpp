/* The log files and the log handler: names, kinds and trimming, line splitting, repeat
 * collapsing, "--unfiltered_log" and "--verbose", forwarding to the media log, the size
 * limit of a file, and whole lines from concurrent writers. */
#include "app-test.h"
#include "log-handler.h"

#include <util/base.h>

#include <algorithm>
#include <regex>
#include <set>
#include <sstream>
#include <thread>
#include <vector>

namespace
{

class LogHandlerTest : public AppTest
{
      protected:
	void SetUp() override
	{
		AppTest::SetUp();
		base_get_log_handler(&old_handler, &old_param);
		SetMediaLogForwarder(nullptr);
		stream.open((tree / "log.txt").string(),
			    std::ios::in | std::ios::out | std::ios::trunc);
		ASSERT_TRUE(stream.is_open());
		/* A line of a format of its own ends any run an earlier test left behind. */
		Log(LOG_INFO, "reset %d", 0);
	}
	void TearDown() override
	{
		base_set_log_handler(old_handler, old_param);
		SetMediaLogForwarder(nullptr);
		AppTest::TearDown();
	}

	void Log(int level, const char *format, ...) __attribute__((format(printf, 3, 4)))
	{
		va_list args;
		va_start(args, format);
		HandleLogMessage(level, format, args, &stream);
		va_end(args);
	}

	/* The lines written after the reset line, without their time prefixes (checked). */
	std::vector<std::string> Lines()
	{
		std::vector<std::string> lines;
		std::istringstream in(tree.read("log.txt"));
		static const std::regex prefixed("^\\d\\d:\\d\\d:\\d\\d\\.\\d{3}: (.*)$");
		std::string line;
		std::smatch m;
		while (std::getline(in, line)) {
			EXPECT_TRUE(std::regex_match(line, m, prefixed)) << line;
			lines.push_back(m[1]);
		}
		if (!lines.empty() && lines.front() == "reset 0")
			lines.erase(lines.begin());
		return lines;
	}

	std::fstream stream;

      private:
	log_handler_t old_handler = nullptr;
	void *old_param = nullptr;
};

TEST_F(LogHandlerTest, NamesAndTimestamps)
{
	static const std::regex spaced("^\\d{4}-\\d\\d-\\d\\d \\d\\d-\\d\\d-\\d\\d\\.txt$");
	static const std::regex packed("^\\d{4}-\\d\\d-\\d\\d_\\d\\d-\\d\\d-\\d\\d\\.csv\\.gz$");
	EXPECT_TRUE(std::regex_match(MakeDateTimeFileName("txt", false), spaced));
	EXPECT_TRUE(std::regex_match(MakeDateTimeFileName("csv.gz", true), packed));
	EXPECT_TRUE(std::regex_match(TimeWithMilliseconds(),
				     std::regex("^\\d\\d:\\d\\d:\\d\\d\\.\\d{3}$")));

	static const struct {
		bool prefix;
		const char *name;
		uint64_t timestamp;
		const char *kind;
	} cases[] = {
	    {false, "2026-12-14 02-09-26.txt", 20261214020926ull, " .txt"},
	    {false, "2026-12-14 02-09-26.txt2.txt", 20261214020926ull, " .txt"},
	    {false, "2026-01-02 03-04-05", 20260102030405ull, " "},
	    {false, "2026-12-14_02-09-26.txt", 0, "_.txt"},
	    {false, "notes.txt", 0, ""},
	    {false, "2026-12-14 02-09.txt", 0, ""},
	    {true, "Crash 2026-12-14 02-09-26.txt", 20261214020926ull, "Crash .txt"},
	    {true, "Crash 2026-12-14 02-09-26.dmp", 20261214020926ull, "Crash .dmp"},
	    {true, "Crash_2026-12-14_02-09-26.txt", 0, "Crash_.txt"},
	    {true, "Crash_2026-12-14_02-09-26.zip", 0, "Crash_.zip"},
	    {true, "2026-12-14 02-09-26.txt", 0, ""},
	    {false, "99999999999-12-14 02-09-26.txt", 0, ""},
	    {false, "1-1-1 1-1-1", 111111, " "},
	};
	for (const auto &c : cases) {
		EXPECT_EQ(LogNameToTimestamp(c.prefix, c.name), c.timestamp) << c.name;
		EXPECT_EQ(LogFileKind(c.prefix, c.name), c.kind) << c.name;
	}
}

/* Each start leaves "MaxLogs" log files, however many there were: the oldest go, names
 * of another form and hidden ones stay. */
TEST_F(LogHandlerTest, EachStartTrimsTheLogsToMaxLogs)
{
	fs::create_directories(Root("tavi"));
	ASSERT_TRUE(App()->LoadGlobalConfig());
	const auto old_name = [](int i) {
		char name[64];
		snprintf(name, sizeof(name), "2020-01-01 %02d-%02d-%02d.txt", i / 3600, i / 60 % 60,
			 i % 60);
		return std::string(name);
	};
	for (int files : {9, 10, 12, 10000}) {
		SCOPED_TRACE(files);
		fs::remove_all(Root("tavi/logs"));
		fs::create_directories(Root("tavi/logs"));
		for (int i = 0; i < files; i++)
			tree.write("config/tavi/logs/" + old_name(i), "old");
		tree.write("config/tavi/logs/readme.txt", "not a log");
		tree.write("config/tavi/logs/.2019-01-01 10-00-00.txt", "hidden");

		std::fstream log_stream;
		CreateLogFile(log_stream);
		ASSERT_TRUE(log_stream.is_open());
		blog(LOG_INFO, "first line");
		base_set_log_handler(nullptr, nullptr);

		std::set<std::string> expected = {"readme.txt", ".2019-01-01 10-00-00.txt",
						  CurrentLogFileName()};
		for (int i = std::max(0, files - 9); i < files; i++)
			expected.insert(old_name(i));
		std::set<std::string> names;
		for (const auto &entry : fs::directory_iterator(Root("tavi/logs")))
			names.insert(entry.path().filename().string());
		EXPECT_EQ(names.size(), expected.size());
		EXPECT_TRUE(names == expected);
		std::string current = tree.read("config/tavi/logs/" + CurrentLogFileName());
		EXPECT_NE(current.find(": first line\n"), std::string::npos) << current;
	}
}

/* The folder trimmed by kind: each kind keeps its newest "MaxLogs"; a kept name stays and
 * takes a place of its kind even when it is the oldest. */
TEST_F(LogHandlerTest, TrimmingCountsEachKindAndSparesTheKeptNames)
{
	fs::create_directories(Root("tavi/crashes"));
	for (int day = 1; day <= 5; day++) {
		const std::string date = "2026-01-0" + std::to_string(day);
		tree.write("config/tavi/crashes/Crash " + date + " 00-00-00.dmp", "dump");
		tree.write("config/tavi/crashes/Crash_" + date + "_00-00-00.txt", "text");
		tree.write("config/tavi/crashes/Crash_" + date + "_00-00-00.zip", "zip");
	}
	TrimLogFolder(true, Root("tavi/crashes").string(), 2, {"Crash_2026-01-01_00-00-00.zip"});
	std::set<std::string> names;
	for (const auto &entry : fs::directory_iterator(Root("tavi/crashes")))
		names.insert(entry.path().filename().string());
	EXPECT_TRUE(names ==
		    (std::set<std::string>{
			"Crash 2026-01-04 00-00-00.dmp", "Crash 2026-01-05 00-00-00.dmp",
			"Crash_2026-01-04_00-00-00.txt", "Crash_2026-01-05_00-00-00.txt",
			"Crash_2026-01-01_00-00-00.zip", "Crash_2026-01-05_00-00-00.zip"}));
}

/* A file stops growing at its limit: the lines before stay, one line says why the file
 * ends there, and nothing follows it; another file starts afresh. */
TEST_F(LogHandlerTest, AFileStopsAtItsSizeLimitAndSaysSoOnce)
{
	struct LimitRestored {
		~LimitRestored() { SetLogFileSizeLimit(default_log_file_size_limit); }
	} restored;
	GetStartupOptions().unfiltered_log = true;
	constexpr uint64_t kLimit = 4096;
	SetLogFileSizeLimit(kLimit);
	Log(LOG_INFO, "%s", "start-up line");
	for (int i = 0; i < 1000; i++)
		Log(LOG_WARNING, "line %d from the room", i);
	Log(LOG_ERROR, "%s", "after the limit");

	EXPECT_LE(fs::file_size(tree / "log.txt"), kLimit);
	std::vector<std::string> lines = Lines();
	ASSERT_GT(lines.size(), 10u);
	EXPECT_EQ(lines.front(), "start-up line");
	EXPECT_EQ(lines[1], "line 0 from the room");
	const std::string note = "Log file reached its size limit of 4096 bytes; later lines "
				 "are dropped until the next start";
	EXPECT_EQ(lines.back(), note);
	EXPECT_EQ(std::count(lines.begin(), lines.end(), note), 1);
	EXPECT_EQ(lines[lines.size() - 2],
		  "line " + std::to_string(lines.size() - 3) + " from the room");

	std::fstream next((tree / "next.txt").string(), std::ios::out | std::ios::trunc);
	std::string text = "next file";
	AppendLogLines(next, text.c_str());
	next.close();
	EXPECT_NE(tree.read("next.txt").find(": next file\n"), std::string::npos);
}

TEST_F(LogHandlerTest, MessagesBecomePrefixedLines)
{
	Log(LOG_INFO, "a\r\nb\n");
	Log(LOG_WARNING, "\nafter %s", "feed");
	Log(LOG_ERROR, "%s", "last");
	EXPECT_EQ(Lines(), (std::vector<std::string>{"a", "b", "", "", "after feed", "last"}));
}

TEST_F(LogHandlerTest, RepeatsCollapseAfterThirtyAndAreSummed)
{
	for (int i = 0; i < 43; i++)
		Log(LOG_WARNING, "dropped frame %d", i);
	std::vector<std::string> lines = Lines();
	ASSERT_EQ(lines.size(), 31u);
	EXPECT_EQ(lines.back(), "dropped frame 30");

	Log(LOG_INFO, "something else");
	lines = Lines();
	ASSERT_EQ(lines.size(), 33u);
	EXPECT_EQ(lines[31], "Last log entry repeated for 12 more lines");
	EXPECT_EQ(lines[32], "something else");

	/* The same format with a very different text is not a repeat. */
	for (int i = 0; i < 35; i++)
		Log(LOG_INFO, "%s", i % 2 ? "a" : "a much longer text than the other one");
	EXPECT_EQ(Lines().size(), 33u + 35u);
}

TEST_F(LogHandlerTest, UnfilteredAndVerboseOptions)
{
	GetStartupOptions().unfiltered_log = true;
	for (int i = 0; i < 43; i++)
		Log(LOG_WARNING, "dropped frame %d", i);
	Log(LOG_DEBUG, "debug line");
	EXPECT_EQ(Lines().size(), 43u);

	GetStartupOptions().verbose = true;
	Log(LOG_DEBUG, "debug line");
	EXPECT_EQ(Lines().back(), "debug line");
}

struct Forwarded {
	static std::vector<std::pair<std::string, std::string>> &events()
	{
		static std::vector<std::pair<std::string, std::string>> list;
		return list;
	}
	static void push(const char *event, const char *text)
	{
		events().emplace_back(event, text);
	}
};

TEST_F(LogHandlerTest, WarningsAndErrorsReachTheMediaLog)
{
	Log(LOG_WARNING, "before registration");
	Forwarded::events().clear();
	SetMediaLogForwarder(Forwarded::push);
	static const struct {
		int level;
		const char *text;
		const char *event; /* null: not forwarded */
		const char *forwarded;
	} cases[] = {
	    {LOG_ERROR, "failed {code}", "Error", "failed [code]"},
	    {LOG_WARNING, "{\"a\": {}}", "Warning", "[\"a\": []]"},
	    {250, "ZUBMessageBox::information:hi", "Info", "ZUBMessageBox::information:hi"},
	    {LOG_INFO, "info line", nullptr, nullptr},
	    {LOG_DEBUG, "debug line", nullptr, nullptr},
	    {LOG_WARNING, "bad profile settings", nullptr, nullptr},
	    {LOG_ERROR, "zub_frontend call", nullptr, nullptr},
	    {LOG_ERROR, "Profile with a capital", "Error", "Profile with a capital"},
	};
	for (const auto &c : cases) {
		Forwarded::events().clear();
		Log(c.level, "%s", c.text);
		if (!c.event) {
			EXPECT_TRUE(Forwarded::events().empty()) << c.text;
			continue;
		}
		ASSERT_EQ(Forwarded::events().size(), 1u) << c.text;
		EXPECT_EQ(Forwarded::events()[0].first, c.event);
		EXPECT_EQ(Forwarded::events()[0].second, c.forwarded);
	}
	/* Forwarded lines still reach the file; a "profile" line too. */
	std::vector<std::string> lines = Lines();
	EXPECT_NE(std::find(lines.begin(), lines.end(), "bad profile settings"), lines.end());
	EXPECT_NE(std::find(lines.begin(), lines.end(), "failed {code}"), lines.end());
}

TEST_F(LogHandlerTest, ABurstOfOneFailureFoldsInTheFileAndTheMediaLog)
{
	Forwarded::events().clear();
	SetMediaLogForwarder(Forwarded::push);
	constexpr int kBurst = 100000;
	for (int i = 0; i < kBurst; i++)
		Log(LOG_ERROR, "eglMakeCurrent failed, eglGetError returned %d", 12290);
	Log(LOG_WARNING, "%s", "after the burst");

	const std::string failure = "eglMakeCurrent failed, eglGetError returned 12290";
	const std::string summary = "Last log entry repeated for " + std::to_string(kBurst - 31) +
				    " more lines";
	std::vector<std::string> lines = Lines();
	ASSERT_EQ(lines.size(), 33u);
	EXPECT_EQ(lines[30], failure);
	EXPECT_EQ(lines[31], summary);
	EXPECT_EQ(lines[32], "after the burst");

	/* The media log gets what the file got. */
	const auto &events = Forwarded::events();
	ASSERT_EQ(events.size(), 33u);
	for (size_t i = 0; i < 31; i++)
		EXPECT_EQ(events[i], std::make_pair(std::string("Error"), failure)) << i;
	EXPECT_EQ(events[31], std::make_pair(std::string("Error"), summary));
	EXPECT_EQ(events[32], std::make_pair(std::string("Warning"), std::string("after the burst")));

	/* A run of lines that are not forwarded forwards no summary either. */
	Forwarded::events().clear();
	for (int i = 0; i < 40; i++)
		Log(LOG_INFO, "info %d", i);
	Log(LOG_WARNING, "%s", "end");
	ASSERT_EQ(Forwarded::events().size(), 1u);
	EXPECT_EQ(Forwarded::events()[0].second, "end");
	EXPECT_EQ(Lines().size(), 33u + 31u + 2u);
}

TEST_F(LogHandlerTest, ConcurrentWritersLeaveWholeLines)
{
	GetStartupOptions().unfiltered_log = true;
	const int per_thread = 10000;
	std::vector<std::thread> threads;
	for (int t = 0; t < 4; t++)
		threads.emplace_back([this, t] {
			for (int i = 0; i < per_thread; i++)
				Log(LOG_INFO, "writer %d line %d of a message\nsecond part %d", t,
				    i, i);
		});
	for (std::thread &thread : threads)
		thread.join();

	std::vector<std::string> lines = Lines();
	ASSERT_EQ(lines.size(), 4u * per_thread * 2);
	static const std::regex first("^writer (\\d) line (\\d+) of a message$");
	std::vector<int> next(4, 0);
	for (size_t i = 0; i < lines.size(); i += 2) {
		std::smatch m;
		ASSERT_TRUE(std::regex_match(lines[i], m, first)) << lines[i];
		int t = std::stoi(m[1]), n = std::stoi(m[2]);
		EXPECT_EQ(n, next[t]++);
		EXPECT_EQ(lines[i + 1], "second part " + std::to_string(n));
	}
}

} // namespace
