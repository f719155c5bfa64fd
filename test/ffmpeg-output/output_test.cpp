// "ffmpeg_output" through the core: the lossless recording and an RTMP push to nginx read
// back by ffprobe, a full disk, a failed connect, the packets still queued at a stop, and a
// stop that comes while the target still opens.
#include "ffmpeg-output-test.h"
#include "nginx-rtmp.h"
#include "util/platform.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <thread>

namespace
{

// Runs the registered output from start to stop and judges it by what ffprobe finds in the result,
// by the stop code and by the log. Most tests build settings, create the output, release their own
// reference to the settings and let the fixture push pictures in real time. The two pipe tests use
// a FIFO to hold the output at a chosen point, in a write or in the opening of the target, while a
// second thread stops it. The settings returned here belong to the caller, who may replace single
// values before creating the output.
zub_data_t *lossless_settings(const std::string &url)
{
	zub_data_t *settings = zub_data_create();
	zub_data_set_string(settings, "url", url.c_str());
	zub_data_set_string(settings, "format_name", "avi");
	zub_data_set_string(settings, "video_encoder", "utvideo");
	zub_data_set_string(settings, "audio_encoder", "pcm_s16le");
	return settings;
}

// Ignores the level of the line, so it also finds text in lines whose level the test does not
// know.
bool any_line_contains(const LogCapture &log, const std::string &text)
{
	for (const auto &l : log.lines())
		if (l.second.find(text) != std::string::npos)
			return true;
	return false;
}

// Has ffprobe count the packets by reading them, not by trusting a number in the header. Anything
// but a single line gives -1, so a failed probe shows as a wrong count instead of an access to a
// missing element.
int count_video_packets(const std::string &path)
{
	const auto lines = probe_lines({"-select_streams", "v", "-count_packets", "-show_entries",
					"stream=nb_read_packets", "-of", "csv=p=0", path});
	return lines.size() == 1 ? std::stoi(lines[0]) : -1;
}

} // namespace

TEST_F(FFmpegOutputTest, LosslessRecordingOfFiveSecondsHasEveryPictureAndTheSound)
{
	TempPath path(".avi");
	zub_data_t *settings = lossless_settings(path.str());
	create_output(settings, 1);
	zub_data_release(settings);
	// An ASSERT inside record_frames leaves only that function; this wrapper ends the test as
	// well, before a broken file is probed.
	ASSERT_NO_FATAL_FAILURE(record_frames(150));
	// A low floor of 150000 bytes: five seconds of the sound alone come to 960000.
	EXPECT_GT(zub_output_get_total_bytes(output_), 150u * 1000u);

	const auto streams =
	    probe_lines({"-show_entries", "stream=codec_name,width,height,sample_rate,channels",
			 "-of", "csv=p=0", path.str()});
	EXPECT_EQ(streams, (std::vector<std::string>{"utvideo,160,90", "pcm_s16le,48000,2"}));
	EXPECT_EQ(count_video_packets(path.str()), 150);

	/* The sound runs from the first picture to the stop: about five seconds of 16-bit
	 * stereo at 48 kHz. */
	const auto sizes = probe_lines(
	    {"-select_streams", "a", "-show_entries", "packet=size", "-of", "csv=p=0", path.str()});
	double bytes = 0;
	for (const std::string &size : sizes)
		bytes += std::stod(size);
	// One frame is 2 channels of 2 bytes, so a second holds 4 * 48000 = 192000 bytes and five
	// seconds 960000. The tolerance of 0.25 s allows 48000 bytes either way, as sound comes in
	// blocks that need not end with the last picture.
	EXPECT_NEAR(bytes / (4 * 48000), 5.0, 0.25);
}

TEST_F(FFmpegOutputTest, RtmpUrlsPushFlvWithH264AndAacWhateverTheFormatNameSays)
{
	NginxRtmp nginx;
	ASSERT_TRUE(nginx.start());
	const std::string key = "tavi-secret-key";
	zub_data_t *settings = zub_data_create();
	zub_data_set_string(settings, "url", (nginx.url() + "/" + key).c_str());
	// Contradicts the RTMP target on purpose and no encoder is named, so the FLV codecs checked
	// below must follow from the URL.
	zub_data_set_string(settings, "format_name", "avi");
	zub_data_set_int(settings, "video_bitrate", 800);
	zub_data_set_int(settings, "audio_bitrate", 128);
	zub_data_set_int(settings, "gop_size", 30);
	create_output(settings, 1);
	zub_data_release(settings);

	ASSERT_NO_FATAL_FAILURE(record_frames(150));
	// The recording is written by the server, so it is probed only once the push session has ended
	// there.
	ASSERT_TRUE(nginx.wait_sessions_ended(1));

	const std::string recording = nginx.recording(key);
	const auto streams = probe_lines(
	    {"-show_entries", "stream=codec_name,codec_type", "-of", "csv=p=0", recording});
	EXPECT_EQ(streams, (std::vector<std::string>{"h264,video", "aac,audio"}));
	EXPECT_EQ(count_video_packets(recording), 150);

	/* FFmpeg's own lines (the format dump, the connection) name the target too. */
	EXPECT_TRUE(any_line_contains(log, "/live/***"));
	// Means something only together with the check above: the target was logged, and with its key
	// masked.
	EXPECT_FALSE(any_line_contains(log, key));
}

