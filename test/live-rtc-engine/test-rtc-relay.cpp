/* The RTC stand-in on its own: a pushed 1280x720 picture relayed to nginx-rtmp (H.264 and
 * AAC at the canvas size, the transcoding's GOP, the extra info in an SEI unit, the
 * picture's region matching the pushed picture), a publish to an application nginx does
 * not have, and metadata between the two engines of one channel. */
#include "nginx-rtmp.h"
#include "peer-process.h"
#include "rtc-test-control.h"
#include "time-scale.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <mutex>
#include <sstream>
#include <thread>

using namespace agora;

namespace
{

// The pushed picture and the relay's canvas share this size, so a decoded frame can be compared
// pixel by pixel without scaling.
constexpr int kWidth = 1280, kHeight = 720;
const std::string kExtraInfo = "{\"layout\":\"tavi-relay-test\",\"regions\":2}";

/* Records the published results and received metadata of one engine. */
class Handler : public rtc::IRtcEngineEventHandler, public rtc::IMetadataObserver
{
      public:
	// Copies the url into a string under the lock, then wakes wait_published. Results are appended
	// in the order they arrive and never removed.
	void onStreamPublished(const char *url, int error) override
	{
		std::lock_guard<std::mutex> lock(mutex);
		published.emplace_back(url, error);
		changed.notify_all();
	}
	// Waits at most 15 seconds for n results in total, not n new ones: a test's second publish
	// waits for 2. False means the time ran out.
	bool wait_published(size_t n)
	{
		std::unique_lock<std::mutex> lock(mutex);
		return changed.wait_for(lock, std::chrono::seconds(15),
					[&] { return published.size() >= n; });
	}
	// An empty outgoing answers false, so an engine whose handler has no text sends nothing.
	// outgoing is read without the lock and therefore has to be set before the observer is
	// registered.
	bool onReadyToSendMetadata(rtc::Metadata &metadata) override
	{
		if (outgoing.empty())
			return false;
		memcpy(metadata.buffer, outgoing.data(), outgoing.size());
		metadata.size = (unsigned int)outgoing.size();
		return true;
	}
	void onMetadataReceived(const rtc::Metadata &metadata) override
	{
		std::lock_guard<std::mutex> lock(mutex);
		// The text is built from buffer and size, so it needs no terminating zero.
		received.emplace_back((const char *)metadata.buffer, metadata.size);
		changed.notify_all();
	}
	// Guards published and received, which the callbacks fill while the test waits on changed.
	std::mutex mutex;
	std::condition_variable changed;
	std::vector<std::pair<std::string, int>> published;
	std::vector<std::string> received;
	std::string outgoing;
};

/* Smooth gradients with a few bars: easy to encode, easy to see misplaced. */
std::vector<uint8_t> Picture()
{
	std::vector<uint8_t> p((size_t)kWidth * kHeight * 3 / 2);
	// Luma rises with x by up to 159 and with y by up to 19, and every second 160-pixel bar is 40
	// brighter. The largest value is 32 + 159 + 40 + 19 = 250, so nothing wraps in a byte.
	for (int y = 0; y < kHeight; y++)
		for (int x = 0; x < kWidth; x++)
			p[(size_t)y * kWidth + x] =
			    (uint8_t)(32 + (x * 160 / kWidth) + ((x / 160) % 2 ? 40 : 0) + y * 20 / kHeight);
	uint8_t *u = p.data() + (size_t)kWidth * kHeight, *v = u + (size_t)kWidth * kHeight / 4;
	// Chroma has 640x360 samples per plane: U climbs from 90 to 149 down the picture and V falls
	// from 160 to 101 across it, so swapped planes or axes change the colours.
	for (int y = 0; y < kHeight / 2; y++)
		for (int x = 0; x < kWidth / 2; x++) {
			u[(size_t)y * kWidth / 2 + x] = (uint8_t)(90 + y * 60 / (kHeight / 2));
			v[(size_t)y * kWidth / 2 + x] = (uint8_t)(160 - x * 60 / (kWidth / 2));
		}
	return p;
}

// Returns an engine already joined to the channel, or null if none could be created. The engine
// keeps calling handler, which has to outlive it; the tests release the engine before their
// handler leaves scope.
rtc::IRtcEngine *Engine(Handler &handler, const char *channel, rtc::uid_t uid)
{
	rtc::IRtcEngine *engine = createAgoraRtcEngine();
	if (!engine)
		return nullptr;
	rtc::RtcEngineContext context;
	context.eventHandler = &handler;
	context.appId = "0123456789abcdef0123456789abcdef";
	EXPECT_EQ(engine->initialize(context), 0);
	EXPECT_EQ(engine->joinChannel(nullptr, channel, nullptr, uid), 0);
	return engine;
}

// Binary mode keeps the recording's bytes as they are. A file that cannot be opened gives an empty
// string, so the counts made on it are 0.
std::string ReadFile(const std::string &path)
{
	std::ifstream in(path, std::ios::binary);
	return std::string(std::istreambuf_iterator<char>(in), {});
}

int Count(const std::string &text, const std::string &part)
{
	int n = 0;
	// The search resumes one byte after each hit, so overlapping matches count too.
	for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
		n++;
	return n;
}

} // namespace

