/* The IM client's bounded queue of received texts. */
#include "im-text-queue.h"

#include <utility>

ImTextQueue::ImTextQueue(size_t maxTexts, size_t maxBytes)
    : maxTexts_(maxTexts), maxBytes_(maxBytes)
{
}

void ImTextQueue::DropOldest(std::deque<Entry> &from)
{
	bytes_ -= from.front().text.size();
	from.pop_front();
	++dropped_;
}

ImTextQueue::Pushed ImTextQueue::Push(std::string text, bool chat)
{
	std::lock_guard<std::mutex> lock(mutex_);
	const uint64_t before = dropped_;
	if (text.size() > maxBytes_) {
		++dropped_;
	} else {
		bytes_ += text.size();
		(chat ? chats_ : others_).push_back(Entry{std::move(text), next_seq_++});
		// The new text is already queued and may itself go: with maxTexts_ 2 and two others
		// waiting, an arriving chat is dropped.
		while (chats_.size() + others_.size() > maxTexts_ || bytes_ > maxBytes_)
			DropOldest(chats_.empty() ? others_ : chats_);
	}
	Pushed result;
	result.dropped = (size_t)(dropped_ - before);
	result.firstDrop = before == 0 && result.dropped > 0;
	// One wake per busy spell: consuming_ stays true until Pop finds both queues empty, so pushes
	// meanwhile start no second consumer.
	if (!consuming_ && (!chats_.empty() || !others_.empty())) {
		consuming_ = true;
		result.wake = true;
	}
	return result;
}

bool ImTextQueue::Pop(std::string &text)
{
	std::lock_guard<std::mutex> lock(mutex_);
	std::deque<Entry> *from = nullptr;
	// Merges the two queues by seq: chats 0 and 3 with other 1 leave as 0, 1, 3.
	if (!chats_.empty() && (others_.empty() || chats_.front().seq < others_.front().seq))
		from = &chats_;
	else if (!others_.empty())
		from = &others_;
	if (!from) {
		consuming_ = false;
		return false;
	}
	text = std::move(from->front().text);
	// Measured on text, since the moved-from entry has no reliable size.
	bytes_ -= text.size();
	from->pop_front();
	return true;
}

void ImTextQueue::Clear()
{
	std::lock_guard<std::mutex> lock(mutex_);
	// consuming_ is left as it is: a consumer already started still goes idle through an empty
	// Pop.
	chats_.clear();
	others_.clear();
	bytes_ = 0;
}

uint64_t ImTextQueue::TakeDropped()
{
	std::lock_guard<std::mutex> lock(mutex_);
	return std::exchange(dropped_, 0);
}
