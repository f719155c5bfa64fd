/* The live show end to end: short runs streamed to a local nginx ingest started by the
 * test.  The ingest's recording must hold the show's H.264 picture and AAC tone with a
 * keyframe every second, the picture where the scene puts it and the tone at its bitrate;
 * and when the ingest restarts in the middle of a show, the stream comes back while the
 * show's own recording goes on without a gap. */
#include "fixture-dir.h"
#include "nginx-rtmp.h"
#include "peer-process.h"
#include "show-run.h"
#include "zub-data.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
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

struct VideoPacket {
	double pts = 0;
	bool key = false;
};

/* The video packets of a recording in file order. */
std::vector<VideoPacket> video_packets(const std::string &path)
{
	std::vector<VideoPacket> packets;
	zub_data_t *report = probe(path, "packet=pts_time,flags", {"-select_streams", "v:0"});
	if (!report)
		return packets;
	zub_data_array_t *list = zub_data_get_array(report, "packets");
	for (size_t i = 0; i < zub_data_array_count(list); i++) {
		zub_data_t *packet = zub_data_array_item(list, i);
		VideoPacket p;
		p.pts = atof(zub_data_get_string(packet, "pts_time"));
		p.key = std::string(zub_data_get_string(packet, "flags")).find('K') !=
			std::string::npos;
		packets.push_back(p);
		zub_data_release(packet);
	}
	zub_data_array_release(list);
	zub_data_release(report);
	return packets;
}

/* A number that follows `label` in text; NAN when the label is not there. */
double number_after(const std::string &text, const std::string &label)
{
	const size_t at = text.rfind(label);
	if (at == std::string::npos)
		return NAN;
	return strtod(text.c_str() + at + label.size(), nullptr);
}

/* ffmpeg's own report of a filter run on the recording (what it prints to stderr). */
std::string ffmpeg_report_path()
{
	return fixture_dir("live-show") + "/ffmpeg-report.txt";
}

