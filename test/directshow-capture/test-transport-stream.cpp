/* Real data through a transport-stream card: a 10 s stream made by ffmpeg (H.264 720x480
 * and AC-3 at the card's packet ids) runs through crossbar, card, demultiplexer and the
 * library's frame collection; the callbacks equal ffmpeg's own extraction of both
 * elementary streams byte for byte, each stamped with its PES start time. */
#include "device-script.h"

#include "peer-process.h"

#include <algorithm>
#include <chrono>
#include <set>
#include <sstream>
#include <thread>
#include <unistd.h>

using namespace dshow_test;

namespace
{

std::string ts, videoEs, audioEs;

/* The packet times (90 kHz) of one stream of the file, in file order. */
std::vector<long long> PacketTimes(const std::string &file, const char *stream)
{
	peer::Result r = peer::run({"ffprobe", "-v", "error", "-select_streams", stream,
				    "-show_entries", "packet=pts", "-of", "csv=p=0", file});
	std::vector<long long> times;
	std::istringstream in(r.output);
	for (std::string line; std::getline(in, line);)
		if (!line.empty())
			times.push_back(std::stoll(line));
	return times;
}

struct Frame {
	std::vector<uint8_t> data;
	long long start;
};

class TransportStream : public DShowTest
{
      protected:
	static void SetUpTestSuite()
	{
		ts = MakeMedia(
		    "card.ts",
		    {"-f",        "lavfi",     "-i",        "testsrc2=size=720x480:rate=30000/1001",
		     "-f",        "lavfi",     "-i",        "sine=frequency=440:sample_rate=48000",
		     "-t",        "10",        "-map",      "0:v",
		     "-map",      "1:a",       "-c:v",      "libx264",
		     "-preset",   "ultrafast", "-pix_fmt",  "yuv420p",
		     "-c:a",      "ac3",       "-ac",       "2",
		     "-streamid", "0:4113",    "-streamid", "1:4352",
		     "-f",        "mpegts"});
		if (ts.empty())
			return;
		videoEs =
		    MakeMedia("card.h264", {"-i", ts, "-map", "0:v", "-c", "copy", "-f", "h264"});
		audioEs =
		    MakeMedia("card.ac3", {"-i", ts, "-map", "0:a", "-c", "copy", "-f", "ac3"});
	}
	static void TearDownTestSuite()
	{
		for (const std::string &f : {ts, videoEs, audioEs})
			if (!f.empty())
				unlink(f.c_str());
	}
};

} // namespace

TEST_F(TransportStream, CardCallbacksEqualTheElementaryStreams)
{
	ASSERT_FALSE(ts.empty() || videoEs.empty() || audioEs.empty());
	/* The stream has the Hauppauge card's packet ids. */
	std::string ids = peer::probe_json(ts, "stream=id,codec_name");
	EXPECT_NE(ids.find("\"0x1011\""), std::string::npos) << ids;
	EXPECT_NE(ids.find("\"0x1100\""), std::string::npos) << ids;

	const std::vector<uint8_t> video = ReadFile(videoEs), audio = ReadFile(audioEs);
	const std::vector<long long> videoTimes = PacketTimes(ts, "v");
	const std::vector<long long> audioTimes = PacketTimes(ts, "a");
	ASSERT_GT(videoTimes.size(), 290u);
	ASSERT_FALSE(audio.empty());

	CardOptions options;
	options.file = ts;
	dshow_script::Script script;
	script.devices = TransportCard(options);
	script.unpaced = true;
	dshow_script::set(script);

	/* The stream loops: the first frame of the second round sends the file's last one.
	 * Only the first round is kept. */
	std::mutex mutex;
	std::vector<Frame> frames;
	std::vector<Frame> blocks;
	size_t audioBytes = 0;
	DShow::VideoConfig videoConfig;
	videoConfig.name = options.name;
	videoConfig.callback = [&](const DShow::VideoConfig &, unsigned char *data, size_t size,
				   long long start, long long, long) {
		std::lock_guard<std::mutex> lock(mutex);
		if (frames.size() < videoTimes.size())
			frames.push_back({std::vector<uint8_t>(data, data + size), start});
	};
	DShow::AudioConfig audioConfig;
	audioConfig.useVideoDeviceAudio = true;
	audioConfig.callback = [&](const DShow::AudioConfig &, unsigned char *data, size_t size,
				   long long start, long long) {
		std::lock_guard<std::mutex> lock(mutex);
		if (audioBytes < audio.size()) {
			blocks.push_back({std::vector<uint8_t>(data, data + size), start});
			audioBytes += size;
		}
	};
	{
		DShow::Device device;
		ASSERT_TRUE(device.ResetGraph());
		ASSERT_TRUE(device.SetVideoConfig(&videoConfig));
		ASSERT_TRUE(device.SetAudioConfig(&audioConfig));
		EXPECT_EQ(audioConfig.format, DShow::AudioFormat::AC3);
		ASSERT_TRUE(device.ConnectFilters());
		ASSERT_EQ(device.Start(), DShow::Result::Success);
		for (int i = 0; i < 3000; i++) {
			{
				std::lock_guard<std::mutex> lock(mutex);
				if (frames.size() == videoTimes.size() &&
				    audioBytes >= audio.size())
					break;
			}
			std::this_thread::sleep_for(std::chrono::milliseconds(10));
		}
	}

	ASSERT_EQ(frames.size(), videoTimes.size());
	std::vector<uint8_t> joined;
	for (size_t i = 0; i < frames.size(); i++) {
		EXPECT_EQ(frames[i].start, videoTimes[i] * 1000 / 9) << "frame " << i;
		joined.insert(joined.end(), frames[i].data.begin(), frames[i].data.end());
	}
	EXPECT_TRUE(joined == video) << joined.size() << " bytes against " << video.size();

	/* Audio blocks are whole PES packets (several AC-3 frames each), each stamped with the
	 * time of its first frame. */
	joined.clear();
	std::set<long long> times;
	for (long long t : audioTimes)
		times.insert(t * 1000 / 9);
	for (const Frame &block : blocks) {
		EXPECT_TRUE(times.count(block.start)) << block.start;
		joined.insert(joined.end(), block.data.begin(), block.data.end());
	}
	EXPECT_TRUE(joined == audio) << joined.size() << " bytes against " << audio.size();
}
