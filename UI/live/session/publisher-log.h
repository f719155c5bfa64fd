/* zub_publisher_log: the statistics collector of one push.  Its collector thread samples
 * a zub_publisher_event every interval and writes a pushWatch record (uploaded in batches
 * of six), and sends the live heartbeat every ten seconds; the pusher has it write one
 * pushStart record when the stream is established and one pushStop record when it ends.
 * v2 records describe the RTMP push, v3 records the pushes over the RTC channel.  Every
 * record is posted to the media-log endpoint through requestLiveLog.
 *
 * One mutex guards the pending pushWatch records, the two sample blocks, the event source
 * and the four written flags, so the collector and stop writers on other threads never
 * lose, double or half-read a record; posts are serialised so a stop's flushed pushWatch
 * upload goes out before its pushStop.  Records are formatted to their full length.  No
 * log line quotes a record or a push URL (the URL carries the stream key). */
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class IMediaLogEvent;
class zub_publisher_event;
struct PusherParams;

/* The collector's clock: a 32-bit millisecond tick count (CLOCK_MONOTONIC) and the pause
 * between passes.  Tests replace both so a long timeline runs at once. */
struct PublisherLogClock {
	std::function<uint32_t()> ticks;
	std::function<void(uint32_t ms)> pause;
	static PublisherLogClock System();
};

/* The host facts the records describe; tests replace them so records are reproducible. */
struct PublisherLogProbes {
	int32_t (*cpu_usage)();       /* get_system_cpu_usage */
	int32_t (*mem_usage)();       /* get_process_mem_usage */
	int32_t (*battery_percent)(); /* getSystemBatteryLifePercent */
	const char *(*battery_flag)(); /* getSystemBatteryFlag */
	uint64_t (*resident_size)();  /* os_get_proc_resident_size, bytes */
	std::string (*network_type)(); /* GetNetworkType */
};
/* Null restores the real probes.  Collectors made afterwards use the new ones. */
void SetPublisherLogProbes(const PublisherLogProbes *probes);

/* Test seam: called with every record a publisher log posts (type, form text, sign text)
 * just before it is posted, on the posting thread.  Null: none. */
typedef void (*PublisherLogPostObserver)(const char *type, const std::string &form,
					 const std::string &sign, void *param);
void SetPublisherLogPostObserver(PublisherLogPostObserver observer, void *param);

/* One sample of the values read as changes (positions 1, 2, 12, 13, 14, 37, 38, 39, 41)
 * and of positions 30 and 31. */
struct PublisherSample {
	int64_t sent_bytes = 0;  /* 1 */
	int32_t sent_packets = 0; /* 2 */
	int64_t video_bytes = 0; /* 12 */
	int64_t audio_bytes = 0; /* 13 */
	int64_t other_bytes = 0; /* 14 */
	int32_t video_frames = 0; /* 37 */
	int32_t audio_frames = 0; /* 38 */
	int32_t dropped_frames = 0; /* 39 */
	int32_t retransmits = 0; /* 41 */
	int32_t send_rate = 0;   /* 30 */
	int32_t receive_rate = 0; /* 31 */
};

class zub_publisher_log
{
      public:
	/* Starts the collector thread at once: the first heartbeat goes out on its first
	 * pass, the first pushWatch record one interval later.  v3 selects the v3 records. */
	zub_publisher_log(const char *publisher_type, const char *room_id, int32_t user_id,
			  int32_t interval_s, bool v3, int32_t business_type, int32_t provider,
			  PublisherLogClock clock = PublisherLogClock::System());
	/* Wakes and joins the collector; pending pushWatch records that no stop flushed are
	 * dropped. */
	~zub_publisher_log();
	zub_publisher_log(const zub_publisher_log &) = delete;
	zub_publisher_log &operator=(const zub_publisher_log &) = delete;

	/* The zero-send sink (not owned; the pusher itself). */
	void SetEventSource(IMediaLogEvent *sink);
	/* The statistics sampled (not owned); null: records carry 0, false and empty texts. */
	void SetPublisherEvent(zub_publisher_event *source);
	/* The push encode size and the output size the records carry, from the pusher's
	 * parameters. */
	void SetPushSizes(const PusherParams &params);
	/* The RTC channel's name; it enters no record. */
	void SetChannelName(const char *name);

	void SignalEvent();
	void ResetEventFlag();
	/* Lets the collector end at its next pass. */
	void Stop();

	/* The start and stop records; each is written at most once per collector, later
	 * calls do nothing.  url is the push URL (null: empty). */
	void WritePushStartV2(const char *url);
	void WritePushStopV2(int32_t code);
	void WritePushStartV3(const char *url, int32_t width, int32_t height);
	void WritePushStopV3(int32_t code);

	/* The collector's sampling and formatting of one pushWatch record, which it then
	 * queues (and flushes at six).  Exposed for the record tests. */
	std::string WritePushWatchV2();
	std::string WritePushWatchV3();

      private:
	void collect();
	void FlushWatchRecords();
	void PostRecord(const char *type, const std::string &form, const std::string &sign);
	/* Appends a formatted pushWatch record, flushes at six, and for v2 runs the
	 * zero-send test on the change of the bytes sent. */
	void QueueWatchRecord(const std::string &record, bool nothing_sent);

	std::thread thread_;
	std::atomic<bool> run_{false};
	const int32_t batch_size_ = 6;
	const int32_t interval_s_;
	const bool v3_;
	const int32_t business_type_;
	const int32_t user_id_;
	const std::string room_id_;
	const std::string publisher_type_;
	const int32_t provider_;
	const std::string network_type_;
	const PublisherLogClock clock_;
	const PublisherLogProbes probes_;

	/* Guards everything below up to the event object. */
	std::mutex mutex_;
	std::vector<std::string> pending_;
	IMediaLogEvent *sink_ = nullptr;
	zub_publisher_event *source_ = nullptr;
	int32_t encode_width_ = 0, encode_height_ = 0;
	int32_t output_width_ = 0, output_height_ = 0;
	bool start_v2_written_ = false, stop_v2_written_ = false;
	bool start_v3_written_ = false, stop_v3_written_ = false;
	std::string push_url_;
	bool has_push_url_ = false;
	uint32_t push_start_time_ = 0;
	int32_t zero_send_count_ = 0;
	bool zero_send_reported_ = false;
	PublisherSample previous_, current_;
	std::string channel_name_;

	/* Keeps uploads in order: a stop's flush before its record. */
	std::mutex post_mutex_;

	std::mutex event_mutex_;
	std::condition_variable event_condition_;
	bool event_set_ = false;
};
