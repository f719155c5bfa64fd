/* Media remux of an FLV made by ffmpeg (test pattern and tone, H.264 and AAC) into MP4
 * and other containers, checked with ffprobe; refusals, failures and cancelling. */
#include <gtest/gtest.h>

#include "log-capture.h"
#include "media-io/media-remux.h"
#include "peer-process.h"
#include "util-platform/temp-dir.h"
#include "zub-data.h"

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <map>

namespace
{

// Durations are in seconds, and the type and codec are the names ffprobe prints.
struct StreamFacts {
	std::string type, codec;
	double duration = 0.0;
	long long packets = 0;
};

struct MediaFacts {
	std::string format;
	std::vector<StreamFacts> streams;
};

/* Streams, codecs, durations and packet counts as ffprobe reads them. */
bool probe_facts(const std::string &path, MediaFacts &facts)
{
	// The nb_read_packets field depends on -count_packets, which makes ffprobe read through the
	// whole file and count instead of trusting the header.
	const std::string json =
	    peer::probe_json(path,
			     "stream=codec_type,codec_name,duration,nb_read_packets:"
			     "format=format_name",
			     {"-count_packets"});
	zub_data_t *root = zub_data_create_from_json(json.c_str());
	if (!root)
		return false;
	zub_data_t *format = zub_data_get_obj(root, "format");
	// The text is copied into a std::string before the object it came from is released. The same
	// order is kept for each stream below.
	facts.format = zub_data_get_string(format, "format_name");
	zub_data_release(format);

	zub_data_array_t *streams = zub_data_get_array(root, "streams");
	for (size_t i = 0; i < zub_data_array_count(streams); i++) {
		zub_data_t *s = zub_data_array_item(streams, i);
		StreamFacts f;
		f.type = zub_data_get_string(s, "codec_type");
		f.codec = zub_data_get_string(s, "codec_name");
		// atof and atoll turn text that isn't a number into 0, so a field without a usable value
		// shows up as zero and not as a failure.
		f.duration = atof(zub_data_get_string(s, "duration"));
		f.packets = atoll(zub_data_get_string(s, "nb_read_packets"));
		facts.streams.push_back(f);
		zub_data_release(s);
	}
	zub_data_array_release(streams);
	zub_data_release(root);
	return true;
}

long long total_packets(const MediaFacts &facts)
{
	long long n = 0;
	for (const StreamFacts &s : facts.streams)
		n += s.packets;
	return n;
}

// Records each progress report and can cancel the copy at a chosen one. A pointer to it travels
// through the remux call as the opaque param.
struct Progress {
	std::vector<float> values;
	int stop_at = -1; /* index of the call that returns false */

	static bool callback(void *param, float percent)
	{
		Progress *self = static_cast<Progress *>(param);
		self->values.push_back(percent);
		// The value is stored before the test, so size - 1 is the index of the current call. With
		// stop_at = 1, call 0 returns true and call 1 returns false; the default of -1 matches no
		// index, so the copy runs on.
		return (int)self->values.size() - 1 != self->stop_at;
	}
};

// Makes a new input for each test, so a test that damages its file can't affect the next. It needs
// ffmpeg with libx264, and ffprobe, on the machine.
class MediaRemuxTest : public TempDir
{
      protected:
	void SetUp() override
	{
		// The base class goes first because path() is used straight afterwards to place the input
		// in the temporary directory.
		TempDir::SetUp();
		input = path("in.flv");
		// Both sources last 1.5 s: 45 video frames at 30 per second, with a keyframe at least
		// every 15 frames, and a mono tone.
		const peer::Result r =
		    peer::run({"ffmpeg",
			       "-hide_banner",
			       "-loglevel",
			       "error",
			       "-y",
			       "-f",
			       "lavfi",
			       "-i",
			       "testsrc=size=160x120:rate=30:duration=1.5",
			       "-f",
			       "lavfi",
			       "-i",
			       "sine=frequency=440:sample_rate=44100:duration=1.5",
			       "-c:v",
			       "libx264",
			       "-preset",
			       "ultrafast",
			       "-g",
			       "15",
			       "-c:a",
			       "aac",
			       "-b:a",
			       "64k",
			       input});
		// A fatal failure in SetUp keeps the test body from running, so the tests can rely on the
		// input and on its two streams.
		ASSERT_EQ(r.exit_status, 0) << "ffmpeg could not make the input";
		ASSERT_TRUE(probe_facts(input, in_facts));
		ASSERT_EQ(in_facts.streams.size(), 2u);
	}

	std::string input;
	MediaFacts in_facts;
};

} // namespace

