/* Helpers of the hotkey tests: a fixture running each test inside a fresh core with the
 * keyboard stand-in released, a log of hotkey callbacks and signals that other threads
 * may add to, and short names for key combinations. */
#pragma once

#include "core/core-test.h"
#include "keyboard.h"

#include <gmock/gmock.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

constexpr uint32_t SHIFT = ZUB_KEY_MODIFIER_SHIFT;
constexpr uint32_t CTRL = ZUB_KEY_MODIFIER_CONTROL;
constexpr uint32_t ALT = ZUB_KEY_MODIFIER_ALT;
constexpr uint32_t CMD = ZUB_KEY_MODIFIER_COMMAND;

inline zub_key_combination_t Combo(uint32_t modifiers, zub_key_t key)
{
	return zub_key_combination_t{modifiers, key};
}

/* "name+" for a press and "name-" for a release, or "signal:name" for a signal. */
class EventLog
{
      public:
	void Add(std::string event)
	{
		std::lock_guard<std::mutex> lock(mutex_);
		events_.push_back(std::move(event));
		changed_.notify_all();
	}

	std::vector<std::string> Events()
	{
		std::lock_guard<std::mutex> lock(mutex_);
		return events_;
	}

	void Clear()
	{
		std::lock_guard<std::mutex> lock(mutex_);
		events_.clear();
	}

	/* Waits until event has been logged count times; false when that did not happen
	 * within a bound far beyond any normal run (a hang, not a slow machine). */
	bool WaitFor(const std::string &event, size_t count = 1)
	{
		std::unique_lock<std::mutex> lock(mutex_);
		return changed_.wait_for(lock, std::chrono::seconds(20), [&] {
			size_t seen = 0;
			for (const std::string &e : events_)
				if (e == event)
					seen++;
			return seen >= count;
		});
	}

      private:
	std::mutex mutex_;
	std::condition_variable changed_;
	std::vector<std::string> events_;
};

inline void LogHotkey(void *data, zub_hotkey_id, zub_hotkey_t *hotkey, bool pressed)
{
	static_cast<EventLog *>(data)->Add(std::string(zub_hotkey_get_name(hotkey)) +
					   (pressed ? "+" : "-"));
}

class HotkeyTest : public CoreTest
{
      public:
	void SetUp() override
	{
		win_keyboard_reset();
		allocs_before = bnum_allocs();
		CoreTest::SetUp();
		signal_handler_t *handler = zub_get_signal_handler();
		signal_handler_connect(handler, "hotkey_register", LogSignal<0>, this);
		signal_handler_connect(handler, "hotkey_unregister", LogSignal<1>, this);
		signal_handler_connect(handler, "hotkey_bindings_changed", LogSignal<2>, this);
	}

	void TearDown() override
	{
		CoreTest::TearDown();
		win_keyboard_reset();
		EXPECT_EQ(bnum_allocs(), allocs_before) << "counted blocks left after shutdown";
	}

	/* A host hotkey whose presses and releases go to events. */
	zub_hotkey_id Register(const char *name)
	{
		return zub_hotkey_register_frontend(name, "description", LogHotkey, &events);
	}

	void Bind(zub_hotkey_id id, std::vector<zub_key_combination_t> combinations)
	{
		zub_hotkey_load_bindings(id, combinations.data(), combinations.size());
	}

	static void Inject(uint32_t modifiers, zub_key_t key, bool pressed)
	{
		zub_hotkey_inject_event(Combo(modifiers, key), pressed);
	}

	/* Presses a chord the way a keyboard delivers it: the modifiers first, then the key
	 * with them held. */
	static void Type(uint32_t modifiers, zub_key_t key)
	{
		if (modifiers)
			Inject(modifiers, ZUB_KEY_NONE, true);
		Inject(modifiers, key, true);
	}

	/* Only the callbacks' events, without the signals. */
	std::vector<std::string> Presses()
	{
		std::vector<std::string> presses;
		for (const std::string &e : events.Events())
			if (e.find(':') == std::string::npos)
				presses.push_back(e);
		return presses;
	}

	std::vector<std::string> Signals()
	{
		std::vector<std::string> signals;
		for (const std::string &e : events.Events())
			if (e.find(':') != std::string::npos)
				signals.push_back(e);
		return signals;
	}

	EventLog events;

      private:
	long allocs_before = 0;

	/* Logs "register:name", "unregister:name" or "bindings:name". */
	template <int signal> static void LogSignal(void *param, calldata_t *data)
	{
		static const char *const prefixes[] = {"register:", "unregister:", "bindings:"};
		HotkeyTest *self = static_cast<HotkeyTest *>(param);
		auto *hotkey = static_cast<zub_hotkey_t *>(calldata_ptr(data, "key"));
		const char *name = hotkey ? zub_hotkey_get_name(hotkey) : "(none)";
		self->events.Add(std::string(prefixes[signal]) + name);
	}
};
