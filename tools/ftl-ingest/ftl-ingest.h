/* The test ingest for the FTL kit stand-in (deps/ftl): listens on 127.0.0.1, checks the
 * stream key of each client, answers pings, writes the video units it gets as an Annex B
 * H.264 file and counts the Opus packets.  It can drop a client after a number of video
 * frames, to make an unexpected disconnect.
 *
 * One client at a time, served on the ingest's own thread from start() to stop() or
 * destruction; the counters may be read from any thread. */
#pragma once

#include <atomic>
#include <string>
#include <thread>

struct FtlIngestOptions {
	std::string key;           /* the one accepted stream key */
	std::string h264_path;     /* the Annex B file, truncated by start() */
	int port = 0;              /* 0: a free port */
	int drop_after_frames = 0; /* close the link after this many video frames (0: never) */
};

class FtlIngest
{
      public:
	explicit FtlIngest(FtlIngestOptions options) : options_(std::move(options)) {}
	~FtlIngest() { stop(); }
	FtlIngest(const FtlIngest &) = delete;
	FtlIngest &operator=(const FtlIngest &) = delete;

	/* Listens and starts serving; false when the socket or the file could not be set up. */
	bool start();
	/* Ends serving; the file is complete afterwards.  Safe to call twice. */
	void stop();

	int port() const { return port_; }
	/* Clients that presented the right key, and those that did not. */
	int sessions() const { return sessions_.load(); }
	int refused() const { return refused_.load(); }
	/* Clients whose link has ended, however it ended. */
	int sessions_ended() const { return ended_.load(); }
	/* Clients that said goodbye before leaving. */
	int goodbyes() const { return goodbyes_.load(); }
	long long video_units() const { return video_units_.load(); }
	/* Video units carrying the end-of-frame flag. */
	long long video_frames() const { return video_frames_.load(); }
	long long opus_packets() const { return opus_packets_.load(); }

	/* Waits (bounded, polling) until n sessions have ended. */
	bool wait_sessions_ended(int n, int timeout_ms) const;

      private:
	void run();
	void serve(int client);
	bool check_key(int client);

	FtlIngestOptions options_;
	int port_ = 0;
	int listener_ = -1;
	int wake_[2] = {-1, -1};
	int file_ = -1;
	std::thread thread_;
	std::atomic<int> sessions_{0}, refused_{0}, ended_{0}, goodbyes_{0};
	std::atomic<long long> video_units_{0}, video_frames_{0}, opus_packets_{0};
};
