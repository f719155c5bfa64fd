/* DownloadThread against the stand-in: records strictly in order with each callback before
 * the next request, complete 2xx replies as the only successes (the target untouched and
 * no temporary left otherwise), a record added as the worker goes idle, and destruction
 * while it sleeps or downloads. */
#include "downloads-fixture.h"

#include "download-thread.h"

#include <QCoreApplication>
#include <QFile>

#include <sys/resource.h>

#include <chrono>
#include <condition_variable>
#include <thread>

namespace
{

using DownloadThreadTest = DownloadsTest;

/* A limit no download that should succeed comes near, even on a loaded machine or in a
 * sanitizer build; the tests of the limit itself use their own. */
constexpr int kRoomyLimitMs = 20000;

/* The callbacks' answers as they come. */
class Calls
{
      public:
	struct Call {
		QString url;
		bool ok;
		size_t requests_seen; /* journal lines when the callback ran */
		std::thread::id thread;
	};

	/* probe: asked in the callback for the journal's length (the test thread only waits
	 * meanwhile, so the runner still has one user at a time). */
	DownloadThreadTask task(const QString &url, const QString &file,
				std::function<size_t()> probe = nullptr)
	{
		DownloadThreadTask t;
		t.url = url;
		t.file_path = file;
		t.callback = [this, probe](const DownloadThreadTask &done, bool ok) {
			const size_t seen = probe ? probe() : 0;
			std::lock_guard<std::mutex> lock(mutex_);
			calls_.push_back({done.url, ok, seen, std::this_thread::get_id()});
			cv_.notify_all();
		};
		return t;
	}
	std::vector<Call> wait(size_t n, int timeout_ms = 15000)
	{
		std::unique_lock<std::mutex> lock(mutex_);
		cv_.wait_for(lock, std::chrono::milliseconds(timeout_ms),
			     [&] { return calls_.size() >= n; });
		return calls_;
	}

