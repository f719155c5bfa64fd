/* A TCP relay on 127.0.0.1 that forwards a client's bytes to a server at no more than a set
 * number of bytes per second, and the server's bytes back unthrottled: a slow uplink for
 * tests of an output's congestion handling.
 *
 * The relay's sockets take small receive buffers, so the kernel holds little beyond the
 * pace and the client feels the back-pressure soon.  One client at a time; a new one is
 * taken once the last has gone.  Its own thread runs from start() to stop() or
 * destruction. */
#pragma once

#include <atomic>
#include <string>
#include <thread>

class PacingRelay
{
      public:
	/* target_port: the server on 127.0.0.1; bytes_per_second: the pace towards it. */
	PacingRelay(int target_port, int bytes_per_second)
	    : target_port_(target_port), bytes_per_second_(bytes_per_second)
	{
	}
	~PacingRelay() { stop(); }
	PacingRelay(const PacingRelay &) = delete;
	PacingRelay &operator=(const PacingRelay &) = delete;

	/* Listens on a free port and starts relaying; false when the socket could not be
	 * set up. */
	bool start();
	/* Ends the relay thread and closes every socket; safe to call twice. */
	void stop();

	int port() const { return port_; }
	/* "rtmp://127.0.0.1:<port>/live" */
	std::string rtmp_url() const
	{
		return "rtmp://127.0.0.1:" + std::to_string(port_) + "/live";
	}
	/* Changes the pace towards the server, from any thread. */
	void set_pace(int bytes_per_second) { bytes_per_second_ = bytes_per_second; }
	/* Bytes passed on to the server so far. */
	long long forwarded() const { return forwarded_.load(); }

      private:
	void run();
	void relay(int client);

	int target_port_;
	std::atomic<int> bytes_per_second_;
	int port_ = 0;
	int listener_ = -1;
	int wake_[2] = {-1, -1};
	std::thread thread_;
	std::atomic<long long> forwarded_{0};
};
