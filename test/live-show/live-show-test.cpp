/* The live show end to end: a three-second run streams to a local nginx ingest started by
 * the test, and the ingest's recording must hold the show's H.264 picture and AAC sound
 * with a keyframe every second. */
#include "fixture-dir.h"
#include "nginx-rtmp.h"
#include "peer-process.h"
#include "zub-data.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace
{

/* ffprobe's report of path as settings data; null when ffprobe failed. */
zub_data_t *probe(const std::string &path, const std::string &entries,
		  const std::vector<std::string> &extra = {})
{
	const std::string json = peer::probe_json(path, entries, extra);
	return json.empty() ? nullptr : zub_data_create_from_json(json.c_str());
}

double rate(const char *fraction)
{
	const std::string text = fraction ? fraction : "";
	const size_t slash = text.find('/');
	if (slash == std::string::npos)
		return atof(text.c_str());
	const double den = atof(text.c_str() + slash + 1);
	return den > 0 ? atof(text.c_str()) / den : 0;
}

} // namespace

TEST(LiveShow, StreamsTheSceneToALocalIngest)
{
	NginxRtmp ingest;
	ASSERT_TRUE(ingest.start()) << "nginx with its RTMP module did not start";
	const std::string key = "live-show-test-key";
	const std::string record = fixture_dir("live-show") + "/show.flv";

	const peer::Result run = peer::run({TEST_LIVE_SHOW, "--seconds", "3", "--url", ingest.url(),
					    "--key", key, "--record", record},
					   200000);
	ASSERT_EQ(run.exit_status, 0) << run.output;
	EXPECT_EQ(run.output.find(key), std::string::npos) << "the key was printed";
	EXPECT_NE(run.output.find("frames sent"), std::string::npos) << run.output;
	ASSERT_TRUE(ingest.wait_sessions_ended(1));

	const std::string recording = ingest.recording(key);
	zub_data_t *report =
	    probe(recording, "stream=codec_type,codec_name,width,height,r_frame_rate");
	ASSERT_NE(report, nullptr) << "ffprobe could not read " << recording;
	bool video = false, audio = false;
	zub_data_array_t *streams = zub_data_get_array(report, "streams");
	for (size_t i = 0; i < zub_data_array_count(streams); i++) {
		zub_data_t *stream = zub_data_array_item(streams, i);
		const std::string type = zub_data_get_string(stream, "codec_type");
		const std::string codec = zub_data_get_string(stream, "codec_name");
		if (type == "video") {
			video = true;
			EXPECT_EQ(codec, "h264");
			EXPECT_EQ(zub_data_get_int(stream, "width"), 1280);
			EXPECT_EQ(zub_data_get_int(stream, "height"), 720);
			EXPECT_NEAR(rate(zub_data_get_string(stream, "r_frame_rate")), 30.0, 0.5);
		} else if (type == "audio") {
			audio = true;
			EXPECT_EQ(codec, "aac");
		}
		zub_data_release(stream);
	}
	zub_data_array_release(streams);
	zub_data_release(report);
	EXPECT_TRUE(video);
	EXPECT_TRUE(audio);

	/* Keyframes one second (30 pictures) apart, give or take one picture. */
	zub_data_t *packets = probe(recording, "packet=flags", {"-select_streams", "v:0"});
	ASSERT_NE(packets, nullptr);
	zub_data_array_t *list = zub_data_get_array(packets, "packets");
	std::vector<size_t> keyframes;
	const size_t count = zub_data_array_count(list);
	for (size_t i = 0; i < count; i++) {
		zub_data_t *packet = zub_data_array_item(list, i);
		if (std::string(zub_data_get_string(packet, "flags")).find('K') !=
		    std::string::npos)
			keyframes.push_back(i);
		zub_data_release(packet);
	}
	zub_data_array_release(list);
	zub_data_release(packets);

	/* The encoder's start-up takes part of the three seconds. */
	EXPECT_GE(count, 45u) << "fewer pictures than half of the show";
	ASSERT_GE(keyframes.size(), 2u);
	EXPECT_EQ(keyframes[0], 0u);
	for (size_t i = 1; i < keyframes.size(); i++)
		EXPECT_NEAR((double)(keyframes[i] - keyframes[i - 1]), 30.0, 1.0)
		    << "between keyframes " << i - 1 << " and " << i;
}

TEST(LiveShow, AnIngestThatRefusesTheConnectionFailsTheRun)
{
	const std::string url = "rtmp://127.0.0.1:" + std::to_string(peer::free_port()) + "/live";
	const std::string record = fixture_dir("live-show") + "/refused.flv";

	const peer::Result run =
	    peer::run({TEST_LIVE_SHOW, "--seconds", "3", "--url", url, "--record", record}, 120000);
	EXPECT_EQ(run.exit_status, 1) << run.output;
	EXPECT_NE(run.output.find("the stream failed"), std::string::npos) << run.output;
}
