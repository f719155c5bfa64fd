/* CAgoraMediaLog: the RTC push statistics record, written and read under its mutex. */
#include "agora-media-log.h"

void CAgoraMediaLog::StoreRtcStats(const AgoraRtcStatsFigures &figures)
{
	std::lock_guard<std::mutex> lock(mutex_);
	figures_ = figures;
}

AgoraRtcStatsFigures CAgoraMediaLog::RtcStats() const
{
	std::lock_guard<std::mutex> lock(mutex_);
	return figures_;
}

int64_t CAgoraMediaLog::GetSentBytes() const
{
	std::lock_guard<std::mutex> lock(mutex_);
	return static_cast<int64_t>(static_cast<uint32_t>(figures_.txBytes));
}
