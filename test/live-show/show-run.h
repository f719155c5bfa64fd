/* One run of the live show in the background for the tests: started in a process group of
 * its own (as from a terminal), its standard output and error in a log file that the test
 * reads while it runs.  Every wait is bounded. */
#pragma once

#include "peer-process.h"

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

class ShowRun
{
      public:
	/* log: the file its output goes to (emptied first). */
	explicit ShowRun(std::string log) : log_(std::move(log)) {}

	bool start(const std::vector<std::string> &args)
	{
		std::ofstream(log_, std::ios::trunc);
		return process_.start(args, log_);
	}

	std::string output() const
	{
		std::ifstream in(log_);
		return std::string(std::istreambuf_iterator<char>(in), {});
	}

	/* Waits until the output holds text; false when the time ran out or the show ended
	 * without it. */
	bool wait_for(const std::string &text, int timeout_ms = 60000)
	{
		return wait_until(
		    [&](const std::string &output) {
			    return output.find(text) != std::string::npos;
		    },
		    timeout_ms);
	}

	/* Waits until done(output) holds; false when the time ran out or the show ended
	 * without it. */
	template <typename Done> bool wait_until(Done done, int timeout_ms = 60000)
	{
		const auto end = deadline(timeout_ms);
		for (;;) {
			if (done(output()))
				return true;
			if (!process_.running() || std::chrono::steady_clock::now() > end)
				return done(output());
			std::this_thread::sleep_for(std::chrono::milliseconds(20));
		}
	}

	/* Waits until a status line says the stream has sent at least n frames: on a loaded
	 * machine the first ones may take a few seconds. */
	bool wait_frames_sent(long long n, int timeout_ms = 60000)
	{
		return wait_until(
		    [n](const std::string &output) {
			    return count_after(output, "frames sent ") >= n;
		    },
		    timeout_ms);
	}

	/* Lets the stream send `more` frames beyond what its last status line says, then ends
	 * the show with SIGTERM and waits for its end: a show whose length follows what it
	 * sent, not the clock.  False when the frames did not come or the show did not end. */
	bool end_after_more_frames(long long more, int timeout_ms = 60000)
	{
		const long long now = std::max(0LL, count_after(output(), "frames sent "));
		const bool sent = wait_frames_sent(now + more, timeout_ms);
		if (process_.pid() > 0)
			kill(process_.pid(), SIGTERM);
		return wait_end(timeout_ms) && sent;
	}

	/* The whole number after the last label in text; -1 when there is none. */
	static long long count_after(const std::string &text, const std::string &label)
	{
		const size_t at = text.rfind(label);
		return at == std::string::npos ? -1 : atoll(text.c_str() + at + label.size());
	}

	/* Waits until the show has ended; false when the time ran out (it is left running). */
	bool wait_end(int timeout_ms)
	{
		const auto end = deadline(timeout_ms);
		while (process_.running()) {
			if (std::chrono::steady_clock::now() > end)
				return false;
			std::this_thread::sleep_for(std::chrono::milliseconds(20));
		}
		return true;
	}

	peer::Process &process() { return process_; }

      private:
	static std::chrono::steady_clock::time_point deadline(int timeout_ms)
	{
		return std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
	}

	std::string log_;
	peer::Process process_;
};
