/* IMediaLogEvent: what a pusher offers its publisher log, the one report that the push
 * sends nothing.  The RTMP and RTC pushers implement it. */
#pragma once

class IMediaLogEvent
{
      public:
	virtual ~IMediaLogEvent() = default;
	/* Called at most once per publisher log, on its collector thread, after four
	 * pushWatch records in a row found no byte sent. */
	virtual void onMediaLogPushZeroError() = 0;
};
