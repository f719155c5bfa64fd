/* The co-host requests of the link widgets off the interface thread: RunLinkCall for any
 * of them, RequestWaitListFor for the link and wait list, whose callbacks are then called
 * on the interface thread for a widget that still exists.  Both are counted while under
 * way. */
#pragma once

#include "service-call.h"
#include "user-voice-call.h"

#include <functional>
#include <memory>

class QObject;

/* Fetches the list off the interface thread and, unless receiver was destroyed first,
 * runs answered (when given) and then the given callbacks (each may be null) on the
 * interface thread with context, in the order the reply gives them.  answered runs also
 * when no host answered, as the last request's end.  context is the pointer the
 * callbacks expect (receiver itself, as its own class).  Interface thread. */
void RequestWaitListFor(QObject *receiver, void *context, LinkUserCallback link_user,
			LinkUserCallback wait_user, WaitCountCallback wait_count,
			LinkMapCallback link_map, OnlineTypeCallback online_type,
			std::function<void()> answered = nullptr);

/* The link requests sent and not yet answered or dropped. */
int LinkRequestsUnderWay();

/* A token that counts one request under way until its last copy is gone. */
std::shared_ptr<void> CountLinkRequest();

/* RunServiceCall, counted in LinkRequestsUnderWay. */
template <class Result>
void RunLinkCall(QObject *receiver, std::function<Result()> work,
		 std::function<void(const Result &)> done)
{
	std::shared_ptr<void> counted = CountLinkRequest();
	RunServiceCall<Result>(
	    receiver, [work, counted]() { return work(); },
	    [done, counted](const Result &result) { done(result); });
}
