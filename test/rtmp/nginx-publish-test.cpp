/* Publishing every tag of an ffmpeg-made FLV to nginx's RTMP module; the recording nginx
 * makes has the same codecs and frame count. */
#include "media-fixture.h"
#include "nginx-rtmp.h"
#include "session-fixture.h"

#include <cstdlib>

namespace
{

// These tests drive the RTMP client against a real nginx. One rebuilds each parsed FLV tag as raw
// file bytes, pushes it through RTMP_Write, waits for nginx to finish, then compares the probed
// frames of source and recording. The other checks that a restarted nginx keeps its port and still
// accepts a publisher.
std::string tag_bytes(const media::FlvTag &t)
{
	std::string out(1, (char)t.type);
	uint32_t n = (uint32_t)t.body.size();
	// Sizes are big-endian over three bytes, so a 300-byte body gives 00 01 2C.
	out += (char)(n >> 16), out += (char)(n >> 8), out += (char)n;
	// The low 24 bits of the timestamp come first and the top 8 bits follow in a byte of their
	// own.
	out += (char)(t.timestamp >> 16), out += (char)(t.timestamp >> 8);
	out += (char)t.timestamp, out += (char)(t.timestamp >> 24);
	out += std::string(3, '\0');
	out += t.body;
	// The trailing size counts the 11 header bytes too: 300 + 11 = 311.
	uint32_t prev = n + 11;
	out += (char)(prev >> 24), out += (char)(prev >> 16), out += (char)(prev >> 8);
	out += (char)prev;
	return out;
}

} // namespace

TEST(RtmpNginx, PublishedFlvIsRecordedWhole)
{
	std::string flv = media::make_flv("ten-seconds.flv", 10, "320x240");
	ASSERT_FALSE(flv.empty());
	std::vector<media::FlvTag> tags = media::read_flv_tags(flv);
	ASSERT_GT(tags.size(), 250u);

	NginxRtmp nginx;
	ASSERT_TRUE(nginx.start()) << nginx.error_log();

	{
		Publisher pub(nginx.url(), {"tavitest"});
		RtmpLogCapture log(RTMP_LOG_WARNING);
		ASSERT_TRUE(RTMP_Connect(&pub.r, nullptr));
		ASSERT_TRUE(RTMP_OpenStream(&pub.r, 0));
		for (const media::FlvTag &t : tags) {
			std::string bytes = tag_bytes(t);
			ASSERT_EQ(RTMP_Write(&pub.r, bytes.data(), (int)bytes.size(), 0),
				  (int)bytes.size());
		}
		RTMP_Disconnect(&pub.r);
	}
	/* nginx finishes the session (and its recording) once it has read to the close. */
	EXPECT_TRUE(nginx.wait_sessions_ended(1)) << nginx.error_log();
	// The recording is read only after nginx has stopped.
	nginx.stop();

	std::string recording = nginx.recording("tavitest");
	auto want = media::probe_frames(flv);
	auto got = media::probe_frames(recording);
	// Without this check, two failed probes would compare equal and the test would pass.
	ASSERT_FALSE(want.empty());
	EXPECT_EQ(got, want) << nginx.error_log();
}

TEST(RtmpNginx, RestartKeepsThePort)
{
	NginxRtmp nginx;
	ASSERT_TRUE(nginx.start());
	int port = nginx.port();
	ASSERT_TRUE(nginx.restart());
	EXPECT_EQ(nginx.port(), port);
	Publisher pub(nginx.url(), {"after-restart"});
	RtmpLogCapture log;
	ASSERT_TRUE(RTMP_Connect(&pub.r, nullptr));
	EXPECT_TRUE(RTMP_OpenStream(&pub.r, 0));
	RTMP_Disconnect(&pub.r);
	EXPECT_TRUE(nginx.wait_sessions_ended(1));
}
