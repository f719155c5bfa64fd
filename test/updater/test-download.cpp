/* Download::DownloadFile against the stand-in's update area: what succeeds, what fails and
 * leaves nothing behind, what is refused, and the progress reports. */
#include "download.h"

#include "check-md5.h"
#include "md5.h"
#include "temp-tree.h"
#include "updater-test.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <random>
#include <set>

namespace
{

std::string pseudo_random(size_t size, unsigned seed)
{
	std::mt19937 gen(seed);
	std::string bytes(size, '\0');
	// One 32-bit draw fills four bytes, lowest first. The inner bound covers sizes that are not a
	// multiple of four: for size 6 the second draw fills bytes 4 and 5 only.
	for (size_t i = 0; i < size; i += 4) {
		uint32_t v = gen();
		for (size_t j = 0; j < 4 && i + j < size; j++)
			bytes[i + j] = (char)(v >> (8 * j));
	}
	return bytes;
}

// The directory order is unspecified, so comparing the result with a fixed list works for at most
// one entry.
std::vector<std::string> folder_entries(const fs::path &dir)
{
	std::vector<std::string> names;
	for (const auto &e : fs::directory_iterator(dir))
		names.push_back(e.path().filename().string());
	return names;
}

class DownloadTest : public ::testing::Test
{
      protected:
	void SetUp() override
	{
		ASSERT_GT(UpdaterStandIn().port(), 0);
		ASSERT_TRUE(UpdaterStandIn().reset());
		Download::get_instance().SetLimits(DownloadLimits{});
	}
	// The limits live in the singleton, so a shortened time or size would otherwise carry over
	// into the code that runs next.
	void TearDown() override { Download::get_instance().SetLimits(DownloadLimits{}); }

