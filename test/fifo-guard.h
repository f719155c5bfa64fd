/* A FIFO for tests of what a scene may name instead of a file, and a bounded run of a call
 * that might block opening or reading it.  When the call has not returned in time, the
 * FIFO is opened for writing and closed again and again: that ends an open() waiting for
 * a writer and a read() waiting for data (the reader sees the end), so a build that still
 * waits on the FIFO fails the test instead of hanging the suite. */
#pragma once

#include "time-scale.h"
#include "unique-temp-dir.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

/* A FIFO in the process's temporary folder, removed at the end of its scope. */
struct TestFifo {
	std::string path;
	explicit TestFifo(const std::string &name) : path(unique_temp_dir() + name)
	{
		unlink(path.c_str());
		if (mkfifo(path.c_str(), 0600) != 0)
			path.clear();
	}
	~TestFifo()
	{
		if (!path.empty())
			unlink(path.c_str());
	}
	TestFifo(const TestFifo &) = delete;
	TestFifo &operator=(const TestFifo &) = delete;

	/* Opens the FIFO for writing without waiting and closes it: a reader waiting in
	 * open() goes on and then reads the end.  Nothing when no reader has it open. */
	void release_readers() const
	{
		int fd = open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
		if (fd >= 0)
			close(fd);
	}
};

/* Runs call on a thread of its own.  True when it returned within ms (scaled by the test
 * time factor).  Otherwise the FIFO's readers are released until the call returns (for at
 * most a minute, after which the thread is left detached) and the result is false. */
inline bool returns_within(const TestFifo &fifo, int ms, const std::function<void()> &call)
{
	auto done = std::make_shared<std::atomic<bool>>(false);
	std::thread runner([call, done] {
		call();
		*done = true;
	});
	const auto deadline =
	    std::chrono::steady_clock::now() + scaled(std::chrono::milliseconds(ms));
	while (!*done && std::chrono::steady_clock::now() < deadline)
		std::this_thread::sleep_for(std::chrono::milliseconds(10));
	if (*done) {
		runner.join();
		return true;
	}
	const auto give_up = std::chrono::steady_clock::now() + std::chrono::minutes(1);
	while (!*done && std::chrono::steady_clock::now() < give_up) {
		fifo.release_readers();
		std::this_thread::sleep_for(std::chrono::milliseconds(20));
	}
	if (*done)
		runner.join();
	else
		runner.detach();
	return false;
}