// On Linux /dev/full opens normally and fails every write with "no space left". The start
// therefore succeeds and the error comes up later, in the write path.
TEST_F(FFmpegOutputTest, AFullDiskStopsTheOutputWithNoSpace)
{
	zub_data_t *settings = lossless_settings("/dev/full");
	create_output(settings, 1);
	zub_data_release(settings);
	ASSERT_TRUE(start_and_wait());
	// Pushes one picture at a time, as buffering decides how many it takes before a write reaches
	// the device. The loop ends at the first stop or after 90 pictures, about three seconds.
	for (int i = 0; i < 90 && stops_ == 0; i++)
		ASSERT_TRUE(push_frames(1));
	ASSERT_TRUE(wait_stopped());
	EXPECT_EQ(stop_code_, ZUB_OUTPUT_NO_SPACE);
	EXPECT_TRUE(
	    log.has(LOG_WARNING, "process_packet: Error writing packet: No space left on device"));
	EXPECT_TRUE(wait_inactive());
}

TEST_F(FFmpegOutputTest, AFailedSetUpStopsWithConnectFailedAndSaysWhy)
{
	zub_data_t *settings = lossless_settings("/tmp/tavi-never-written.xyz");
	zub_data_set_string(settings, "format_name", "no_such_format");
	create_output(settings, 1);
	zub_data_release(settings);
	// The start itself succeeds, because the set-up runs after it on another thread. Its failure
	// arrives through the stop signal, with the reason in the last error.
	ASSERT_TRUE(zub_output_start(output_));
	ASSERT_TRUE(wait_stopped());
	EXPECT_EQ(stop_code_, ZUB_OUTPUT_CONNECT_FAILED);
	const std::string error = zub_output_get_last_error(output_);
	EXPECT_EQ(error, "Couldn't find matching output format with parameters: "
			 "name=no_such_format, url=/tmp/tavi-never-written.xyz, mime=(NULL)");
}

TEST_F(FFmpegOutputTest, AStopWritesThePacketsStillQueuedBeforeTheTrailer)
{
	/* The target is a pipe nobody reads yet: the write thread blocks in a write while
	 * the pictures pile up in its queue. */
	TempPath file(".nut");
	// mkfifo fails on an existing name, and TempPath has already created its file, so the pipe
	// takes a name derived from it. TempPath does not know that name, which is why the pipe is
	// unlinked by hand.
	const std::string fifo = file.str() + ".fifo";
	ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
	// A non-blocking open for reading returns at once without a writer. It also gives the pipe a
	// reader, so the output's own open does not block and only its writes do.
	const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
	ASSERT_GE(reader, 0);

	zub_data_t *settings = lossless_settings(fifo);
	zub_data_set_string(settings, "format_name", "nut");
	create_output(settings, 1);
	zub_data_release(settings);
	ASSERT_TRUE(start_and_wait());
	// Two seconds of media. At 192000 bytes a second the sound alone fills a pipe of 64 KiB, the
	// usual Linux size, in about a third of a second.
	ASSERT_TRUE(push_frames(60));
	auto *inst = static_cast<struct ffmpeg_output_instance *>(zub_obj_get_data(output_));
	// The write thread takes packets from the same queue, so its length is read under the lock.
	pthread_mutex_lock(&inst->write_mutex);
	const size_t queued = inst->packets.num;
	pthread_mutex_unlock(&inst->write_mutex);
	EXPECT_GT(queued, 10u);

	/* The stop is under way (the write thread told to end) before the pipe drains. */
	std::thread stopper([&] { zub_output_stop(output_); });
	// The stop runs on its own thread because it may have to wait for the write thread, which
	// cannot finish until this one drains the pipe. The limit keeps a stop that never takes effect
	// from hanging the test here.
	const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
	while (inst->write_thread_active && std::chrono::steady_clock::now() < end)
		std::this_thread::sleep_for(std::chrono::milliseconds(1));

	// Clears O_NONBLOCK. Otherwise a read from a briefly empty pipe would return -1 and end the
	// copy early; now the loop ends when the writer closes its end and read returns 0.
	fcntl(reader, F_SETFL, 0);
	std::ofstream copy(file.str(), std::ios::binary);
	char buffer[65536];
	for (ssize_t n; (n = read(reader, buffer, sizeof(buffer))) > 0;)
		copy.write(buffer, n);
	// Flushes the copy to the file before ffprobe opens it.
	copy.close();
	close(reader);
	stopper.join();
	unlink(fifo.c_str());

	EXPECT_EQ(count_video_packets(file.str()), 60);
}

