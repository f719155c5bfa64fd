// Recording probe: 5 s of synthetic video and the audio thread's silence through the x264
// and AAC test encoders into an FLV file, read back by ffprobe and libavformat.
#include "outputs-test.h"
#include "peer-process.h"
#include "util/platform.h"

extern "C" {
#include <libavformat/avformat.h>
}

#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace
{

const char kMarker[] = "tavicast-sei-probe";

/* One user-data-unregistered SEI NAL unit carrying the marker after a 16-byte id. */
std::vector<uint8_t> make_sei()
{
	std::vector<uint8_t> sei = {0, 0, 0, 1, 6, 5};
	const size_t payload = 16 + sizeof(kMarker) - 1;
	sei.push_back((uint8_t)payload);
	for (int i = 0; i < 16; i++)
		sei.push_back((uint8_t)(0xa0 + i));
	sei.insert(sei.end(), kMarker, kMarker + sizeof(kMarker) - 1);
	sei.push_back(0x80);
	return sei;
}

std::vector<uint8_t> sei_bytes = make_sei();

int probe_provider(uint8_t **data, uint32_t *size)
{
	*data = sei_bytes.data();
	*size = (uint32_t)sei_bytes.size();
	return 0;
}

bool has_marker(const uint8_t *data, int size)
{
	const size_t len = sizeof(kMarker) - 1;
	for (int i = 0; i + (int)len <= size; i++) {
		if (memcmp(data + i, kMarker, len) == 0)
			return true;
	}
	return false;
}

/* True while a video packet is queued in the output's interleaver. */
bool video_waits_for_audio(zub_output_t *output)
{
	bool waiting = false;
	pthread_mutex_lock(&output->interleaved_mutex);
	for (size_t i = 0; i < output->interleaved_packets.num; i++)
		waiting = waiting || output->interleaved_packets.array[i].type == ZUB_ENCODER_VIDEO;
	pthread_mutex_unlock(&output->interleaved_mutex);
	return waiting;
}

} // namespace

using ProbeTest = OutputsTest;

TEST_F(ProbeTest, FiveSecondsRecordToFlvThatFfprobeReads)
{
	open_video(320, 180, 30);
	open_audio();
	zub_encoder_set_get_sei_callback(probe_provider);

	char path[] = "/tmp/tavi-probe-XXXXXX.flv";
	const int fd = mkstemps(path, 4);
	ASSERT_GE(fd, 0);
	close(fd);

	const FlvRecording recording = flv_recording(path);
	zub_output_t *output = recording.output;
	zub_encoder_t *video = recording.video;
	zub_encoder_t *audio = recording.audio;

	ASSERT_TRUE(zub_output_start(output)) << zub_output_get_last_error(output);
	EXPECT_EQ(video->paired_encoder, audio);

	/* Frames on the real clock, since the audio thread stamps its blocks with it. */
	const uint64_t interval = 1000000000ULL / 30;
	const uint64_t start = os_gettime_ns();
	for (int i = 0; i < 150; i++) {
		const uint64_t ts = start + (uint64_t)i * interval;
		os_sleepto_ns(ts);
		push_frames(video_, 1, ts, interval, [i](struct video_frame &frame, int) {
			memset(frame.data[0], (i * 3) & 0xff, frame.linesize[0] * 180);
			memset(frame.data[1], 128, frame.linesize[1] * 90);
			memset(frame.data[2], (i * 5) & 0xff, frame.linesize[2] * 90);
		});
	}
	/* A picture's packet waits in the interleaver until audio passes it; the audio thread
	 * can trail the pictures on a loaded machine, so stop only once the last one is out. */
	ASSERT_TRUE(wait_until([&] { return !video_waits_for_audio(output); }));

	zub_output_stop(output);
	ASSERT_TRUE(wait_until([&] { return !zub_output_active(output); }));
	zub_output_release(output);
	zub_encoder_release(video);
	zub_encoder_release(audio);
	zub_encoder_set_get_sei_callback(nullptr);

	peer::Result probe =
	    peer::run({"ffprobe", "-v", "error", "-show_entries",
		      "stream=codec_name,width,height,sample_rate", "-of", "csv=p=0", path},
		     20000);
	ASSERT_TRUE(probe.started);
	ASSERT_FALSE(probe.timed_out);
	EXPECT_EQ(probe.exit_status, 0);
	EXPECT_NE(probe.output.find("h264,320,180"), std::string::npos) << probe.output;
	EXPECT_NE(probe.output.find("aac,48000"), std::string::npos) << probe.output;

	/* Keyframes every second: the marker rides on every one but the first. */
	AVFormatContext *format = nullptr;
	ASSERT_EQ(avformat_open_input(&format, path, nullptr, nullptr), 0);
	ASSERT_GE(avformat_find_stream_info(format, nullptr), 0);
	std::vector<bool> key_markers;
	int video_packets = 0, audio_packets = 0;
	double last_audio = 0;
	AVPacket *pkt = av_packet_alloc();
	while (av_read_frame(format, pkt) >= 0) {
		AVStream *stream = format->streams[pkt->stream_index];
		if (stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) {
			video_packets++;
			if (pkt->flags & AV_PKT_FLAG_KEY)
				key_markers.push_back(has_marker(pkt->data, pkt->size));
			else
				EXPECT_FALSE(has_marker(pkt->data, pkt->size));
		} else {
			audio_packets++;
			last_audio = pkt->pts * av_q2d(stream->time_base);
		}
		av_packet_unref(pkt);
	}
	av_packet_free(&pkt);
	avformat_close_input(&format);
	unlink(path);

	EXPECT_GE(video_packets, 140);
	EXPECT_GE(audio_packets, 200) << "about 5 s of 1024-sample frames";
	EXPECT_GT(last_audio, 4.5);
	ASSERT_GE(key_markers.size(), 4u);
	EXPECT_FALSE(key_markers[0]);
	for (size_t i = 1; i < key_markers.size(); i++)
		EXPECT_TRUE(key_markers[i]) << "keyframe " << i;
}