TEST(RtcRelay, PushedPictureIsRelayedToNginxWithItsLayoutAndExtraInfo)
{
	NginxRtmp nginx;
	ASSERT_TRUE(nginx.start()) << nginx.error_log();
	Handler handler;
	rtc::IRtcEngine *engine = Engine(handler, "relay-room", 42);
	ASSERT_NE(engine, nullptr);
	rtc_test::add_remote_user("relay-room", 7);
	void *inter = nullptr;
	ASSERT_EQ(engine->queryInterface(rtc::RTC_IID_MEDIA_ENGINE, &inter), 0);
	auto *media = static_cast<media::IMediaEngine *>(inter);
	ASSERT_EQ(media->setExternalVideoSource(true, false), 0);

	// The local user fills the canvas and the remote user lies above it in the bottom right
	// corner: 960 + 320 = 1280 and 540 + 180 = 720. The pixel checks at the end rely on these
	// numbers.
	rtc::TranscodingUser users[2];
	users[0].uid = 42;
	users[0].width = kWidth;
	users[0].height = kHeight;
	users[0].zOrder = 1;
	users[1].uid = 7;
	users[1].x = 960;
	users[1].y = 540;
	users[1].width = 320;
	users[1].height = 180;
	users[1].zOrder = 2;
	rtc::LiveTranscoding t;
	t.width = kWidth;
	t.height = kHeight;
	t.videoBitrate = 2500;
	t.videoFramerate = 15;
	t.videoGop = 20;
	t.backgroundColor = 0x204060;
	t.userCount = 2;
	t.transcodingUsers = users;
	t.transcodingExtraInfo = kExtraInfo.c_str();
	t.audioSampleRate = 48000;
	t.audioBitrate = 64;
	t.audioChannels = 2;
	ASSERT_EQ(engine->setLiveTranscoding(t), 0);

	const std::vector<uint8_t> picture = Picture();
	std::atomic<bool> stop{false};
	// Pushes the same picture about every 40 ms, faster than the 15 frames a second of the
	// transcoding. It uses media, picture and stop by reference, so it has to be joined before any
	// of them goes.
	std::thread feeder([&] {
		while (!stop) {
			media::ExternalVideoFrame frame;
			frame.buffer = (void *)picture.data();
			frame.stride = kWidth;
			frame.height = kHeight;
			media->pushVideoFrame(&frame);
			std::this_thread::sleep_for(std::chrono::milliseconds(40));
		}
	});
	// Time for the first few pushes, so a picture is there when the publish starts.
	std::this_thread::sleep_for(std::chrono::milliseconds(100));
	const std::string url = nginx.url() + "/relayed";
	ASSERT_EQ(engine->addPublishStreamUrl(url.c_str(), true), 0);
	ASSERT_TRUE(handler.wait_published(1));
	EXPECT_EQ(handler.published[0], std::make_pair(url, 0));
	/* About 60 frames: keyframes at 0, 20 and 40. */
	for (int i = 0; i < scaled_ms(10000) / 100 && (rtc_test::relays(engine).empty() ||
						       rtc_test::relays(engine)[0].frames < 60);
	     i++)
		std::this_thread::sleep_for(std::chrono::milliseconds(100));
	// The loop above also ends when its time runs out, so the relay's existence is asserted before
	// element 0 is read.
	ASSERT_EQ(rtc_test::relays(engine).size(), 1u);
	EXPECT_GE(rtc_test::relays(engine)[0].frames, 60);
	EXPECT_EQ(engine->removePublishStreamUrl(url.c_str()), 0);
	// Checked without waiting: the relay has to be gone when removePublishStreamUrl returns.
	EXPECT_TRUE(rtc_test::relays(engine).empty());
	stop = true;
	// The feeder calls into media, so it has to end before media is released.
	feeder.join();
	media->release();
	EXPECT_EQ(engine->leaveChannel(), 0);
	rtc::IRtcEngine::release(engine, true);
	rtc_test::remove_remote_user("relay-room", 7);
	// The recording is read only after nginx has seen the session end and has stopped; before that
	// its tail could still be missing.
	ASSERT_TRUE(nginx.wait_sessions_ended(1)) << nginx.error_log();
	nginx.stop();

	const std::string recording = nginx.recording("relayed");
	const std::string streams = peer::probe_json(
	    recording, "stream=codec_name,width,height,sample_rate,channels");
	EXPECT_NE(streams.find("\"codec_name\": \"h264\""), std::string::npos) << streams;
	EXPECT_NE(streams.find("\"width\": 1280"), std::string::npos) << streams;
	EXPECT_NE(streams.find("\"height\": 720"), std::string::npos) << streams;
	EXPECT_NE(streams.find("\"codec_name\": \"aac\""), std::string::npos) << streams;
	// ffprobe prints the sample rate as a quoted string but width, height and channels as plain
	// numbers, hence the different search texts.
	EXPECT_NE(streams.find("\"sample_rate\": \"48000\""), std::string::npos) << streams;
	EXPECT_NE(streams.find("\"channels\": 2"), std::string::npos) << streams;

	/* Keyframes every 20 frames. */
	peer::Result keys = peer::run({"ffprobe", "-v", "error", "-select_streams", "v:0",
				       "-show_entries", "packet=flags", "-of", "csv=p=0",
				       recording});
	ASSERT_TRUE(keys.ok());
	std::vector<int> key_indices;
	int index = 0;
	for (size_t at = 0; at < keys.output.size(); index++) {
		size_t end = keys.output.find('\n', at);
		if (keys.output.compare(at, 1, "K") == 0)
			key_indices.push_back(index);
		at = end == std::string::npos ? keys.output.size() : end + 1;
	}
	// At least 60 frames with a keyframe every 20 give three, enough for two distances.
	ASSERT_GE(key_indices.size(), 3u) << keys.output;
	EXPECT_EQ(key_indices[0], 0);
	for (size_t i = 1; i < key_indices.size(); i++)
		EXPECT_EQ(key_indices[i] - key_indices[i - 1], 20);

	/* Each keyframe carries the extra info behind the stand-in's identifier. */
	const std::string sei =
	    std::string((const char *)rtc_test::extra_info_sei_uuid(), 16) + kExtraInfo;
	// Equality catches both a keyframe without the text and a text repeated elsewhere. The extra
	// info has no zero bytes, so H.264's escaping leaves it readable in the raw file.
	EXPECT_EQ(Count(ReadFile(recording), sei), (int)key_indices.size());

	/* A decoded frame: the local picture outside the remote user's corner. */
	peer::Result raw = peer::run({"ffmpeg", "-v", "error", "-i", recording, "-vf",
				      "select=eq(n\\,30)", "-frames:v", "1", "-f", "rawvideo",
				      "-pix_fmt", "yuv420p", "-"});
	ASSERT_TRUE(raw.ok());
	// One yuv420p frame is 1280 * 720 * 3 / 2 = 1382400 bytes. The pixel reads below depend on
	// this size.
	ASSERT_EQ(raw.output.size(), picture.size());
	double error = 0;
	size_t samples = 0;
	for (int y = 0; y < kHeight; y++)
		for (int x = 0; x < kWidth; x++) {
			if (x >= 960 && y >= 540)
				continue;
			// output holds char, which may be signed: without the cast a luma of 200 could read as
			// -56.
			const double d = (double)(uint8_t)raw.output[(size_t)y * kWidth + x] -
					 picture[(size_t)y * kWidth + x];
			error += d * d;
			samples++;
		}
	// The floor of 1e-9 avoids a division by zero for identical pictures. The limit of 30 dB
	// allows a mean squared error of about 65.
	const double psnr = 10 * std::log10(255.0 * 255.0 / std::max(error / samples, 1e-9));
	EXPECT_GE(psnr, 30.0);
	/* The remote user's corner is one flat colour, not the picture. */
	const uint8_t corner = (uint8_t)raw.output[(size_t)600 * kWidth + 1100];
	// Two points far apart in the corner must agree within 3 levels, which leaves room for coding
	// noise.
	EXPECT_NEAR((uint8_t)raw.output[(size_t)700 * kWidth + 1000], corner, 3);
	// The picture has luma 185 at (1100, 600) and 249 at (1270, 700). One flat colour could match
	// it at one of the points but not at both, so the two differences are added.
	EXPECT_GT(std::abs((int)corner - (int)picture[(size_t)600 * kWidth + 1100]) +
		      std::abs((int)(uint8_t)raw.output[(size_t)700 * kWidth + 1270] -
			       (int)picture[(size_t)700 * kWidth + 1270]),
		  4);
}

