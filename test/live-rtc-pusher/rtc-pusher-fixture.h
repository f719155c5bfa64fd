/* What the RTC pusher tests share: an owner that records every report, the records its
 * publisher log posts, I420 studio frames, and a pusher started against the stand-in
 * with the live-service stand-in behind the co-host reports and the media log. */
#pragma once

#include "agora-pusher.h"
#include "co-host-fixture.h"
#include "rtc-test-control.h"

#include <media-io/video-format.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

/* Lists the reports as "name(arg,...)"; waits are bounded. */
class RecordingOwner : public IPusherEventHandler
{
      public:
	void onFirstRemoteVideoDecoded(uint32_t uid, int width, int height, int elapsed) override;
	void onLocalJoinChannel(std::string channel, uint32_t uid, int pusherType) override;
	void onLocalLeaveChannel(int, int, int pusherType) override;
	void onMemberJoinChannel(std::string channel, uint32_t uid, TXLivePushType type) override;
	void onMemberLeaveChannel(uint32_t uid, int reason, int pusherType) override;
	void onVideoChannelAdded(uint32_t uid, int elapsed) override;
	bool onAudioFrame(int *samples, int *bytes, int *channels, int *rate, void *buffer) override;
	void onTokenPrivilegeWillExpire(std::string token) override;
	void onStreamPublished(const char *url, int error) override;
	void onError(int err, const char *message) override;

	std::vector<std::string> events() const;
	bool wait_for(const std::string &event, int timeout_ms = 10000) const;
	bool has(const std::string &event) const;

      private:
	void add(const std::string &event);
	mutable std::mutex mutex_;
	mutable std::condition_variable changed_;
	std::vector<std::string> events_;
};

/* The records the publisher logs post, as (type, sign text with the plain URL). */
class PostedRecords
{
      public:
	PostedRecords();
	~PostedRecords();
	std::vector<std::pair<std::string, std::string>> records() const;
	/* The sign text of the first record of that type, waiting for it (empty: none). */
	std::string wait_for(const std::string &type, int timeout_ms = 10000) const;

      private:
	static void observe(const char *type, const std::string &form, const std::string &sign,
			    void *param);
	mutable std::mutex mutex_;
	mutable std::condition_variable changed_;
	std::vector<std::pair<std::string, std::string>> records_;
};

/* One I420 picture with line sizes of its own and the video_data that points into it. */
struct StudioFrame {
	StudioFrame(int luma_line, int height, uint8_t seed);
	std::vector<uint8_t> y, u, v;
	struct video_data data = {};
	int height;
};

/* The push parameters of the tests: channel "b10-room", user "12345", video on,
 * 1280×720 at 25 fps, relay to server/key when both are given. */
PusherParams TestParams(const std::string &server = std::string(),
			const std::string &key = std::string());

class RtcPusherTest : public CoHostTest
{
      protected:
	void SetUp() override;
	void TearDown() override;
	/* Starts the pusher and waits for its join report. */
	void StartJoined(AgoraPusher &pusher, const PusherParams &params);

	RecordingOwner owner;
	PostedRecords posted;
};
