// The FLV file output in the core: a file that cannot be written ends the run with the
// right stop code, a file left open at destruction is finished, a run that ends before
// its first packet leaves no file, a path that cannot be opened fails the start.
#include "stream-outputs-test.h"
#include "log-capture.h"
#include "peer-process.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <sys/resource.h>
#include <unistd.h>

namespace
{

zub_output_t *flv_output(RecordSession &session, const char *path)
{
	zub_data_t *settings = zub_data_create();
	zub_data_set_string(settings, "path", path);
	zub_output_t *output = session.create_output("flv_output", "flv test", settings);
	zub_data_release(settings);
	return output;
}

/* Pushes pictures until the output ends by itself; false when it is still active after
 * max_frames. */
bool push_until_ended(RecordSession &session, int max_frames)
{
	for (int i = 0; i < max_frames; i++) {
		if (!zub_output_active(session.output()))
			return session.wait_inactive(5000);
		if (!session.push_frames(1))
			return false;
	}
	return session.wait_inactive(5000);
}

double entry(const std::vector<std::pair<std::string, double>> &entries, const char *name)
{
	for (const auto &e : entries)
		if (e.first == name)
			return e.second;
	return -1;
}

} // namespace

TEST(FlvOutput, WriteFailureEndsTheRunWithItsStopCode)
{
	struct Case {
		const char *what;
		const char *path;  /* null: a temporary file */
		rlim_t file_limit; /* 0: none */
		int code;
	};
	const Case cases[] = {
	    {"full disk", "/dev/full", 0, ZUB_OUTPUT_NO_SPACE},
	    {"file size limit", nullptr, 64 * 1024, ZUB_OUTPUT_ERROR},
	};

	/* A write past the limit fails with EFBIG instead of ending the process. */
	signal(SIGXFSZ, SIG_IGN);
	for (const Case &c : cases) {
		SCOPED_TRACE(c.what);
		LogCapture log;
		TempPath temp(".flv");
		RecordSession session;
		start_session(session);
		ASSERT_TRUE(session.open_media(small_config()));
		zub_output_t *output = flv_output(session, c.path ? c.path : temp.c_str());

		struct rlimit old_limit;
		getrlimit(RLIMIT_FSIZE, &old_limit);
		if (c.file_limit) {
			struct rlimit limit = old_limit;
			limit.rlim_cur = c.file_limit;
			setrlimit(RLIMIT_FSIZE, &limit);
		}

		ASSERT_TRUE(zub_output_start(output));
		const bool ended = push_until_ended(session, 300);
		setrlimit(RLIMIT_FSIZE, &old_limit);
		ASSERT_TRUE(ended) << "a failed write must not go unnoticed";
		EXPECT_EQ(session.stop_code(), c.code);
		EXPECT_TRUE(log.has_prefix(LOG_WARNING,
					   "[flv output: 'flv test'] Failed to write FLV file"))
		    << log.dump();
		EXPECT_FALSE(
		    log.has(LOG_INFO, "[flv output: 'flv test'] FLV file output complete"));

		if (c.file_limit) {
			/* The file was finished as far as the limit allowed. */
			const auto tags = parse_tags(read_file(temp.c_str()));
			ASSERT_FALSE(tags.empty());
			const auto entries = meta_entries(tags[0].data);
			ASSERT_EQ(entries.size(), 20u);
			EXPECT_GT(entry(entries, "duration"), 0.0);
			EXPECT_GE(entry(entries, "fileSize"), (double)c.file_limit);
		}
	}
}

TEST(FlvOutput, DestroyedWhileWritingFinishesTheFile)
{
	TempPath path(".flv");
	RecordSession session;
	start_session(session);
	ASSERT_TRUE(session.open_media(small_config()));
	zub_output_t *output = flv_output(session, path.c_str());
	const auto started = std::chrono::steady_clock::now();
	ASSERT_TRUE(zub_output_start(output));
	ASSERT_TRUE(session.push_frames(45));
	/* Packets stop before any reaches the file's end: nothing but the destruction is
	 * left to finish it. */
	zub_output_end_data_capture(output);
	const double ran =
	    std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
	ASSERT_TRUE(session.wait_inactive(5000));
	session.release_output();

	const std::vector<uint8_t> file = read_file(path.c_str());
	const auto tags = parse_tags(file);
	ASSERT_GT(tags.size(), 3u);
	const auto entries = meta_entries(tags[0].data);
	ASSERT_EQ(entries.size(), 20u);
	EXPECT_EQ(entry(entries, "fileSize"), (double)file.size());
	/* A second and a half of pictures, or as long as a loaded machine took to push them:
	 * the core keeps its own clock. */
	EXPECT_GT(entry(entries, "duration"), 0.5);
	EXPECT_LT(entry(entries, "duration"), std::max(2.5, ran + 0.5));
}

TEST(FlvOutput, EveryFileLeftBehindIsReadable)
{
	/* A run whose stream never started (the live show's failed connect) gets no
	 * packets: it must leave no file, rather than an empty one no reader can open. */
	struct Case {
		const char *what;
		int frames;
		bool destroy_only; /* destroyed while running, else ended first */
	};
	const Case cases[] = {
	    {"ended before any packet", 0, false},
	    {"destroyed before any packet", 0, true},
	    {"ended after packets", 45, false},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.what);
		TempPath path(".flv");
		RecordSession session;
		start_session(session);
		ASSERT_TRUE(session.open_media(small_config()));
		zub_output_t *output = flv_output(session, path.c_str());
		ASSERT_TRUE(zub_output_start(output));
		ASSERT_EQ(access(path.c_str(), F_OK), 0) << "the start opens the file";
		if (c.frames) {
			ASSERT_TRUE(session.push_frames(c.frames));
		}
		if (!c.destroy_only) {
			zub_output_end_data_capture(output);
			ASSERT_TRUE(session.wait_inactive(5000));
		}
		session.release_output();

		if (!c.frames) {
			EXPECT_NE(access(path.c_str(), F_OK), 0) << "an empty file was left behind";
			continue;
		}
		const std::string streams =
		    peer::probe_json(path.c_str(), "stream=codec_name", {});
		EXPECT_NE(streams.find("h264"), std::string::npos) << streams;
		EXPECT_NE(streams.find("aac"), std::string::npos) << streams;
	}
}

TEST(FlvOutput, StartFailsForAPathThatCannotBeOpened)
{
	LogCapture log;
	RecordSession session;
	start_session(session);
	ASSERT_TRUE(session.open_media(small_config()));
	zub_output_t *output = flv_output(session, "/nonexistent-folder/out.flv");
	EXPECT_FALSE(zub_output_start(output));
	EXPECT_FALSE(zub_output_active(output));
	EXPECT_TRUE(log.has(LOG_WARNING, "[flv output: 'flv test'] Unable to open FLV file "
					 "'/nonexistent-folder/out.flv'"));
}