      private:
	std::mutex mutex_;
	std::condition_variable cv_;
	std::vector<Call> calls_;
};

/* A host of the service's mapping is fetched from its address under its own name (the
 * server name the stand-in sees, the certificate checked for that name). */
TEST_F(DownloadThreadTest, HostsOfTheResolveTableAreFetchedFromTheirAddress)
{
	const QString dir = scratch("resolve");
	ASSERT_TRUE(ls().script(reply("/album/88/00/880001_S.jpg", 200, jpeg(qRgb(255, 128, 64)))));
	const std::string port = std::to_string(ls().port());
	DownloadThread::SetResolveTable({"IMG.tavi.test:" + port + ":127.0.0.1"});
	Calls calls;
	{
		DownloadThread thread(kRoomyLimitMs);
		const QString base = QString("https://img.tavi.test:%1").arg(ls().port());
		thread.AddTask(calls.task(base + "/album/88/00/880001_S.jpg", dir + "head.jpg"));
		const std::vector<Calls::Call> done = calls.wait(1);
		ASSERT_EQ(done.size(), 1u);
		EXPECT_TRUE(done[0].ok);
	}
	DownloadThread::SetResolveTable({});
	EXPECT_TRUE(QFile::exists(dir + "head.jpg"));
	const std::vector<StandInRequest> journal = ls().journal();
	ASSERT_EQ(journal.size(), 1u);
	EXPECT_EQ(journal[0].sni, "img.tavi.test");
	EXPECT_EQ(journal[0].host, "img.tavi.test:" + port);
}

TEST_F(DownloadThreadTest, RecordsRunInOrderEachCallbackBeforeTheNextRequest)
{
	const QString dir = scratch("order");
	for (int i = 0; i < 3; ++i) {
		StandInScript s =
		    reply("/head/" + std::to_string(i) + ".jpg", 200, jpeg(qRgb(i * 80, 0, 0)));
		s.delay_ms = 50;
		ASSERT_TRUE(ls().script(s));
	}
	Calls calls;
	{
		DownloadThread thread(kRoomyLimitMs);
		for (int i = 0; i < 3; ++i)
			thread.AddTask(calls.task(url("/head/" + std::to_string(i) + ".jpg"),
						  dir + QString::number(i) + ".jpg",
						  [] { return ls().journal().size(); }));
		std::vector<Calls::Call> got = calls.wait(3);
		ASSERT_EQ(got.size(), 3u);
		for (size_t i = 0; i < 3; ++i) {
			EXPECT_EQ(got[i].url, url("/head/" + std::to_string(i) + ".jpg"));
			EXPECT_TRUE(got[i].ok);
			EXPECT_EQ(got[i].requests_seen, i + 1)
			    << "the next download started before callback " << i;
			EXPECT_NE(got[i].thread, std::this_thread::get_id());
			EXPECT_EQ(read_file(dir + QString::number(i) + ".jpg"),
				  jpeg(qRgb(int(i) * 80, 0, 0)));
		}
	}
	EXPECT_EQ(entries(dir).size(), 3);
}

TEST_F(DownloadThreadTest, RecordWithoutCallbackIsDownloadedSilently)
{
	const QString dir = scratch("silent");
	ASSERT_TRUE(ls().script(reply("/silent.jpg", 200, jpeg())));
	ASSERT_TRUE(ls().script(reply("/after.jpg", 200, jpeg())));
	Calls calls;
	DownloadThread thread(kRoomyLimitMs);
	DownloadThreadTask silent;
	silent.url = url("/silent.jpg");
	silent.file_path = dir + "silent.jpg";
	thread.AddTask(silent);
	thread.AddTask(calls.task(url("/after.jpg"), dir + "after.jpg"));
	std::vector<Calls::Call> got = calls.wait(1);
	ASSERT_EQ(got.size(), 1u);
	EXPECT_TRUE(got[0].ok);
	EXPECT_EQ(read_file(dir + "silent.jpg"), jpeg());
	EXPECT_EQ(ls().journal().size(), 2u);
}

/* Every reply that is not a complete 2xx reply with a body fails and leaves the old file
 * as it was, with no temporary beside it. */
TEST_F(DownloadThreadTest, OnlyACompleteSuccessfulReplyReplacesTheFile)
{
	struct Case {
		const char *name;
		StandInScript script;
		bool ok;
	};
	const std::string body(40000, 'x');
	auto with = [&](const char *path, int status, std::string text, auto change) {
		StandInScript s = reply(path, status, std::move(text));
		change(s);
		return s;
	};
	const Case cases[] = {
	    {"complete reply", reply("/ok.jpg", 200, "fresh bytes"), true},
	    {"error page", reply("/missing.jpg", 404, "<html>not found</html>"), false},
	    {"server error with body", reply("/broken.jpg", 500, "oops"), false},
	    {"empty body", reply("/empty.jpg", 200, ""), false},
	    {"connection cut mid-body",
	     with("/cut.jpg", 200, body, [](StandInScript &s) { s.cut_after = 1000; }), false},
	    {"slower than the limit",
	     with("/slow.jpg", 200, body, [](StandInScript &s) { s.rate_bps = 4000; }), false},
	    {"late headers",
	     with("/late.jpg", 200, "late", [](StandInScript &s) { s.delay_ms = 10000; }), false},
	    {"dropped connection",
	     with("/drop.jpg", 200, "", [](StandInScript &s) { s.drop = true; }), false},
	};
	/* The complete reply must fit in the limit on a loaded machine; the slow body (10 s)
	 * and the late headers (10 s) stay well past it. */
	DownloadThread thread(3000);
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		ASSERT_TRUE(ls().script(c.script));
		const QString dir = scratch("replace");
		const QString file = dir + "target.jpg";
		write_file(file, "old file");
		Calls calls;
		thread.AddTask(calls.task(url(c.script.path), file));
		std::vector<Calls::Call> got = calls.wait(1);
		ASSERT_EQ(got.size(), 1u);
		EXPECT_EQ(got[0].ok, c.ok);
		EXPECT_EQ(read_file(file), c.ok ? c.script.body : "old file");
		EXPECT_EQ(entries(dir), QStringList{"target.jpg"});
	}
}

