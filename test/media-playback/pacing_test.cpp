/* Playback over time: speed, jumps in the stream, pause and resume, seeking, looping
 * with reordered frames, stopping, and pictures that change size and format midway. */
#include "fixture.h"

#include "util/platform.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{

/* Frame numbers are read back from the luma, which repeats every 12 frames. */
int wrapped(int frame)
{
	return frame % 12;
}

void expect_rising(const std::vector<SeenFrame> &frames)
{
	for (size_t i = 1; i < frames.size(); i++)
		EXPECT_GT(frames[i].timestamp, frames[i - 1].timestamp) << "frame " << i;
}

/* Half a second at 10 fps, with 8 kHz audio, lossless. */
std::string av_clip()
{
	return fixture::make("clip-av.nut",
			     {"-f", "lavfi", "-i", fixture::counter_video("64x48", 0.5), "-f",
			      "lavfi", "-i", "sine=frequency=440:sample_rate=8000:duration=0.5",
			      "-pix_fmt", "yuv420p", "-c:v", "rawvideo", "-c:a", "pcm_s16le"});
}

/* Frames of a counter clip at 10 fps, lossless; seconds long. */
std::string counter_clip(double seconds)
{
	return fixture::make("counter-" + std::to_string((int)(seconds * 10)) + ".mp4",
			     {"-f", "lavfi", "-i", fixture::counter_video("64x48", seconds),
			      "-pix_fmt", "yuv420p", "-c:v", "libx264", "-g", "1"});
}

struct SpeedCase {
	const char *name;
	bool local;
	int speed;
	int64_t frame_spacing_ns;
	uint32_t audio_rate;
};

void PrintTo(const SpeedCase &c, std::ostream *os)
{
	*os << c.name;
}

class Speed : public ::testing::TestWithParam<SpeedCase>
{
};

/* Local inputs play at the asked speed: frame times stretch and the audio rate scales by
 * the same factor.  Network inputs and speeds outside 1..200 play at 100. */
TEST_P(Speed, ScalesFrameTimesAndAudioRate)
{
	const SpeedCase &c = GetParam();
	std::string file = av_clip();
	ASSERT_FALSE(file.empty());

	Player p;
	p.options.is_local_file = c.local;
	p.options.speed = c.speed;
	/* Without a buffer a network input drops what probing read: it plays live. */
	p.options.buffering = 2 * 1024 * 1024;
	ASSERT_TRUE(p.open(file));
	mp_media_play(&p.media, false, false);
	ASSERT_TRUE(p.wait([&] { return p.stops > 0; }));

	std::vector<SeenFrame> video = p.videos();
	ASSERT_EQ(video.size(), 5u);
	for (size_t i = 1; i < video.size(); i++)
		EXPECT_NEAR((double)(video[i].timestamp - video[i - 1].timestamp),
			    (double)c.frame_spacing_ns, 1000.0)
		    << "frame " << i;
	std::vector<SeenAudio> audio = p.audios();
	ASSERT_FALSE(audio.empty());
	for (const SeenAudio &a : audio)
		EXPECT_EQ(a.samples_per_sec, c.audio_rate);
}

const SpeedCase speed_cases[] = {
    {"local_50", true, 50, 200000000, 4000},    {"local_200", true, 200, 50000000, 16000},
    {"local_100", true, 100, 100000000, 8000},  {"local_out_of_range", true, 0, 100000000, 8000},
    {"network_50", false, 50, 100000000, 8000},
};

INSTANTIATE_TEST_SUITE_P(Cases, Speed, ::testing::ValuesIn(speed_cases),
			 [](const auto &info) { return std::string(info.param.name); });

/* A jump of more than 3 s in the stream's timestamps is shown at once and does not hold
 * back the frames after it; their timestamps keep rising. */