TEST(RtcRelay, PublishToAMissingApplicationReportsAnError)
{
	NginxRtmp nginx;
	ASSERT_TRUE(nginx.start()) << nginx.error_log();
	Handler handler;
	rtc::IRtcEngine *engine = Engine(handler, "relay-refused", 43);
	ASSERT_NE(engine, nullptr);
	rtc::TranscodingUser user;
	user.uid = 43;
	user.width = 320;
	user.height = 180;
	rtc::LiveTranscoding t;
	t.width = 320;
	t.height = 180;
	t.userCount = 1;
	t.transcodingUsers = &user;
	ASSERT_EQ(engine->setLiveTranscoding(t), 0);
	// nginx itself is reachable here and only the application is missing, unlike the closed port
	// further down.
	const std::string url =
	    "rtmp://127.0.0.1:" + std::to_string(nginx.port()) + "/no-such-app/key";
	ASSERT_EQ(engine->addPublishStreamUrl(url.c_str(), true), 0);
	ASSERT_TRUE(handler.wait_published(1));
	EXPECT_EQ(handler.published[0].first, url);
	// Only some error is required, as the refusal comes after the connection was made.
	EXPECT_NE(handler.published[0].second, 0);
	// A port without a listener, so the connection itself fails and the exact error code can be
	// expected.
	const std::string closed = "rtmp://127.0.0.1:" + std::to_string(peer::free_port()) + "/live/k";
	ASSERT_EQ(engine->addPublishStreamUrl(closed.c_str(), true), 0);
	// Two, because the first publish's result is still in the list.
	ASSERT_TRUE(handler.wait_published(2));
	EXPECT_EQ(handler.published[1].second, rtc::RTC_PUBLISH_CONNECT_FAILED);
	rtc::IRtcEngine::release(engine, true);
}