std::string ffmpeg_last_report()
{
	std::ifstream in(ffmpeg_report_path());
	return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string ffmpeg_report(const std::vector<std::string> &args)
{
	const std::string log = ffmpeg_report_path();
	std::vector<std::string> full = {"sh", "-c",
					 "exec ffmpeg -nostdin -hide_banner \"$@\" 2>\"$0\"", log};
	full.insert(full.end(), args.begin(), args.end());
	peer::run(full, 60000);
	std::ifstream in(log);
	return std::string(std::istreambuf_iterator<char>(in), {});
}

/* PSNR of the picture's place in the frame one second in against the picture itself,
 * both as 4:2:0 BT.709 limited range (the stream's own form), so that only the studio's
 * drawing, conversion and encoding are measured, not a second subsampling. */
double picture_psnr(const std::string &recording)
{
	const std::string report =
	    ffmpeg_report({"-ss", "1", "-i", recording, "-i", TEST_SHOW_PICTURE, "-filter_complex",
			   "[0:v]crop=640:360:320:120[shown];"
			   "[1:v]scale=out_color_matrix=bt709:out_range=tv,format=yuv420p[picture];"
			   "[shown][picture]psnr",
			   "-map", "0:v", "-frames:v", "1", "-f", "null", "-"});
	return number_after(report, " average:");
}

/* The RMS level of the whole audio track in dBFS (ffmpeg's astats). */
double audio_rms_db(const std::string &recording)
{
	const std::string report =
	    ffmpeg_report({"-i", recording, "-map", "0:a:0", "-af",
			   "astats=measure_perchannel=none", "-f", "null", "-"});
	const std::string overall = report.substr(std::min(report.rfind("Overall"), report.size()));
	return number_after(overall, "RMS level dB:");
}

/* The AAC track's bitrate in kb/s: its packets' bytes over the time they cover (1024
 * samples at 48 kHz each); 0 when there are none. */
double audio_kbps(const std::string &recording)
{
	zub_data_t *report = probe(recording, "packet=size", {"-select_streams", "a:0"});
	if (!report)
		return 0;
	zub_data_array_t *list = zub_data_get_array(report, "packets");
	const size_t count = zub_data_array_count(list);
	double bytes = 0;
	for (size_t i = 0; i < count; i++) {
		zub_data_t *packet = zub_data_array_item(list, i);
		bytes += atof(zub_data_get_string(packet, "size"));
		zub_data_release(packet);
	}
	zub_data_array_release(list);
	zub_data_release(report);
	return count ? bytes * 8 / 1000 / (count * 1024.0 / 48000) : 0;
}

/* Checks the streams of an ingest recording: H.264 1280x720 at 30 fps and AAC. */
void expect_show_streams(const std::string &recording)
{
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
	EXPECT_NE(run.output.find("live-show: totals: "), std::string::npos) << run.output;
	EXPECT_EQ(run.output.find("live-show: the source "), std::string::npos) << run.output;
	ASSERT_TRUE(ingest.wait_sessions_ended(1));

	const std::string recording = ingest.recording(key);
	expect_show_streams(recording);

	/* The show's three seconds count from its first picture: 90 of them reach the ingest,
	 * give or take the two at either end, with keyframes one second (30 pictures) apart,
	 * give or take one picture. */
	const std::vector<VideoPacket> packets = video_packets(recording);
	std::vector<size_t> keyframes;
	for (size_t i = 0; i < packets.size(); i++)
		if (packets[i].key)
			keyframes.push_back(i);
	EXPECT_NEAR((double)packets.size(), 90.0, 2.0) << "pictures at the ingest";
	ASSERT_GE(keyframes.size(), 2u);
	EXPECT_EQ(keyframes[0], 0u);
	for (size_t i = 1; i < keyframes.size(); i++)
		EXPECT_NEAR((double)(keyframes[i] - keyframes[i - 1]), 30.0, 1.0)
		    << "between keyframes " << i - 1 << " and " << i;

	/* The picture sits unscaled at (320, 120); only the colour conversion and the
	 * encoder's losses stand between it and the source file. */
	EXPECT_GE(picture_psnr(recording), 35.0) << ffmpeg_last_report();

	/* The tone file holds a sine peaking 21 dB below full scale: RMS about -24 dBFS,
	 * which the studio passes on unchanged. */
	EXPECT_NEAR(audio_rms_db(recording), -24.1, 1.5);
	EXPECT_NEAR(audio_kbps(recording), 160.0, 16.0);
}

TEST(LiveShow, AnIngestRestartInTheMiddleOfTheShowLeavesNoGapInTheRecording)
{
	NginxRtmp ingest(fixture_dir("live-show"));
	ASSERT_TRUE(ingest.start()) << "nginx with its RTMP module did not start";
	const std::string key = "live-show-restart-key";
	const std::string record = fixture_dir("live-show") + "/restart.flv";
	const std::string log = fixture_dir("live-show") + "/restart.log";

	ShowRun show(log);
	ASSERT_TRUE(show.start({TEST_LIVE_SHOW, "--seconds", "60", "--url", ingest.url(), "--key",
				key, "--record", record}));
	const auto read_log = [&] { return show.output(); };

	/* Once frames are flowing, restart the ingest; once a second of frames has followed
	 * the reconnect, end the show. */
	ASSERT_TRUE(show.wait_frames_sent(30)) << read_log();
	ASSERT_TRUE(ingest.restart());
	ASSERT_TRUE(show.wait_for("live-show: reconnected", 30000)) << read_log();
	EXPECT_TRUE(show.end_after_more_frames(40)) << read_log();
	EXPECT_NE(read_log().find("live-show: stream ended with code 0"), std::string::npos)
	    << read_log();
	EXPECT_NE(read_log().find("the ingest connection was lost"), std::string::npos);

	/* After the restart the ingest records the stream again. */
	ASSERT_TRUE(ingest.wait_sessions_ended(1));
	EXPECT_GE(video_packets(ingest.recording(key)).size(), 30u) << read_log();

	/* The show's own recording never stopped: a picture every 1/30 s all along. */
	const std::vector<VideoPacket> packets = video_packets(record);
	ASSERT_GE(packets.size(), 150u) << read_log();
	std::vector<double> times;
	for (const VideoPacket &packet : packets)
		times.push_back(packet.pts);
	std::sort(times.begin(), times.end());
	double widest = 0;
	for (size_t i = 1; i < times.size(); i++)
		widest = std::max(widest, times[i] - times[i - 1]);
	/* A busy machine may make the video thread skip a frame now and then; the ingest
	 * being away for the two seconds of the reconnect must not show at all. */
	EXPECT_LT(widest, 0.25) << "the recording has a gap";
	EXPECT_NEAR(times.back() - times.front(), (times.size() - 1) / 30.0, 0.25);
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