TEST(Pacing, TimestampJumpDoesNotStall)
{
	std::string file =
	    fixture::make("jump.nut", {"-f", "lavfi", "-i", fixture::counter_video("64x48", 1.0),
				       "-vf", "setpts=PTS+gte(N\\,5)*5/TB", "-vsync", "passthrough",
				       "-pix_fmt", "yuv420p", "-c:v", "rawvideo"});
	ASSERT_FALSE(file.empty());

	Player p;
	ASSERT_TRUE(p.open(file));
	mp_media_play(&p.media, false, false);
	/* One second of frames; paced across the 5 s gap this would take more than 6. */
	ASSERT_TRUE(p.wait([&] { return p.stops > 0; }, 4));

	std::vector<SeenFrame> video = p.videos();
	ASSERT_EQ(video.size(), 10u);
	EXPECT_EQ(frame_numbers(video), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
	expect_rising(video);
	EXPECT_GT(video[5].timestamp - video[4].timestamp, 5000000000ULL);
}

/* After a pause, playback resumes at its normal pace: the frames that fell due during
 * the pause do not arrive in a burst. */
TEST(Pacing, ResumeAfterPauseHasNoBurst)
{
	std::string file = counter_clip(2.0);
	ASSERT_FALSE(file.empty());

	Player p;
	ASSERT_TRUE(p.open(file));
	mp_media_play(&p.media, false, false);
	ASSERT_TRUE(p.wait([&] { return p.video.size() >= 3; }));
	mp_media_play_pause(&p.media, true);
	std::this_thread::sleep_for(std::chrono::milliseconds(800));
	size_t before = p.videos().size();
	uint64_t resumed = os_gettime_ns();
	mp_media_play_pause(&p.media, false);
	ASSERT_TRUE(p.wait([&] { return p.video.size() >= before + 5; }));

	std::vector<SeenFrame> video = p.videos();
	expect_rising(video);
	std::vector<const SeenFrame *> after;
	for (const SeenFrame &f : video)
		if (f.received_ns > resumed)
			after.push_back(&f);
	ASSERT_GE(after.size(), 5u);
	/* Five frames at 10 fps span 400 ms when paced; a burst delivers them at once. */
	EXPECT_GE(after[4]->received_ns - after[0]->received_ns, 200000000ULL);
}

/* Playing again after a stop or after the end is paced from its first frame: the pass
 * that wakes the idle engine must not deliver the input in one burst. */
TEST(Pacing, PlayAgainAfterStopOrEndHasNoBurst)
{
	std::string file = counter_clip(1.0);
	ASSERT_FALSE(file.empty());
	for (bool stop : {true, false}) {
		SCOPED_TRACE(stop ? "after a stop" : "after the end");
		Player p;
		ASSERT_TRUE(p.open(file));
		mp_media_play(&p.media, false, false);
		if (stop) {
			ASSERT_TRUE(p.wait([&] { return p.video.size() >= 2; }));
			mp_media_stop(&p.media);
		}
		ASSERT_TRUE(p.wait([&] { return p.stops == 1; }));

		uint64_t again = os_gettime_ns();
		mp_media_play(&p.media, false, false);
		ASSERT_TRUE(p.wait([&] { return p.stops == 2; }));
		std::vector<const SeenFrame *> after;
		std::vector<SeenFrame> video = p.videos();
		for (const SeenFrame &f : video)
			if (f.received_ns > again)
				after.push_back(&f);
		ASSERT_EQ(after.size(), 10u);
		/* Ten frames at 10 fps span 900 ms when paced. */
		EXPECT_GE(after.back()->received_ns - after.front()->received_ns, 500000000ULL);
		expect_rising(video);
	}
}

/* A seek while paused shows the picture at the target through the seek callback; playback
 * resumes after it with rising timestamps. */
TEST(Seeking, WhilePausedShowsTargetThroughSeekCallback)
{
	std::string file = counter_clip(2.0);
	ASSERT_FALSE(file.empty());

	Player p;
	ASSERT_TRUE(p.open(file));
	mp_media_play(&p.media, false, false);
	ASSERT_TRUE(p.wait([&] { return p.video.size() >= 2; }));
	mp_media_play_pause(&p.media, true);
	mp_media_seek(&p.media, 1500);
	ASSERT_TRUE(p.wait([&] { return !p.seek.empty(); }));
	EXPECT_EQ(frame_numbers(p.seek), std::vector<int>{wrapped(15)});

	size_t before = p.videos().size();
	mp_media_play_pause(&p.media, false);
	ASSERT_TRUE(p.wait([&] { return p.video.size() >= before + 2; }));
	std::vector<SeenFrame> video = p.videos();
	/* The picture the seek showed is played first. */
	EXPECT_EQ(frame_numbers(video)[before], wrapped(15));
	expect_rising(video);
}

/* A seek back while playing continues from the target, and the timestamps handed on keep
 * rising across it. */
TEST(Seeking, BackWhilePlayingKeepsTimestampsRising)
{
	std::string file = counter_clip(2.0);
	ASSERT_FALSE(file.empty());

	Player p;
	ASSERT_TRUE(p.open(file));
	mp_media_play(&p.media, false, false);
	ASSERT_TRUE(p.wait([&] { return p.video.size() >= 8; }));
	mp_media_seek(&p.media, 200);
	ASSERT_TRUE(p.wait([&] {
		std::vector<int> n = frame_numbers(p.video);
		for (size_t i = 8; i + 2 < n.size(); i++)
			if (n[i] == 2)
				return true;
		return false;
	}));
	std::vector<SeenFrame> video = p.videos();
	std::vector<int> numbers = frame_numbers(video);
	size_t at = 8;
	while (numbers[at] != 2)
		at++;
	EXPECT_EQ(numbers[at + 1], 3);
	EXPECT_EQ(numbers[at + 2], 4);
	expect_rising(video);
}

/* An H.264 file with B-frames looped three times delivers every frame on every pass,
 * including those the decoder holds back for reordering at the end of the file, and the
 * timestamps rise across the loop points. */
TEST(Looping, ReorderedFramesDeliveredOnEveryPass)
{
	std::string file =
	    fixture::make("bframes.mp4", {"-f", "lavfi", "-i", fixture::counter_video("64x48", 1.0),
					  "-pix_fmt", "yuv420p", "-c:v", "libx264", "-bf", "3",
					  "-g", "10", "-x264-params", "b-adapt=0:scenecut=0"});
	ASSERT_FALSE(file.empty());
	std::string types = fixture::capture(
	    {"ffprobe", "-v", "error", "-show_entries", "frame=pict_type", "-of", "csv=p=0", file});
	ASSERT_NE(types.find('B'), std::string::npos) << "fixture has no B-frames";

	Player p;
	ASSERT_TRUE(p.open(file));
	mp_media_play(&p.media, true, false);
	ASSERT_TRUE(p.wait([&] { return p.video.size() >= 30; }));
	p.close();

	std::vector<SeenFrame> video = p.videos();
	std::vector<int> numbers = frame_numbers(video);
	std::vector<int> pass = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
	for (int i = 0; i < 3; i++)
		EXPECT_EQ(std::vector<int>(numbers.begin() + i * 10, numbers.begin() + i * 10 + 10),
			  pass)
		    << "pass " << i;
	expect_rising(video);
}

/* Playing to the end calls the stop callback once; playing again starts over from the
 * first frame with later timestamps, and a stop while playing calls it again. */
TEST(Lifecycle, EndPlayAgainAndStop)
{
	std::string file = counter_clip(0.5);
	ASSERT_FALSE(file.empty());

	Player p;
	ASSERT_TRUE(p.open(file));
	mp_media_play(&p.media, false, false);
	ASSERT_TRUE(p.wait([&] { return p.stops == 1; }));
	EXPECT_EQ(frame_numbers(p.videos()), (std::vector<int>{0, 1, 2, 3, 4}));

	mp_media_play(&p.media, false, false);
	ASSERT_TRUE(p.wait([&] { return p.video.size() >= 7; }));
	mp_media_stop(&p.media);
	ASSERT_TRUE(p.wait([&] { return p.stops == 2; }));
	std::vector<SeenFrame> video = p.videos();
	EXPECT_EQ(frame_numbers(video)[5], 0);
	expect_rising(video);
}

/* A stream whose pictures change size and pixel format midway is converted with a
 * scaler made for each new picture: the later pictures come out whole, in their own
 * size and target format. */
TEST(Conversion, ScalerFollowsSizeAndFormatChanges)
{
	std::string small = fixture::make(
	    "gray-422.mjpeg", {"-f", "lavfi", "-i", "color=c=0x606060:s=64x48:r=10:d=0.3",
			       "-pix_fmt", "yuvj422p", "-c:v", "mjpeg", "-f", "mjpeg"});
	std::string large = fixture::make(
	    "gray-444.mjpeg", {"-f", "lavfi", "-i", "color=c=0xa0a0a0:s=96x64:r=10:d=0.3",
			       "-pix_fmt", "yuvj444p", "-c:v", "mjpeg", "-f", "mjpeg"});
	ASSERT_FALSE(small.empty());
	ASSERT_FALSE(large.empty());
	std::string file = fixture::write_file("size-change.mjpeg", fixture::read_file(small) +
									fixture::read_file(large));
	ASSERT_FALSE(file.empty());

	Player p;
	p.options.format = "mjpeg";
	ASSERT_TRUE(p.open(file));
	mp_media_play(&p.media, false, false);
	ASSERT_TRUE(p.wait([&] { return p.stops > 0; }));

	std::vector<SeenFrame> video = p.videos();
	ASSERT_EQ(video.size(), 6u);
	for (size_t i = 0; i < video.size(); i++) {
		const SeenFrame &f = video[i];
		bool first = i < 3;
		EXPECT_EQ(f.format, first ? VIDEO_FORMAT_UYVY : VIDEO_FORMAT_BGRA) << i;
		EXPECT_EQ(f.width, first ? 64u : 96u) << i;
		EXPECT_EQ(f.height, first ? 48u : 64u) << i;
		EXPECT_GE(f.linesize[0], f.width * (first ? 2 : 4)) << i;
		EXPECT_NEAR(f.luma, first ? 0x60 : 0xa0, 3) << i;
		EXPECT_EQ(f.corner, f.luma) << i;
	}
}

} // namespace

