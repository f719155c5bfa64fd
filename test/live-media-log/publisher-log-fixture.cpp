/* The publisher log tests' event sources, host, clocks and post recorder. */
#include "publisher-log-fixture.h"

#include "media-log-request.h"

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

namespace
{

// Replaces what the publisher log reads from its surroundings with values a test controls, and
// records what it posts. FixedHost and PostRecorder install shared hooks in their constructors and
// clear them in their destructors, so two overlapping objects of one kind would disturb each
// other. The clocks are handed over as a pair of functions, ticks and pause.
int32_t fixed_cpu = 37;

const PublisherLogProbes fixed_probes = {
    []() { return fixed_cpu; },
    []() { return (int32_t)123; },
    []() { return (int32_t)25500; },
    []() { return "unknow"; },
    []() { return (uint64_t)300 << 20; },
    []() { return std::string("Ethernet"); },
};

} // namespace

FixedHost::FixedHost(int32_t cpu)
{
	fixed_cpu = cpu;
	SetPublisherLogProbes(&fixed_probes);
	SetMediaLogRequestSources([]() { return (int64_t)1765700000123; },
				  []() { return (int32_t)417; });
}

FixedHost::~FixedHost()
{
	SetPublisherLogProbes(nullptr);
	SetMediaLogRequestSources(nullptr, nullptr);
}

PublisherLogClock IdleClock()
{
	PublisherLogClock clock;
	clock.ticks = []() { return (uint32_t)4294967295u; };
	// Ignores the requested length; the short real sleep keeps a polling caller from spinning.
	clock.pause = [](uint32_t) { std::this_thread::sleep_for(std::chrono::milliseconds(1)); };
	return clock;
}

PublisherLogClock VirtualClock::clock()
{
	PublisherLogClock clock;
	// Both functions hold this object's address, so it must outlive every copy of the returned
	// clock.
	clock.ticks = [this]() { return now(); };
	clock.pause = [this](uint32_t ms) {
		{
			std::lock_guard<std::mutex> lock(mutex_);
			// The sum is 64-bit so that it cannot wrap. A pause that would pass the limit adds
			// nothing: with limit 10000 and elapsed 9990, a pause of 20 parks the clock at 9990.
			if ((uint64_t)elapsed_ + ms <= limit_) {
				elapsed_ += ms;
				return;
			}
			parked_ = true;
			parked_condition_.notify_all();
		}
		std::this_thread::sleep_for(std::chrono::milliseconds(1));
	};
	return clock;
}

bool VirtualClock::wait_parked(int timeout_ms)
{
	std::unique_lock<std::mutex> lock(mutex_);
	return parked_condition_.wait_for(lock, std::chrono::milliseconds(timeout_ms),
					  [this]() { return parked_; });
}

uint32_t VirtualClock::now()
{
	std::lock_guard<std::mutex> lock(mutex_);
	// Unsigned addition wraps: after 5000 ms the ticks are 0.
	return kStart + elapsed_;
}

PostRecorder::PostRecorder()
{
	SetPublisherLogPostObserver(observe, this);
}

PostRecorder::~PostRecorder()
{
	SetPublisherLogPostObserver(nullptr, nullptr);
}

std::vector<PostedRecord> PostRecorder::posted()
{
	std::lock_guard<std::mutex> lock(mutex_);
	return posted_;
}

void PostRecorder::observe(const char *type, const std::string &form, const std::string &sign,
			   void *param)
{
	PostRecorder *self = static_cast<PostRecorder *>(param);
	std::lock_guard<std::mutex> lock(self->mutex_);
	self->posted_.push_back({type, form, sign});
}

std::string Golden(const std::string &name, const std::string &actual)
{
	const std::string path = std::string(TAVI_GOLDEN_DIR) + "/" + name;
	const char *update = getenv("TAVI_UPDATE_GOLDEN");
	if (update && std::string(update) == "1") {
		std::ofstream(path, std::ios::binary) << actual;
		return actual;
	}
	std::ifstream in(path, std::ios::binary);
	std::stringstream text;
	text << in.rdbuf();
	// A golden file that cannot be opened gives an empty text.
	return text.str();
}
