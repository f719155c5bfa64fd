/* GuiCallGate: lets a worker thread run a function on the interface thread and wait for
 * it, with a way out for the owner's destruction.  A blocking queued invocation would hang
 * when the interface thread is itself waiting for that worker (an owner joining its pool
 * in its destructor); closing the gate first releases every waiter and drops every call
 * not yet run, so a waiter never outlives the owner's wait for it. */
#pragma once

#include <QObject>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

class GuiCallGate
{
      public:
	/* context: the object on the interface thread that carries the calls (it outlives
	 * the gate or drops them with itself). */
	explicit GuiCallGate(QObject *context);
	GuiCallGate(const GuiCallGate &) = delete;
	GuiCallGate &operator=(const GuiCallGate &) = delete;

	/* Runs fn on the context's thread and returns after it ran: true.  On that thread
	 * itself fn runs in place.  False when the gate is (or becomes) closed before fn
	 * ran: fn then never runs.  Any thread. */
	bool Call(const std::function<void()> &fn);
	/* Closes the gate for good: waiting calls return false at once and queued ones are
	 * dropped.  The context's thread. */
	void Close();
	bool Closed() const;

      private:
	struct State {
		mutable std::mutex mutex;
		std::condition_variable changed;
		bool closed = false;
	};
	QObject *const context_;
	const std::shared_ptr<State> state_;
};