struct Av1Recording {
	// Becomes the last part of the test's name, so it must be unique and hold only letters, digits
	// and underscores.
	const char *name;
	const char *encoder;
	const char *video_settings;
	const char *format_name;
	const char *suffix;
};

class Av1RecordingTest : public FFmpegOutputTest, public ::testing::WithParamInterface<Av1Recording>
{
};

// Covers both encoders with the same run and the same expectations. Pictures come on the real
// clock, so the settings choose fast modes, and a count of 150 shows that none was lost between
// encoder and file.
TEST_P(Av1RecordingTest, FiveSecondsOfAv1ThatFfprobeReads)
{
	const Av1Recording &p = GetParam();
	TempPath path(p.suffix);
	zub_data_t *settings = zub_data_create();
	zub_data_set_string(settings, "url", path.c_str());
	zub_data_set_string(settings, "format_name", p.format_name);
	zub_data_set_string(settings, "video_encoder", p.encoder);
	zub_data_set_string(settings, "video_settings", p.video_settings);
	zub_data_set_int(settings, "video_bitrate", 300);
	zub_data_set_string(settings, "audio_encoder", "aac");
	zub_data_set_int(settings, "audio_bitrate", 128);
	create_output(settings, 1);
	zub_data_release(settings);

	ASSERT_NO_FATAL_FAILURE(record_frames(150));

	const auto streams = probe_lines(
	    {"-show_entries", "stream=codec_name,codec_type", "-of", "csv=p=0", path.str()});
	EXPECT_EQ(streams, (std::vector<std::string>{"av1,video", "aac,audio"}));
	EXPECT_EQ(count_video_packets(path.str()), 150);
}

INSTANTIATE_TEST_SUITE_P(
    Encoders, Av1RecordingTest,
    ::testing::Values(Av1Recording{"svt_mkv", "libsvtav1", "preset=12", "matroska", ".mkv"},
		      Av1Recording{"aom_mp4", "libaom-av1", "cpu-used=8 usage=realtime", "mp4",
				   ".mp4"}),
    [](const ::testing::TestParamInfo<Av1Recording> &info) {
	    // Without this function gtest would number the cases; with it they end in /svt_mkv and
	    // /aom_mp4.
	    return std::string(info.param.name);
    });

TEST_F(FFmpegOutputTest, AForcedStopWhileTheTargetStillOpensEndsTheRunAndIsAnswered)
{
	/* Opening a pipe for writing blocks until it has a reader: the start thread is held
	 * in its connect when the stop comes. */
	TempPath file(".nut");
	const std::string fifo = file.str() + ".fifo";
	ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
	zub_data_t *settings = lossless_settings(fifo);
	zub_data_set_string(settings, "format_name", "nut");
	create_output(settings, 1);
	zub_data_release(settings);
	ASSERT_TRUE(zub_output_start(output_));

	// Set on the stopper thread and polled on this one, hence atomic. The forced stop may block
	// until the opening ends, so it cannot be called from the thread that later provides the
	// reader.
	std::atomic<bool> stopped{false};
	std::thread stopper([&] {
		zub_output_force_stop(output_);
		stopped = true;
	});
	// Nothing reports that the stop has been requested, so this pause gives it time to arrive
	// while the open is still blocked.
	std::this_thread::sleep_for(std::chrono::milliseconds(200));
	// The pipe now has a reader, which releases the output's blocked open.
	const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
	ASSERT_GE(reader, 0);
	char buffer[65536];
	const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
	// Keeps draining until the forced stop has returned, so that header writes cannot fill the
	// pipe and block in turn. An empty pipe or a missing writer gives 0 or less, which means a
	// short sleep and not the end.
	while (!stopped && std::chrono::steady_clock::now() < end)
		if (read(reader, buffer, sizeof(buffer)) <= 0)
			std::this_thread::sleep_for(std::chrono::milliseconds(1));
	stopper.join();
	close(reader);
	unlink(fifo.c_str());

	EXPECT_TRUE(wait_stopped());
	// A stop that was asked for counts as success even though it came during the connect; it must
	// not be reported as a failed connection.
	EXPECT_EQ(stop_code_, ZUB_OUTPUT_SUCCESS);
	EXPECT_TRUE(wait_inactive());
}
