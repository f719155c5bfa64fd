/* tvc::CTaviMutex: the play-list dialog's lock, remembering the thread that locked it
 * last.  Any thread. */
#pragma once

#include <mutex>
#include <thread>

namespace tvc
{

class CTaviMutex
{
      public:
	CTaviMutex() = default;
	virtual ~CTaviMutex() = default;
	CTaviMutex(const CTaviMutex &) = delete;
	CTaviMutex &operator=(const CTaviMutex &) = delete;

	/* Waits without a time-out, then records the caller as the last owner. */
	void Lock();
	void Unlock();
	/* The thread that locked it last (a default id before the first lock). */
	std::thread::id LastOwner() const { return m_owner; }

      private:
	std::mutex m_mutex;
	std::thread::id m_owner;
};

} // namespace tvc
