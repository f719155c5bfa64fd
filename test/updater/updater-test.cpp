/* The updater tests' shared stand-in, log capture and end recorder. */
#include "updater-test.h"

#include "updater-ends.h"

#include <QtGlobal>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace
{

// Lets the updater tests observe code running in their own process. The Qt message handler and the
// updater's end hook are plain functions, so what they collect sits in globals, each list behind
// its own mutex. LogCapture and EndRecorder empty their list and install their callback when built
// and remove it when destroyed, so two of the same kind must not overlap.
std::mutex capture_mutex;
std::vector<QString> captured;

void capture_handler(QtMsgType, const QMessageLogContext &, const QString &msg)
{
	std::lock_guard<std::mutex> lock(capture_mutex);
	captured.push_back(msg);
}

std::mutex ends_mutex;
std::vector<EndRecorder::End> recorded_ends;

void record_end(int status, pid_t started)
{
	// Stays -1 when nothing was started or the child did not end in time; otherwise it is the raw
	// waitpid() status, to be read with WIFEXITED and its kin.
	int child_status = -1;
	if (started > 0) {
		/* Bounded: a fake program that hangs fails the test instead of blocking it. */
		for (int i = 0; i < 1000; i++) {
			// WNOHANG returns 0 while the child runs, so the loop gives up after about 1000 x 10
			// ms, or 10 seconds.
			if (waitpid(started, &child_status, WNOHANG) == started)
				break;
			std::this_thread::sleep_for(std::chrono::milliseconds(10));
		}
	}
	// Taken only after the wait, so ends() is not blocked meanwhile.
	std::lock_guard<std::mutex> lock(ends_mutex);
	recorded_ends.push_back({status, started, child_status});
}

} // namespace

LiveServiceRunner &UpdaterStandIn()
{
	// Runs once, on first use, and the object is not deleted.
	static LiveServiceRunner *service = [] {
		auto *s = new LiveServiceRunner;
		if (!s->start())
			ADD_FAILURE() << "the live-service stand-in did not start";
		setenv("TAVI_CA_BUNDLE", s->ca_path().c_str(), 1);
		return s;
	}();
	return *service;
}

void PutUpdateFile(const std::string &name, const std::string &bytes)
{
	WriteFileBytes(UpdaterStandIn().update_dir() + "/" + name, bytes);
}

std::string ReadFileBytes(const std::string &path)
{
	std::ifstream in(path, std::ios::binary);
	return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteFileBytes(const std::string &path, const std::string &bytes, bool executable)
{
	std::ofstream out(path, std::ios::binary | std::ios::trunc);
	out.write(bytes.data(), (std::streamsize)bytes.size());
	out.close();
	if (executable)
		chmod(path.c_str(), 0700);
}

LogCapture::LogCapture()
{
	std::lock_guard<std::mutex> lock(capture_mutex);
	captured.clear();
	qInstallMessageHandler(capture_handler);
}

LogCapture::~LogCapture()
{
	// Brings back Qt's default handler, not one installed before the capture.
	qInstallMessageHandler(nullptr);
}

std::vector<QString> LogCapture::lines() const
{
	std::lock_guard<std::mutex> lock(capture_mutex);
	return captured;
}

bool LogCapture::contains(const QString &line) const
{
	for (const QString &l : lines())
		if (l == line)
			return true;
	return false;
}

EndRecorder::EndRecorder()
{
	std::lock_guard<std::mutex> lock(ends_mutex);
	recorded_ends.clear();
	SetUpdaterEndHook(record_end);
}

EndRecorder::~EndRecorder()
{
	SetUpdaterEndHook(nullptr);
}

std::vector<EndRecorder::End> EndRecorder::ends() const
{
	std::lock_guard<std::mutex> lock(ends_mutex);
	return recorded_ends;
}
