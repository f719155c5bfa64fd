/* zubMadiaLog: the push statistics of one RTMP push, answered from its pusher (the encode
 * bitrates, the stream output's frame count and codec), from the core's video settings
 * (frame rate, canvas size) and from what the RTMP status callbacks store in it (server
 * address, connect duration, total size).
 *
 * The pusher is reached through MediaLogPusherView, the two things read of it.  The
 * setters run on the core's output threads, the queries on the publisher log's threads:
 * the integers are single 32-bit stores, the server address is swapped and copied under a
 * lock of its own. */
#pragma once

#include "publisher-event.h"

#include <atomic>
#include <mutex>
#include <string>

struct PusherParams;
struct zub_output;
typedef struct zub_output zub_output_t;

/* What zubMadiaLog reads of its pusher.  Called on the publisher log's threads while the
 * push runs; the pusher outlives its zubMadiaLog's use. */
class MediaLogPusherView
{
      public:
	virtual ~MediaLogPusherView() = default;
	virtual const PusherParams &GetPusherParams() const = 0;
	/* The stream output, or null when there is none. */
	virtual zub_output_t *GetStreamOutput() const = 0;
};

class zubMadiaLog : public zub_publisher_event
{
      public:
	zubMadiaLog() = default;
	zubMadiaLog(const zubMadiaLog &) = delete;
	zubMadiaLog &operator=(const zubMadiaLog &) = delete;

	/* The pusher answered for (not owned); set when the pusher starts its RTMP push. */
	void SetPusher(MediaLogPusherView *pusher);
	/* Keeps a copy of the server's address (null: the empty text). */
	void SetServerIp(const char *ip);
	void SetConnectDuration(int32_t duration);
	void SetTotalSize(int32_t size);

	/* The last total size, widened with its sign. */
	int64_t GetSentBytes() const override;
	int32_t GetTotalFrames() const override;
	int32_t GetVideoBitrate() const override;
	int32_t GetAudioBitrate() const override;
	int32_t GetPushActive() const override { return 1; }
	std::string GetLayoutText() const override { return "[(0)]"; }
	/* The canvas frame rate, numerator over denominator truncated; 0 without a pusher
	 * or video. */
	int32_t GetFrameRate() const override;
	std::pair<int32_t, int32_t> GetCanvasSize() const override;
	/* 1 when the stream output's supported video codec text is exactly "x264". */
	int32_t GetCodecIsX264() const override;
	std::string GetServerIp() const override;
	int32_t GetTargetVideoBitrate() const override { return GetVideoBitrate(); }
	int32_t GetTargetAudioBitrate() const override { return GetAudioBitrate(); }
	int32_t GetConnectDuration() const override;

      private:
	std::atomic<MediaLogPusherView *> pusher_{nullptr};
	mutable std::mutex ip_mutex_;
	std::string server_ip_ = "0.0.0.0";
	std::atomic<int32_t> connect_duration_{0};
	std::atomic<int32_t> total_size_{0};
};
