/* ImTextQueue: the room IM texts that wait for the IM client's worker, bounded in number and
 * in bytes, so that a server that sends faster than the worker routes cannot grow the
 * studio's memory without end.
 *
 * Texts leave in arrival order.  When a new text would pass either bound, waiting texts are
 * dropped until it fits: the oldest chat text first (ImTextIsChat: a group whose units are
 * all plain chat lines) and, only while no chat text waits, the oldest of the others (gifts,
 * kicks, warnings and every other unit).  Every drop is counted.
 *
 * One producer and one consumer on different threads: every member locks.  The producer
 * starts the consumer when Push says so; the consumer then pops until Pop finds the queue
 * empty, which marks it idle again, so no text is left behind without a consumer. */
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>

class ImTextQueue
{
      public:
	static constexpr size_t kMaxTexts = 65536;
	static constexpr size_t kMaxBytes = 16u << 20;

	explicit ImTextQueue(size_t maxTexts = kMaxTexts, size_t maxBytes = kMaxBytes);

	struct Pushed {
		bool wake = false;      /* the consumer was idle: start it */
		size_t dropped = 0;     /* texts dropped to make room for this one */
		bool firstDrop = false; /* the first drop since TakeDropped */
	};
	/* Adds text; chat: whether it goes before the others when room is needed.  A text
	 * longer than the byte bound is dropped itself (counted). */
	Pushed Push(std::string text, bool chat);

	/* Takes the oldest text; false when none waits, which marks the consumer idle. */
	bool Pop(std::string &text);

	/* Drops every waiting text without counting it. */
	void Clear();

	/* The drops counted since the last call, and starts counting again from 0. */
	uint64_t TakeDropped();

      private:
	struct Entry {
		std::string text;
		uint64_t seq;
	};
	void DropOldest(std::deque<Entry> &from);

	const size_t maxTexts_, maxBytes_;
	std::mutex mutex_;
	std::deque<Entry> chats_, others_;
	size_t bytes_ = 0;
	uint64_t next_seq_ = 0;
	uint64_t dropped_ = 0;
	bool consuming_ = false;
};