TEST(RtcRelay, MetadataReachesTheOtherEnginesOfTheChannel)
{
	Handler sender, receiver, elsewhere;
	// Set before the observers are registered, since the callback reads it without the lock. The
	// other two handlers keep an empty text and send nothing.
	sender.outgoing = "layout-json";
	rtc::IRtcEngine *a = Engine(sender, "meta-room", 1);
	rtc::IRtcEngine *b = Engine(receiver, "meta-room", 2);
	rtc::IRtcEngine *c = Engine(elsewhere, "other-room", 3);
	ASSERT_TRUE(a && b && c);
	ASSERT_EQ(a->registerMediaMetadataObserver(&sender, 0), 0);
	ASSERT_EQ(b->registerMediaMetadataObserver(&receiver, 0), 0);
	ASSERT_EQ(c->registerMediaMetadataObserver(&elsewhere, 0), 0);
	{
		std::unique_lock<std::mutex> lock(receiver.mutex);
		// Two messages show that the engine keeps asking the sender, not just once after
		// registration.
		ASSERT_TRUE(receiver.changed.wait_for(lock, std::chrono::seconds(5),
						      [&] { return receiver.received.size() >= 2; }));
		EXPECT_EQ(receiver.received[0], "layout-json");
	}
	// Checked after the receiver has two messages, so a message leaking into the other channel has
	// had time to arrive.
	EXPECT_TRUE(rtc_test::received_metadata(c).empty());
	EXPECT_TRUE(sender.received.empty());
	rtc::IRtcEngine::release(a, false);
	rtc::IRtcEngine::release(b, false);
	rtc::IRtcEngine::release(c, false);
	// These engines were released with false, so release need not wait for them. The handlers are
	// locals and have to outlive the engines' last callbacks.
	EXPECT_TRUE(rtc_test::wait_no_engines());
}