TEST_F(MediaRemuxTest, FlvBecomesMp4WithEveryStreamAndItsDuration)
{
	const std::string output = path("out.mp4");
	media_remux_job_t *job = nullptr;
	ASSERT_TRUE(media_remux_job_create(&job, input.c_str(), output.c_str()));
	ASSERT_NE(job, nullptr);
	Progress progress;
	EXPECT_TRUE(media_remux_job_process(job, Progress::callback, &progress));
	// The job is destroyed before the output is probed, so ffprobe reads a file the remuxer has
	// finished with.
	media_remux_job_destroy(job);

	MediaFacts out;
	ASSERT_TRUE(probe_facts(output, out));
	// ffprobe gives a comma-separated list of names for this container family, hence a search and
	// not an equality check.
	EXPECT_NE(out.format.find("mp4"), std::string::npos) << out.format;
	ASSERT_EQ(out.streams.size(), in_facts.streams.size());
	for (size_t i = 0; i < out.streams.size(); i++) {
		SCOPED_TRACE(i);
		EXPECT_EQ(out.streams[i].type, in_facts.streams[i].type);
		EXPECT_EQ(out.streams[i].codec, in_facts.streams[i].codec);
		EXPECT_EQ(out.streams[i].packets, in_facts.streams[i].packets);
		// AAC comes in frames of 1024 samples, about 23 ms at 44100, so the audio need not end at
		// exactly 1.5 s.
		EXPECT_NEAR(out.streams[i].duration, 1.5, 0.1);
	}
	EXPECT_EQ(out.streams[0].codec, "h264");
	EXPECT_EQ(out.streams[1].codec, "aac");

	/* 0 first, one report per 12 packets rising through the file, 100 last. */
	const std::vector<float> &v = progress.values;
	// The division drops the remainder, and the 2 stands for the opening 0 and the closing 100.
	// With 110 packets that is 110 / 12 = 9 reports plus 2, or 11 values.
	ASSERT_EQ((long long)v.size(), total_packets(in_facts) / 12 + 2);
	EXPECT_EQ(v.front(), 0.0f);
	EXPECT_EQ(v.back(), 100.0f);
	for (size_t i = 1; i + 1 < v.size(); i++) {
		EXPECT_GT(v[i], v[i - 1]) << i;
		EXPECT_LT(v[i], 100.0f) << i;
	}
}

// Progress reporting is optional: a null callback must neither stop the copy nor change the
// result. Packets are compared as a sum over both streams, and durations are left out.
TEST_F(MediaRemuxTest, CopiesIntoOtherContainersWithoutACallback)
{
	for (const char *name : {"out.mkv", "out.ts", "out.flv"}) {
		SCOPED_TRACE(name);
		const std::string output = path(name);
		media_remux_job_t *job = nullptr;
		ASSERT_TRUE(media_remux_job_create(&job, input.c_str(), output.c_str()));
		EXPECT_TRUE(media_remux_job_process(job, nullptr, nullptr));
		media_remux_job_destroy(job);

		MediaFacts out;
		ASSERT_TRUE(probe_facts(output, out));
		ASSERT_EQ(out.streams.size(), 2u);
		EXPECT_EQ(total_packets(out), total_packets(in_facts));
	}
}

TEST_F(MediaRemuxTest, OutputThatIsTheInputFileUnderAnyNameIsRefused)
{
	namespace fs = std::filesystem;
	// Both links lead to the input's own data, while the copy has equal bytes in a separate file.
	// The refusal must therefore depend on file identity, not on the spelling of the path or on
	// the content.
	fs::create_hard_link(input, path("hard.flv"));
	fs::create_symlink(input, path("soft.flv"));
	fs::copy_file(input, path("copy.flv"));
	// The relative spelling is worked out from the process's working directory, because that is
	// where a relative path passed to the remuxer is resolved.
	char cwd[4096];
	ASSERT_NE(getcwd(cwd, sizeof(cwd)), nullptr);

	struct Case {
		std::string output;
		bool refused;
	};
	const Case cases[] = {
	    {input, true},
	    {dir + "/./in.flv", true},
	    {dir + "//in.flv", true},
	    {fs::relative(input, cwd).string(), true},
	    {path("hard.flv"), true},
	    {path("soft.flv"), true},
	    {path("copy.flv"), false},
	};
	const std::string original = read(input);
	for (const Case &c : cases) {
		SCOPED_TRACE(c.output);
		LogCapture log;
		// A non-null marker shows that create itself clears the pointer on refusal; starting from
		// nullptr would prove nothing.
		media_remux_job_t *job = reinterpret_cast<media_remux_job_t *>(0x1);
		const bool created = media_remux_job_create(&job, input.c_str(), c.output.c_str());
		EXPECT_EQ(created, !c.refused);
		if (c.refused) {
			EXPECT_EQ(job, nullptr);
			EXPECT_EQ(log.count(), 0u);
		}
		// Refused cases pass null here, and the accepted one releases a job that was created but
		// not processed.
		media_remux_job_destroy(job);
		// Opening the input for writing under any of its names would truncate it, so its bytes are
		// compared after each attempt.
		EXPECT_EQ(read(input), original);
	}
}