namespace
{

/* An MPEG-4 stream that starts in the middle of a group of pictures: the stream headers,
 * then the P-frames 1 to 4 without their keyframe, then the next group from keyframe 5. */
std::string stream_without_first_keyframe()
{
	std::string whole = fixture::make(
	    "gop5.m4v", {"-f", "lavfi", "-i", fixture::counter_video("64x48", 1.0), "-pix_fmt",
			 "yuv420p", "-c:v", "mpeg4", "-g", "5", "-bf", "0", "-q:v", "2",
			 "-sc_threshold", "1000000000", "-f", "m4v"});
	if (whole.empty())
		return "";
	std::string data = fixture::read_file(whole);
	const std::string vop("\x00\x00\x01\xb6", 4);
	size_t first = data.find(vop);
	size_t second = first == std::string::npos ? first : data.find(vop, first + 4);
	if (second == std::string::npos)
		return "";
	return fixture::write_file("mid-gop.m4v", data.substr(0, first) + data.substr(second));
}

/* A network input shows nothing before its first keyframe, although the decoder makes
 * pictures of the frames before it. */
TEST(KeyframeGate, NetworkInputWaitsForFirstKeyframe)
{
	std::string file = stream_without_first_keyframe();
	ASSERT_FALSE(file.empty());

	Player p;
	p.options.is_local_file = false;
	p.options.buffering = 2 * 1024 * 1024;
	ASSERT_TRUE(p.open(file));
	mp_media_play(&p.media, false, false);
	ASSERT_TRUE(p.wait([&] { return p.stops > 0; }));
	EXPECT_EQ(frame_numbers(p.videos()), (std::vector<int>{5, 6, 7, 8, 9}));
}

/* Every frame of a file reaches the owner on every pass of a loop, the first and the
 * last ones included, whatever the codec and container. */
struct EveryFrameCase {
	const char *name;
	std::vector<std::string> output; /* codec and container arguments */
	const char *extension;
};

void PrintTo(const EveryFrameCase &c, std::ostream *os)
{
	*os << c.name;
}

class EveryFrame : public ::testing::TestWithParam<EveryFrameCase>
{
};

TEST_P(EveryFrame, DeliveredOnce)
{
	const EveryFrameCase &c = GetParam();
	std::vector<std::string> args = {
	    "-f", "lavfi", "-i", fixture::counter_video("64x48", 1.0), "-pix_fmt", "yuv420p"};
	args.insert(args.end(), c.output.begin(), c.output.end());
	std::string file = fixture::make(std::string("every-") + c.name + c.extension, args);
	ASSERT_FALSE(file.empty());

	Player p;
	ASSERT_TRUE(p.open(file));
	mp_media_play(&p.media, true, false);
	ASSERT_TRUE(p.wait([&] { return p.video.size() >= 20; }));
	p.close();
	std::vector<int> numbers = frame_numbers(p.videos());
	EXPECT_EQ(std::vector<int>(numbers.begin(), numbers.begin() + 20),
		  (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
}

const EveryFrameCase every_frame_cases[] = {
    {"mpeg4_raw", {"-c:v", "mpeg4", "-q:v", "2", "-g", "5", "-f", "m4v"}, ".m4v"},
    {"mpeg4_bframes_avi", {"-c:v", "mpeg4", "-q:v", "2", "-bf", "2"}, ".avi"},
    {"mpeg2_ts", {"-c:v", "mpeg2video", "-q:v", "2", "-bf", "2"}, ".ts"},
    {"h264_bframes_mkv", {"-c:v", "libx264", "-bf", "3", "-x264-params", "b-adapt=0"}, ".mkv"},
    {"vp8_webm", {"-c:v", "libvpx", "-crf", "4", "-b:v", "1M"}, ".webm"},
};

INSTANTIATE_TEST_SUITE_P(Files, EveryFrame, ::testing::ValuesIn(every_frame_cases),
			 [](const auto &info) { return std::string(info.param.name); });

} // namespace
