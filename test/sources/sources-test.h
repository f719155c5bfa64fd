/* Shared pieces of the source tests: a fixture that runs each test inside a fresh core
 * with test source and filter types registered, a journal of the callbacks the types
 * receive, and helpers for signals and the destruction queue. */
#pragma once

#include "zub-source-internal.h"
#include "log-capture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

/* What every test type keeps per source. */
struct TestData {
	zub_source_t *source;
	uint32_t width = 0;
	uint32_t height = 0;
	int updates = 0;
	std::vector<zub_source_t *> active_children;
	std::vector<zub_source_t *> hidden_children;
	/* A test may ask the next update to request one more. */
	bool update_again = false;
	int64_t media_time = 0;
};

/* The journal of callbacks, as "name:event" texts, in the order they ran. */
class Journal
{
      public:
	static Journal &get()
	{
		static Journal journal;
		return journal;
	}
	void add(zub_source_t *source, const std::string &event)
	{
		const char *name = source ? source->context.name : nullptr;
		std::lock_guard<std::mutex> lock(mutex_);
		events_.push_back(std::string(name ? name : "?") + ":" + event);
		if (event == "destroy")
			destroy_threads_.push_back(std::this_thread::get_id());
	}
	std::vector<std::string> events()
	{
		std::lock_guard<std::mutex> lock(mutex_);
		return events_;
	}
	std::vector<std::thread::id> destroy_threads()
	{
		std::lock_guard<std::mutex> lock(mutex_);
		return destroy_threads_;
	}
	size_t count(const std::string &event)
	{
		std::vector<std::string> all = events();
		return (size_t)std::count(all.begin(), all.end(), event);
	}
	void clear()
	{
		std::lock_guard<std::mutex> lock(mutex_);
		events_.clear();
		destroy_threads_.clear();
	}

      private:
	std::mutex mutex_;
	std::vector<std::string> events_;
	std::vector<std::thread::id> destroy_threads_;
};

inline TestData *data_of(zub_source_t *source)
{
	return static_cast<TestData *>(source->context.data);
}

/* Type ids of the test types. */
#define T_VIDEO "test_video"         /* synchronous video input, 64x32 */
#define T_CUSTOM "test_custom"       /* video input drawn without an effect */
#define T_AUDIO "test_audio"         /* audio-only input */
#define T_ASYNC "test_async"         /* async video input */
#define T_NODATA "test_nodata"       /* create fails */
#define T_NODUP "test_nodup"         /* never duplicated */
#define T_MEDIA "test_media"         /* media and interaction slots, no interaction flag */
#define T_INTERACT "test_interact"   /* media and interaction slots and the flag */
#define T_FILTER "test_filter"       /* video filter that passes its input through */
#define T_SIZED_FILTER "test_sized"  /* video filter with its own size 10x20 */
#define T_NORENDER_FILTER "test_nrf" /* video filter without a render callback */
#define T_ASYNC_FILTER "test_async_filter"
#define T_TEXTURE_FILTER "test_texture_filter" /* draws its input through a texture pass */
#define T_DIRECT_FILTER "test_direct_filter"   /* allows drawing its input directly */
#define T_AUDIO_FILTER "test_audio_filter"

void register_test_types();

class SourcesTest : public ::testing::Test
{
      protected:
	void SetUp() override
	{
		ASSERT_TRUE(zub_startup("en-US", nullptr, nullptr));
		register_test_types();
		Journal::get().clear();
	}
	void TearDown() override
	{
		if (zub_initialized())
			zub_shutdown();
	}

	/* Every queued second destruction stage has run (the wait answers whether there
	 * was anything to run, which the tests do not need). */
	static void drain() { os_task_queue_wait(zub->destruction_task_thread); }

	LogCapture log;
};

/* Counts the emissions of one signal on a handler while alive. */
class SignalCounter
{
      public:
	/* A counter on the core-wide handler. */
	SignalCounter(signal_handler_t *handler, const char *signal)
	    : handler_(handler), signal_(signal)
	{
		signal_handler_connect(handler_, signal_, &SignalCounter::callback, this);
	}
	/* A counter on a source's own handler; it holds the source, since the handler goes
	 * with it. */
	SignalCounter(zub_source_t *source, const char *signal)
	    : SignalCounter(zub_source_get_signal_handler(source), signal)
	{
		held_ = zub_source_get_ref(source);
	}
	~SignalCounter()
	{
		signal_handler_disconnect(handler_, signal_, &SignalCounter::callback, this);
		zub_source_release(held_);
	}
	int count() const { return count_.load(); }
	std::vector<std::thread::id> threads()
	{
		std::lock_guard<std::mutex> lock(mutex_);
		return threads_;
	}

      private:
	static void callback(void *param, calldata_t *data)
	{
		SignalCounter *self = static_cast<SignalCounter *>(param);
		self->count_++;
		std::lock_guard<std::mutex> lock(self->mutex_);
		self->threads_.push_back(std::this_thread::get_id());
		void *source = nullptr;
		calldata_get_ptr(data, "source", &source);
		self->source_ = source;
		const char *name = nullptr;
		if (calldata_get_string(data, "new_name", &name))
			self->new_name = name ? name : "";
		if (calldata_get_string(data, "prev_name", &name))
			self->prev_name = name ? name : "";
		long long flags = 0;
		if (calldata_get_int(data, "flags", &flags))
			self->flags = flags;
		bool enabled = false;
		if (calldata_get_bool(data, "enabled", &enabled))
			self->enabled = enabled;
	}

	signal_handler_t *handler_;
	const char *signal_;
	zub_source_t *held_ = nullptr;
	std::atomic<int> count_{0};
	std::mutex mutex_;
	std::vector<std::thread::id> threads_;
	void *source_ = nullptr;

      public:
	std::string new_name, prev_name;
	long long flags = -1;
	bool enabled = false;
	void *source() const { return source_; }
};

/* Names of the filters of a source in enumeration order (last position first). */
std::vector<std::string> filter_names(zub_source_t *source);
/* Names of the filters in list order, position 0 first, and each one's target. */
std::vector<std::string> chain_of(zub_source_t *source);