TEST_F(DownloadThreadTest, OutsideUrlsEndlessBodiesAndHugePicturesAreRefused)
{
	write_file(QString::fromStdString(ls().dir() + "/local.jpg"), jpeg());
	StandInScript endless = reply("/endless.jpg", 200, jpeg());
	endless.endless = true;
	StandInScript declared = reply("/declared.jpg", 200, "");
	declared.endless = true;
	declared.headers = {{"Content-Length", "524288000"}};
	ASSERT_TRUE(ls().script(endless));
	ASSERT_TRUE(ls().script(declared));
	ASSERT_TRUE(ls().script(reply("/huge.png", 200, png_header(30000, 30000))));
	ASSERT_TRUE(ls().script(reply("/wide.png", 200, png_header(8193, 16))));
	ASSERT_TRUE(ls().script(reply("/square.png", 200, png_header(8192, 8192))));
	ASSERT_TRUE(ls().script(reply("/fits.png", 200, png_header(8192, 2048))));
	struct Case {
		const char *name;
		QString url;
		bool ok;
		bool requested;
	};
	const Case cases[] = {
	    {"a local file", QString::fromStdString("file://" + ls().dir() + "/local.jpg"), false,
	     false},
	    {"plain http to the stand-in", QString("http://127.0.0.1:%1/fits.png").arg(ls().port()),
	     false, false},
	    {"an endless body", url("/endless.jpg"), false, true},
	    {"a declared 500 MB body", url("/declared.jpg"), false, true},
	    {"a header claiming 30000 x 30000", url("/huge.png"), false, true},
	    {"a header claiming 8193 px wide", url("/wide.png"), false, true},
	    {"a header claiming 8192 x 8192 (more pixels than the limit)", url("/square.png"),
	     false, true},
	    {"a header at both limits", url("/fits.png"), true, true},
	};
	DownloadThread thread(3000);
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		ASSERT_TRUE(ls().clear_journal());
		const QString dir = scratch("refused");
		const QString file = dir + "target.png";
		write_file(file, "old file");
		rusage before{};
		getrusage(RUSAGE_SELF, &before);
		Calls calls;
		thread.AddTask(calls.task(c.url, file));
		std::vector<Calls::Call> got = calls.wait(1);
		ASSERT_EQ(got.size(), 1u);
		EXPECT_EQ(got[0].ok, c.ok);
		if (!c.ok) {
			EXPECT_EQ(read_file(file), "old file");
		}
		EXPECT_EQ(entries(dir), QStringList{"target.png"});
		EXPECT_EQ(!ls().journal().empty(), c.requested);
		rusage after{};
		getrusage(RUSAGE_SELF, &after);
#ifndef TAVI_SANITIZED
		/* Under the address sanitizer freed blocks wait in its quarantine (256 MiB), so
		 * the peak says nothing of what the download holds. */
		EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 256L << 10) << "KiB more at the peak";
#endif
	}
}

TEST_F(DownloadThreadTest, UnwritableTargetFailsAndLogsTheErrorSlot)
{
	ASSERT_TRUE(ls().script(reply("/fine.jpg", 200, jpeg())));
	ASSERT_TRUE(ls().script(reply("/gone.jpg", 404, "no")));
	Calls calls;
	DownloadThread thread;
	thread.AddTask(
	    calls.task(url("/fine.jpg"), scratch("unwritable") + "no/such/folder/a.jpg"));
	thread.AddTask(calls.task(url("/gone.jpg"), scratch("unwritable") + "b.jpg"));
	std::vector<Calls::Call> got = calls.wait(2);
	ASSERT_EQ(got.size(), 2u);
	EXPECT_FALSE(got[0].ok);
	EXPECT_FALSE(got[1].ok);
	/* The reply's error reaches the object's own thread, this one. */
	QCoreApplication::processEvents();
	QCoreApplication::sendPostedEvents();
	bool error_line = false;
	for (const std::string &line : logged())
		error_line |= line == "DownloadThread::on_error: 203";
	EXPECT_TRUE(error_line);
}

/* Each record goes in just as the worker has found the list empty again; none waits for a
 * later record to be found. */
TEST_F(DownloadThreadTest, RecordAddedAsTheWorkerGoesIdleIsStillProcessed)
{
	ASSERT_TRUE(ls().script(reply("/quick.jpg", 200, "q")));
	const QString dir = scratch("idle");
	Calls calls;
	DownloadThread thread(kRoomyLimitMs);
	for (size_t i = 0; i < 40; ++i) {
		thread.AddTask(calls.task(url("/quick.jpg"), dir + "q.jpg"));
		ASSERT_EQ(calls.wait(i + 1, 10000).size(), i + 1)
		    << "record " << i << " was not processed";
	}
}

TEST_F(DownloadThreadTest, DestructionEndsASleepingWorkerAndFinishesARunningRecord)
{
	{
		DownloadThread thread;
		std::this_thread::sleep_for(std::chrono::milliseconds(50));
	}
	StandInScript slow = reply("/slow-finish.jpg", 200, "finished");
	slow.delay_ms = 300;
	ASSERT_TRUE(ls().script(slow));
	const QString file = scratch("destroy") + "f.jpg";
	Calls calls;
	{
		DownloadThread thread(kRoomyLimitMs);
		thread.AddTask(calls.task(url("/slow-finish.jpg"), file));
		ASSERT_TRUE(ls().wait_journal(1));
	}
	/* The destructor joined the worker: the record and its callback had ended. */
	std::vector<Calls::Call> got = calls.wait(1, 0);
	ASSERT_EQ(got.size(), 1u);
	EXPECT_TRUE(got[0].ok);
	EXPECT_EQ(read_file(file), "finished");
}

} // namespace