	TempTree tree;
};

// One row of the outcomes table. The name also becomes the row's folder under the tree, so it has
// to be a valid and distinct folder name.
struct DownloadCase {
	const char *name;
	/* Scripts the stand-in and answers the URL to fetch. */
	std::function<std::string(LiveServiceRunner &)> prepare;
	DownloadLimits limits;
	bool ok;
	// Read only when ok is true, which is why the failing rows can hold null.
	const char *expected_file; /* the update-area file the result must equal */
};

// Sets the time and speed limits and leaves max_bytes at its default, so that a failing row is
// ended by slowness and not by size.
DownloadLimits shortened(long total_ms, long low_bytes, long low_seconds)
{
	DownloadLimits l;
	l.total_ms = total_ms;
	l.low_speed_bytes = low_bytes;
	l.low_speed_seconds = low_seconds;
	return l;
}

// Changes the size limit alone. The limit is inclusive: ceiling(200 << 10) is 204800 bytes,
// exactly the size of small.bin, and that row must succeed.
DownloadLimits ceiling(long long max_bytes)
{
	DownloadLimits l;
	l.max_bytes = max_bytes;
	return l;
}

StandInScript update_script(const std::string &path)
{
	StandInScript s;
	s.path = path;
	return s;
}

TEST_F(DownloadTest, OutcomesTable)
{
	const std::string big = pseudo_random(50 << 20, 1);
	PutUpdateFile("big.bin", big);
	PutUpdateFile("small.bin", pseudo_random(200 << 10, 2));

	const DownloadCase cases[] = {
	    {"50 MiB complete", [](LiveServiceRunner &s) { return s.update_url("big.bin"); },
	     DownloadLimits{}, true, "big.bin"},
	    {"302 to another path",
	     [](LiveServiceRunner &s) {
		     StandInScript r = update_script("/update/moved.bin");
		     r.status = 302;
		     r.headers = {{"Location", "/update/small.bin"}};
		     s.script(r);
		     return s.update_url("moved.bin");
	     },
	     DownloadLimits{}, true, "small.bin"},
	    {"302 to the fallback address",
	     [](LiveServiceRunner &s) {
		     StandInScript r = update_script("/update/elsewhere.bin");
		     r.status = 302;
		     // An absolute https address on another host, unlike the row above with its bare path;
		     // the journal test below sees this listener as "fallback".
		     r.headers = {{"Location", s.update_url("small.bin", "127.0.0.2")}};
		     s.script(r);
		     return s.update_url("elsewhere.bin");
	     },
	     DownloadLimits{}, true, "small.bin"},
	    {"404", [](LiveServiceRunner &s) { return s.update_url("missing.bin"); },
	     DownloadLimits{}, false, nullptr},
	    {"500 with a page",
	     [](LiveServiceRunner &s) {
		     StandInScript r = update_script("/update/broken.bin");
		     r.status = 500;
		     r.body = "<html>server error</html>";
		     s.script(r);
		     return s.update_url("broken.bin");
	     },
	     DownloadLimits{}, false, nullptr},
	    {"cut after 1 MiB",
	     [](LiveServiceRunner &s) {
		     StandInScript r = update_script("/update/cut.bin");
		     r.file = "big.bin";
		     // 1 MiB of the 50 MiB arrives before the connection is cut, so a partial body exists
		     // that must not remain on disk.
		     r.cut_after = 1 << 20;
		     s.script(r);
		     return s.update_url("cut.bin");
	     },
	     DownloadLimits{}, false, nullptr},
	    {"trickle under the low-speed limit",
	     [](LiveServiceRunner &s) {
		     StandInScript r = update_script("/update/slow.bin");
		     r.file = "small.bin";
		     // 2000 is far under the floor of 50000 that may be missed for 1 second; the total of
		     // 60000 ms is wide enough that the low speed ends the transfer first.
		     r.rate_bps = 2000;
		     s.script(r);
		     return s.update_url("slow.bin");
	     },
	     shortened(60000, 50000, 1), false, nullptr},
	    {"past the total limit",
	     [](LiveServiceRunner &s) {
		     StandInScript r = update_script("/update/late.bin");
		     r.file = "small.bin";
		     // The answer waits 3000 ms against a total limit of 1000 ms. The low-speed limit
		     // needs 30 seconds to act, so it cannot be what fails this row.
		     r.delay_ms = 3000;
		     s.script(r);
		     return s.update_url("late.bin");
	     },
	     shortened(1000, 1, 30), false, nullptr},
	    {"http URL",
	     [](LiveServiceRunner &s) {
		     return "http://127.0.0.1:" + std::to_string(s.port()) + "/update/small.bin";
	     },
	     DownloadLimits{}, false, nullptr},
	    {"redirect to http",
	     [](LiveServiceRunner &s) {
		     StandInScript r = update_script("/update/plain.bin");
		     r.status = 302;
		     r.headers = {{"Location", "http://127.0.0.1:" + std::to_string(s.port()) +
						   "/update/small.bin"}};
		     s.script(r);
		     return s.update_url("plain.bin");
	     },
	     DownloadLimits{}, false, nullptr},
	    {"endless body without a length, past the ceiling",
	     [](LiveServiceRunner &s) {
		     StandInScript r = update_script("/update/endless.bin");
		     r.body = "endless";
		     // With no length declared, the excess can be noticed only by counting received bytes
		     // against the 4 MiB ceiling.
		     r.endless = true;
		     s.script(r);
		     return s.update_url("endless.bin");
	     },
	     ceiling(4 << 20), false, nullptr},
	    {"declared length above the ceiling",
	     [](LiveServiceRunner &s) {
		     StandInScript r = update_script("/update/huge.bin");
		     r.endless = true;
		     // This is 2^31, one more than a signed 32-bit integer can hold, so a length kept in
		     // such a type would not compare as too large.
		     r.headers = {{"Content-Length", "2147483648"}};
		     s.script(r);
		     return s.update_url("huge.bin");
	     },
	     DownloadLimits{}, false, nullptr},
	    {"body exactly at the ceiling",
	     [](LiveServiceRunner &s) { return s.update_url("small.bin"); }, ceiling(200 << 10),
	     true, "small.bin"},
	    {"six redirects",
	     [](LiveServiceRunner &s) {
		     // hop0 to hop5 each redirect to the next and hop6 serves a real file. The chain would
		     // therefore end well if followed, and the failure comes from the number of redirects.
		     for (int i = 0; i < 6; i++) {
			     StandInScript r = update_script("/update/hop" + std::to_string(i));
			     r.status = 302;
			     r.headers = {{"Location", "/update/hop" + std::to_string(i + 1)}};
			     s.script(r);
		     }
		     StandInScript last = update_script("/update/hop6");
		     last.file = "small.bin";
		     s.script(last);
		     return s.update_url("hop0");
	     },
	     DownloadLimits{}, false, nullptr},
	};

	for (const DownloadCase &c : cases) {
		SCOPED_TRACE(c.name);
		ASSERT_TRUE(UpdaterStandIn().reset());
		// Prepared after the reset, which would otherwise drop the row's script, and before the
		// download that requests it.
		const std::string url = c.prepare(UpdaterStandIn());
		Download::get_instance().SetLimits(c.limits);
		// A folder per row starts empty, so whatever is found in it afterwards came from this
		// download.
		const fs::path folder = tree / c.name;
		fs::create_directories(folder);
		const std::string target = (folder / "package.bin").string();
		EXPECT_EQ(Download::get_instance().DownloadFile("package.bin", url, target), c.ok);
		if (c.ok) {
			// The exact list also shows that no temporary file stayed beside the finished one.
			EXPECT_EQ(folder_entries(folder), std::vector<std::string>{"package.bin"});
			const std::string expected =
			    ReadFileBytes(UpdaterStandIn().update_dir() + "/" + c.expected_file);
			EXPECT_TRUE(CheckFileMd5(target, MD5HexString(expected)));
		} else {
			EXPECT_TRUE(folder_entries(folder).empty())
			    << "a failed download left a file";
		}
	}
}

TEST_F(DownloadTest, FallbackAndRefusalsAsJournaled)
{
	PutUpdateFile("small.bin", "payload");
	StandInScript to_fallback = update_script("/update/elsewhere.bin");
	to_fallback.status = 302;
	to_fallback.headers = {{"Location", UpdaterStandIn().update_url("small.bin", "127.0.0.2")}};
	ASSERT_TRUE(UpdaterStandIn().script(to_fallback));
	StandInScript to_http = update_script("/update/plain.bin");
	to_http.status = 302;
	to_http.headers = {
	    {"Location",
	     "http://127.0.0.1:" + std::to_string(UpdaterStandIn().port()) + "/update/small.bin"}};
	ASSERT_TRUE(UpdaterStandIn().script(to_http));

	const std::string target = (tree / "out.bin").string();
	Download &d = Download::get_instance();
	EXPECT_TRUE(d.DownloadFile("k", UpdaterStandIn().update_url("elsewhere.bin"), target));
	// Uses the same target as the successful download before it, so the file already holds
	// "payload" when this one is refused.
	EXPECT_FALSE(d.DownloadFile("k", UpdaterStandIn().update_url("plain.bin"), target));
	EXPECT_EQ(ReadFileBytes(target), "payload") << "a failure replaced the earlier file";

	// The journal shows how far each download got: the https redirect led to a second request on
	// the other listener, while the http redirect led to none, so there are three entries and not
	// four.
	std::vector<std::pair<std::string, std::string>> seen;
	for (const StandInRequest &r : UpdaterStandIn().journal())
		seen.emplace_back(r.listener, r.target);
	const std::vector<std::pair<std::string, std::string>> expected = {
	    {"api", "/update/elsewhere.bin"},
	    {"fallback", "/update/small.bin"},
	    {"api", "/update/plain.bin"},
	};
	EXPECT_EQ(seen, expected);
}

TEST_F(DownloadTest, CertificateOfAnotherAuthorityIsRefused)
{
	PutUpdateFile("small.bin", "payload");
	LiveServiceRunner other;
	ASSERT_TRUE(other.start());
	// Copied into a string because setenv may invalidate the pointer getenv returned. The variable
	// must already be set here.
	const std::string own_bundle = getenv("TAVI_CA_BUNDLE");
	setenv("TAVI_CA_BUNDLE", other.ca_path().c_str(), 1);
	const std::string target = (tree / "out.bin").string();
	const bool ok = Download::get_instance().DownloadFile(
	    "k", UpdaterStandIn().update_url("small.bin"), target);
	setenv("TAVI_CA_BUNDLE", own_bundle.c_str(), 1);
	EXPECT_FALSE(ok);
	EXPECT_TRUE(folder_entries(tree.root).empty());
	// The same URL and target succeed with the bundle put back, so the refusal came from the
	// authority, and the bundle is read again for a later download.
	EXPECT_TRUE(Download::get_instance().DownloadFile(
	    "k", UpdaterStandIn().update_url("small.bin"), target));
}

// Collects the progress signal for as long as the object lives. The lambda captures this and
// Download outlives the test, so the destructor has to disconnect or a later signal would write to
// a dead object.
struct ProgressLog {
	std::vector<std::pair<QString, int>> reports;
	QMetaObject::Connection connection;
	ProgressLog()
	{
		connection =
		    QObject::connect(&Download::get_instance(), &Download::signal_progress,
				     [this](QString key, int p) { reports.emplace_back(key, p); });
	}
	~ProgressLog() { QObject::disconnect(connection); }
	std::vector<int> values() const
	{
		std::vector<int> v;
		for (const auto &s : reports)
			v.push_back(s.second);
		return v;
	}
};

TEST_F(DownloadTest, ProgressReportsEachCallAndOneHundredOnceAfterLower)
{
	PutUpdateFile("paced.bin", pseudo_random(96 << 10, 3));
	StandInScript paced = update_script("/update/paced.bin");
	paced.file = "paced.bin";
	paced.rate_bps = 192 << 10;
	paced.delay_ms = 300; /* transfer reports before the headers: total still unknown */
	ASSERT_TRUE(UpdaterStandIn().script(paced));

	// Both recorders must exist before the download starts, since their lists are compared entry
	// by entry below.
	LogCapture log;
	ProgressLog progress;
	ASSERT_TRUE(Download::get_instance().DownloadFile(
	    "paced.bin", UpdaterStandIn().update_url("paced.bin"), (tree / "p.bin").string()));

	const std::vector<int> values = progress.values();
	// Stops the test here if there are too few reports; the end() - 1 and size() - 2 below need at
	// least two.
	ASSERT_GE(values.size(), 3u);
	for (const auto &s : progress.reports)
		EXPECT_EQ(s.first, "paced.bin");
	/* Every report but the last came from a transfer call, each with its line. */
	std::vector<int> logged;
	// The prefix "Task(paced.bin) progress: " is 26 characters long, so mid(26) starts at the
	// number and chopped(1) drops the one character after it.
	for (const QString &line : log.lines())
		if (line.startsWith("Task(paced.bin) progress: "))
			logged.push_back(line.mid(26).chopped(1).toInt());
	// The last value is left out because the success path sends it without such a line.
	EXPECT_EQ(logged, std::vector<int>(values.begin(), values.end() - 1));
	EXPECT_TRUE(log.contains("Download file finished. result: successed."));
	for (size_t i = 1; i < values.size(); i++)
		EXPECT_LE(values[i - 1], values[i]);
	/* A callback's 100 once after lower values, then the success path's own 100. */
	EXPECT_EQ(std::count(values.begin(), values.end(), 100), 2);
	EXPECT_EQ(values[values.size() - 2], 100);
	EXPECT_LT(values.front(), 100);
	/* The same percentage may repeat: every call is reported. */
	EXPECT_GT(values.size(), std::set<int>(values.begin(), values.end()).size());
}

TEST_F(DownloadTest, SmallFileWhoseFirstReportIsCompleteReportsOneHundredOnce)
{
	PutUpdateFile("tiny.bin", "tiny");
	const std::string url = UpdaterStandIn().update_url("tiny.bin");
	/* The first download leaves the shared last percentage at 0 (its last call saw the
	 * whole body), as at the start of a run. */
	ASSERT_TRUE(Download::get_instance().DownloadFile("tiny.bin", url, (tree / "a").string()));
	// Created after the first download, so that one's own report and lines are not counted.
	LogCapture log;
	ProgressLog progress;
	ASSERT_TRUE(Download::get_instance().DownloadFile("tiny.bin", url, (tree / "b").string()));
	// The single 100 comes from the success path; the absence of "Task(" lines below shows that
	// the transfer callback reported nothing.
	EXPECT_EQ(progress.values(), std::vector<int>{100});
	for (const QString &line : log.lines())
		EXPECT_FALSE(line.startsWith("Task(")) << line.toStdString();
}

} // namespace
