/* HttpDownload against the stand-in: present files are answered at once on the calling
 * thread, missing and empty ones are fetched on the pool, at most four at a time, and a
 * failed download leaves no file. */
#include "live-net-fixture.h"

#include "http-download.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace
{

using HttpDownloadTest = LiveNetTest;

/* The answers of the singleton's signal, as they come. */
class Answers
{
      public:
	struct Answer {
		std::string url, file;
		bool ok;
		std::thread::id thread;
	};
	// Must be constructed before the Download it observes, since a file already present is
	// answered inside that call and the signal would be missed.
	Answers()
	{
		// Without a receiver object Qt calls the lambda directly on the emitting thread. That
		// makes the recorded thread id meaningful, needs no event loop, and is why the list is
		// locked: pool threads may emit at the same moment.
		connection_ = QObject::connect(
		    &HttpDownload::get_instance(), &HttpDownload::signal_onDownloadResult,
		    [this](std::string url, std::string file, bool ok) {
			    std::lock_guard<std::mutex> lock(mutex_);
			    answers_.push_back({url, file, ok, std::this_thread::get_id()});
			    cv_.notify_all();
		    });
	}
	// The lambda holds this, and the singleton outlives the test, so a connection left in place
	// would write into a destroyed object at the next answer.
	~Answers() { QObject::disconnect(connection_); }

	// Returns when n answers have come or the time is up, whichever is first. The result may
	// therefore hold fewer than n, and callers check its size before they use it. Answers that
	// came before the call count too, as the predicate is tested before sleeping.
	std::vector<Answer> wait(size_t n, int timeout_ms = 10000)
	{
		std::unique_lock<std::mutex> lock(mutex_);
		cv_.wait_for(lock, std::chrono::milliseconds(timeout_ms),
			     [&] { return answers_.size() >= n; });
		return answers_;
	}
	// Does not wait, so an answer seen here had already come when the caller asked.
	std::vector<Answer> now()
	{
		std::lock_guard<std::mutex> lock(mutex_);
		return answers_;
	}

      private:
	QMetaObject::Connection connection_;
	std::mutex mutex_;
	std::condition_variable cv_;
	std::vector<Answer> answers_;
};

TEST_F(HttpDownloadTest, PresentFileIsAnsweredBeforeDownloadReturns)
{
	const std::string file = scratch_dir("present") + "/gift.png";
	write_file(file, "cached");
	Answers answers;
	HttpDownload::get_instance().Download(ls().image_url("/gift.png"), file);
	// Using now() and not wait() is the point of the test: a late answer from the pool would leave
	// the list empty here.
	std::vector<Answers::Answer> got = answers.now();
	ASSERT_EQ(got.size(), 1u);
	EXPECT_TRUE(got[0].ok);
	EXPECT_EQ(got[0].file, file);
	EXPECT_EQ(got[0].thread, std::this_thread::get_id());
	EXPECT_EQ(read_file(file), "cached");
	// The synchronous function follows the same rule for a present file. The journal check below
	// covers both calls.
	EXPECT_TRUE(DownloadFileIfMissing(ls().image_url("/gift.png"), file));
	EXPECT_TRUE(ls().journal().empty());
}

TEST_F(HttpDownloadTest, EmptyOrMissingFileIsFetchedAndAFailureLeavesNone)
{
	ASSERT_TRUE(ls().put_file("gift/rose.png", "rose bytes"));
	const std::string dir = scratch_dir("fetch");
	// A file of zero bytes exists but must be treated as missing and overwritten.
	write_file(dir + "/empty.png", "");
	struct Case {
		std::string url, file;
		bool ok;
		std::string content;
	};
	const std::vector<Case> cases = {
	    {ls().image_url("/gift/rose.png"), dir + "/empty.png", true, "rose bytes"},
	    {ls().image_url("/gift/rose.png"), dir + "/missing.png", true, "rose bytes"},
	    {ls().image_url("/gift/none.png"), dir + "/none.png", false, ""},
	};
	Answers answers;
	for (const Case &c : cases)
		HttpDownload::get_instance().Download(c.url, c.file);
	std::vector<Answers::Answer> got = answers.wait(cases.size());
	ASSERT_EQ(got.size(), cases.size());
	for (const Case &c : cases) {
		// Pool threads finish in no fixed order, and two cases share one URL, so the file name is
		// what tells the answers apart.
		auto it = std::find_if(got.begin(), got.end(),
				       [&](const Answers::Answer &a) { return a.file == c.file; });
		ASSERT_NE(it, got.end()) << c.file;
		EXPECT_EQ(it->url, c.url);
		EXPECT_EQ(it->ok, c.ok) << c.file;
		EXPECT_NE(it->thread, std::this_thread::get_id()) << c.file;
		EXPECT_EQ(exists(c.file), c.ok) << c.file;
		if (c.ok) {
			EXPECT_EQ(read_file(c.file), c.content);
		}
	}
	EXPECT_EQ(ls().journal().size(), cases.size());
	// The two files are empty.png and missing.png. The failed none.png must be absent, and so must
	// anything written on the way.
	EXPECT_EQ(list_dir(dir).size(), 2u) << "a temporary file remained";

	EXPECT_FALSE(DownloadFileIfMissing(ls().image_url("/gift/none.png"), dir + "/none.png"));
	EXPECT_TRUE(DownloadFileIfMissing(ls().image_url("/gift/rose.png"), dir + "/sync.png"));
	EXPECT_EQ(read_file(dir + "/sync.png"), "rose bytes");
}

TEST_F(HttpDownloadTest, FiveRequestsRunAtMostFourAtOnce)
{
	const std::string dir = scratch_dir("five");
	Answers answers;
	for (int i = 0; i < 5; i++) {
		const std::string path = "/slow/" + std::to_string(i) + ".png";
		StandInScript s = reply(path, 200, "picture " + std::to_string(i));
		// Long enough for the requests to overlap: without a delay each could finish before the
		// next began, and the limit would go untested.
		s.delay_ms = 700;
		ASSERT_TRUE(ls().script(s));
	}
	for (int i = 0; i < 5; i++)
		HttpDownload::get_instance().Download(
		    ls().image_url("/slow/" + std::to_string(i) + ".png"),
		    dir + "/" + std::to_string(i) + ".png");
	std::vector<Answers::Answer> got = answers.wait(5);
	ASSERT_EQ(got.size(), 5u);
	for (const Answers::Answer &a : got)
		EXPECT_TRUE(a.ok) << a.file;

	/* The most requests the server held at one moment, from the journal's times. */
	std::vector<StandInRequest> j = ls().journal();
	ASSERT_EQ(j.size(), 5u);
	int most = 0;
	// The number of open requests rises only when one starts, so it is enough to count at each
	// start. Four requests held from 0 to 700 and a fifth starting at 700 give a peak of 4: the
	// end time is exclusive, so at 700 the fifth counts only itself.
	for (const StandInRequest &r : j) {
		int at_once = 0;
		for (const StandInRequest &o : j)
			at_once += o.time_ms <= r.time_ms && r.time_ms < o.done_ms;
		most = std::max(most, at_once);
	}
	EXPECT_LE(most, 4);
	EXPECT_GE(most, 2) << "the downloads did not run side by side";
}

} // namespace