/* Long extra info (every keyframe's SEI past 255 bytes), 128 kb/s AAC and a moving
 * 1280x720 picture (messages many chunks long): the relay keeps its RTMP session for the
 * whole run and nginx reads every message. */
TEST(RtcRelay, LongExtraInfoAndFastAudioKeepTheSession)
{
	NginxRtmp nginx;
	ASSERT_TRUE(nginx.start()) << nginx.error_log();
	Handler handler;
	rtc::IRtcEngine *engine = Engine(handler, "relay-long", 44);
	ASSERT_NE(engine, nullptr);
	void *inter = nullptr;
	ASSERT_EQ(engine->queryInterface(rtc::RTC_IID_MEDIA_ENGINE, &inter), 0);
	auto *media = static_cast<media::IMediaEngine *>(inter);
	ASSERT_EQ(media->setExternalVideoSource(true, false), 0);
	std::string extra = "{\"has\":[";
	// Each entry is 43 characters, so 17 of them after the 8-character head make 739; the closing
	// text brings it to 743. With the 16-byte identifier that is 759 bytes, a length H.264 writes
	// as 255 + 255 + 249.
	while (extra.size() < 700)
		extra += "{\"uid\":12345678,\"x\":0.718750,\"y\":0.000000},";
	// The empty object takes up the comma after the last entry and keeps the JSON valid.
	extra += "{}]}";
	rtc::TranscodingUser user;
	user.uid = 44;
	user.width = kWidth;
	user.height = kHeight;
	rtc::LiveTranscoding t;
	t.width = kWidth;
	t.height = kHeight;
	t.videoBitrate = 2500;
	t.videoFramerate = 25;
	// A keyframe every 25 frames at 25 frames a second is one per second, so 200 frames hold 8.
	t.videoGop = 25;
	t.userCount = 1;
	t.transcodingUsers = &user;
	t.transcodingExtraInfo = extra.c_str();
	t.audioSampleRate = 48000;
	t.audioBitrate = 128;
	t.audioChannels = 2;
	ASSERT_EQ(engine->setLiveTranscoding(t), 0);

	/* The picture scrolls, so every frame costs the encoder real bits. */
	std::vector<uint8_t> picture = Picture();
	std::atomic<bool> stop{false};
	std::thread feeder([&] {
		for (int n = 0; !stop; n++) {
			std::vector<uint8_t> moved(picture);
			// Each frame shifts the luma 7 pixels further, wrapping at the right edge, and flips
			// its low five bits in a pattern that changes with n. The chroma stays still.
			for (int y = 0; y < kHeight; y++)
				for (int x = 0; x < kWidth; x++)
					moved[(size_t)y * kWidth + x] =
					    (uint8_t)(picture[(size_t)y * kWidth + (x + n * 7) % kWidth] ^
						      ((x * y + n) & 0x1f));
			media::ExternalVideoFrame frame;
			frame.buffer = moved.data();
			frame.stride = kWidth;
			frame.height = kHeight;
			media->pushVideoFrame(&frame);
			std::this_thread::sleep_for(std::chrono::milliseconds(40));
		}
	});
	const std::string url = nginx.url() + "/long";
	ASSERT_EQ(engine->addPublishStreamUrl(url.c_str(), true), 0);
	ASSERT_TRUE(handler.wait_published(1));
	EXPECT_EQ(handler.published[0].second, 0);
	/* 8 s of stream: 200 frames and 8 keyframes (a loaded machine feeds them slower). */
	for (int i = 0; i < scaled_ms(60000) / 100 && (rtc_test::relays(engine).empty() ||
						       rtc_test::relays(engine)[0].frames < 200);
	     i++)
		std::this_thread::sleep_for(std::chrono::milliseconds(100));
	ASSERT_EQ(rtc_test::relays(engine).size(), 1u);
	EXPECT_GE(rtc_test::relays(engine)[0].frames, 200);
	// The frame count alone could come from an encoder running on after its connection broke; this
	// checks the session as well.
	EXPECT_TRUE(rtc_test::relays(engine)[0].publishing);
	EXPECT_EQ(engine->removePublishStreamUrl(url.c_str()), 0);
	stop = true;
	feeder.join();
	media->release();
	rtc::IRtcEngine::release(engine, true);
	{
		std::lock_guard<std::mutex> lock(handler.mutex);
		// Still only the result of the publish: a session lost on the way would have to show as a
		// second one.
		EXPECT_EQ(handler.published.size(), 1u);
	}
	ASSERT_TRUE(nginx.wait_sessions_ended(1)) << nginx.error_log();
	nginx.stop();
	// A reader that loses its place in the chunk stream takes payload bytes for a message length,
	// which nginx then reports as too big.
	EXPECT_EQ(nginx.log_count("too big"), 0) << nginx.error_log();

	const std::string recording = nginx.recording("long");
	const std::string sei = std::string((const char *)rtc_test::extra_info_sei_uuid(), 16) + extra;
	// At least 8 rather than an exact number, as the relay may run past 200 frames before it is
	// removed.
	EXPECT_GE(Count(ReadFile(recording), sei), 8);
	peer::Result audio = peer::run({"ffprobe", "-v", "error", "-select_streams", "a:0",
					"-count_packets", "-show_entries", "stream=nb_read_packets",
					"-of", "csv=p=0", recording});
	// The limit of 360 below leaves 15 packets, or 0.32 s, for the audio's start and end.
	ASSERT_TRUE(audio.ok());
	/* 8 s of 1024-sample frames at 48 kHz: 375. */
	EXPECT_GE(std::atoi(audio.output.c_str()), 360) << audio.output;
	/* Every time within the run, the first of each stream at the start: the encoder's
	 * priming packet has no time before the stream's start. */
	peer::Result times = peer::run({"ffprobe", "-v", "error", "-show_entries",
					"packet=stream_index,pts", "-of", "csv=p=0", recording});
	ASSERT_TRUE(times.ok());
	std::istringstream lines(times.output);
	// The first time seen in each stream, indexed by stream number; -1 means none yet.
	int first[2] = {-1, -1};
	for (std::string line; std::getline(lines, line);) {
		int stream = -1;
		long long pts = -1;
		// Lines without two numbers, such as a packet whose time is N/A, are skipped, and so are
		// stream numbers that would fall outside first.
		if (sscanf(line.c_str(), "%d,%lld", &stream, &pts) != 2 || stream < 0 || stream > 1)
			continue;
		EXPECT_GE(pts, 0) << line;
		EXPECT_LT(pts, 20000) << line;
		if (first[stream] < 0)
			first[stream] = (int)pts;
	}
	// Times are in milliseconds: 50 is little more than one video frame (40 ms) or two AAC frames
	// (about 43 ms).
	EXPECT_LE(first[0], 50);
	EXPECT_LE(first[1], 50);
}