// The report comes before the 12th packet is written, so refusing it leaves 11 in the file. The
// closing 100 is still sent after the cancel, which makes three values, and process returns false
// all the same.
TEST_F(MediaRemuxTest, StoppedCopyKeepsElevenPacketsAndReportsCancelled)
{
	const std::string output = path("out.mp4");
	media_remux_job_t *job = nullptr;
	ASSERT_TRUE(media_remux_job_create(&job, input.c_str(), output.c_str()));
	Progress progress;
	progress.stop_at = 1; /* the first report made during the copy, at the 12th packet */
	LogCapture log;
	EXPECT_FALSE(media_remux_job_process(job, Progress::callback, &progress));
	media_remux_job_destroy(job);

	EXPECT_TRUE(log.has(LOG_INFO, "media_remux: cancelled"));
	ASSERT_EQ(progress.values.size(), 3u);
	EXPECT_EQ(progress.values[0], 0.0f);
	EXPECT_EQ(progress.values[2], 100.0f);

	/* The trailer was written: the file reads back with what was copied. */
	MediaFacts out;
	ASSERT_TRUE(probe_facts(output, out));
	EXPECT_EQ(total_packets(out), 11);
}

TEST_F(MediaRemuxTest, FailuresAreLoggedAndLeaveNoJob)
{
	write(path("garbage.flv"), "this is not a media file at all");
	struct Case {
		std::string in, out, line;
	};
	// The rows fail at successive points: opening the input, picking a container from the output's
	// extension, and opening the output file in a directory that doesn't exist.
	const Case cases[] = {
	    {path("garbage.flv"), path("a.mp4"),
	     "media_remux: Could not open input file '" + path("garbage.flv") + "'"},
	    {input, path("a.unknownext"), "media_remux: Could not create output context"},
	    {input, path("missing/a.mp4"),
	     "media_remux: Failed to open output file '" + path("missing/a.mp4") + "'"},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.line);
		LogCapture log;
		media_remux_job_t *job = reinterpret_cast<media_remux_job_t *>(0x1);
		EXPECT_FALSE(media_remux_job_create(&job, c.in.c_str(), c.out.c_str()));
		EXPECT_EQ(job, nullptr);
		EXPECT_TRUE(log.has(LOG_ERROR, c.line));
	}

	/* Missing input: refused quietly. */
	LogCapture log;
	media_remux_job_t *job = reinterpret_cast<media_remux_job_t *>(0x1);
	EXPECT_FALSE(media_remux_job_create(&job, path("none.flv").c_str(), path("b.mp4").c_str()));
	EXPECT_EQ(job, nullptr);
	EXPECT_EQ(log.count(), 0u);

	// These null calls follow the log check, so the test fixes their results but not whether they
	// log.
	EXPECT_FALSE(media_remux_job_create(nullptr, input.c_str(), path("c.mp4").c_str()));
	EXPECT_FALSE(media_remux_job_process(nullptr, nullptr, nullptr));
	media_remux_job_destroy(nullptr);
}

TEST_F(MediaRemuxTest, HeaderTheContainerRefusesEndsBeforeAnyProgress)
{
	/* A WAV file holds one audio stream; this input also has video. */
	const std::string output = path("out.wav");
	media_remux_job_t *job = nullptr;
	// Creation succeeds even for this pairing, since the container's limits come into play when
	// process writes the header.
	ASSERT_TRUE(media_remux_job_create(&job, input.c_str(), output.c_str()));
	Progress progress;
	LogCapture log;
	EXPECT_FALSE(media_remux_job_process(job, Progress::callback, &progress));
	media_remux_job_destroy(job);

	// Not even the opening 0 is reported, so a caller sees no progress at all for a copy that
	// couldn't start.
	EXPECT_TRUE(progress.values.empty());
	bool logged = false;
	// The end of the line carries varying error text, so only its beginning is compared; rfind
	// with position 0 matches at the start of the string or not at all.
	for (const LogCapture::Line &line : log.lines())
		logged = logged ||
			 (line.first == LOG_ERROR &&
			  line.second.rfind("media_remux: Error opening output file: ", 0) == 0);
	EXPECT_TRUE(logged);
}
