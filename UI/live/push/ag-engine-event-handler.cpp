// The RTC engine's channel events: logs, seats, co-host reports, statistics and the main
// window's notifications.
#include "ag-engine-event-handler.h"

#include "agora-media-log.h"
#include "link-seat-table.h"
#include "user-voice-call.h"
#include "video-manage-friends.h"

#include "util/base.h"

#include <QString>

// Both pointers change under one lock, and the callbacks that use them hold the same mutex
// throughout. Once this returns, no callback is still working with the old sink, so its owner may
// destroy it after passing null or another sink here.
void CAGEngineEventHandler::SetEventTargets(CAgoraMediaLog *sink, QObject *target)
{
	std::lock_guard<std::mutex> lock(targets_mutex_);
	sink_ = sink;
	target_ = target;
}

// The slot is looked up by name at run time, so it has to be invokable on the target without
// arguments, and a renamed slot is not caught when compiling. When the caller is already on the
// target's thread, the slot runs directly with targets_mutex_ held and must not call
// SetEventTargets.
void CAGEngineEventHandler::Notify(const char *slot)
{
	std::lock_guard<std::mutex> lock(targets_mutex_);
	if (target_)
		QMetaObject::invokeMethod(target_, slot, Qt::AutoConnection);
}

void CAGEngineEventHandler::onWarning(int warn, const char *msg)
{
	blog(LOG_INFO, "===== CAGEngineEventHandler::onWarning: %d, msg: %s", warn, msg ? msg : "");
}

void CAGEngineEventHandler::onError(int err, const char *msg)
{
	blog(LOG_INFO, "===== CAGEngineEventHandler::onWarning: %d, msg: %s", err, msg ? msg : "");
	/* The SDK's text dies with the callback: the queued call carries a copy. */
	const QString text = QString::fromUtf8(msg ? msg : "");
	std::lock_guard<std::mutex> lock(targets_mutex_);
	if (target_)
		QMetaObject::invokeMethod(target_, "onAgoraError", Qt::AutoConnection,
					  Q_ARG(int, err), Q_ARG(QString, text));
}

void CAGEngineEventHandler::onJoinChannelSuccess(const char *channel, agora::rtc::uid_t uid,
						 int elapsed)
{
	blog(LOG_INFO, "===== join channel: %s, uid: %u, elapsed: %d", channel ? channel : "", uid,
	     elapsed);
	CVideoManageFriends::get_instance().OnJoinChannel(channel, uid);
}

void CAGEngineEventHandler::onRejoinChannelSuccess(const char *channel, agora::rtc::uid_t uid,
						   int elapsed)
{
	blog(LOG_INFO, "===== onRejoinChannelSuccess: %s, uid: %u, elapsed: %d",
	     channel ? channel : "", uid, elapsed);
}

void CAGEngineEventHandler::onLeaveChannel(const agora::rtc::RtcStats &)
{
	blog(LOG_INFO, "===== onLeaveChannel leave channel");
	// The seats are cleared first, so OnLeaveChannel runs with the table already emptied.
	LinkSeatTable::Clear();
	CVideoManageFriends::get_instance().OnLeaveChannel();
}

void CAGEngineEventHandler::onUserJoined(agora::rtc::uid_t uid, int elapsed)
{
	blog(LOG_INFO, "===== user: %u join, elapsed: %d", uid, elapsed);
	// Take runs before the join report, and onUserOffline releases only after the leave report, so
	// neither report runs outside the span between the two seat calls.
	LinkSeatTable::Take(uid);
	CUserVoiceCall::GetInstance()->OnLinkUserJoined(uid);
}

void CAGEngineEventHandler::onUserOffline(agora::rtc::uid_t uid, int reason)
{
	blog(LOG_INFO, "=====  onUserOffline user: %u leave, reason: %d", uid, reason);
	CUserVoiceCall::GetInstance()->OnLinkUserLeft(uid);
	LinkSeatTable::Release(uid);
}

void CAGEngineEventHandler::onConnectionInterrupted()
{
	Notify("onAgoraConnectionInterrupted");
}

void CAGEngineEventHandler::onConnectionLost()
{
	Notify("onAgoraConnectionLost");
}

void CAGEngineEventHandler::onRequestToken()
{
	CUserVoiceCall::GetInstance()->RenewChannelKey();
}

// The expiring token is ignored: this warning and onRequestToken both start the same renewal.
void CAGEngineEventHandler::onTokenPrivilegeWillExpire(const char *)
{
	CUserVoiceCall::GetInstance()->RenewChannelKey();
}

void CAGEngineEventHandler::onRtcStats(const agora::rtc::RtcStats &stats)
{
	// Stored before the sink test and outside the lock, so TxBitrate stays current without a sink
	// and its readers never wait for this callback.
	tx_bitrate_.store(stats.txKBitRate);
	std::lock_guard<std::mutex> lock(targets_mutex_);
	if (!sink_)
		return;
	AgoraRtcStatsFigures figures;
	figures.duration = (int32_t)stats.duration;
	// A count above 2147483647 turns negative here, and CAgoraMediaLog::GetSentBytes undoes that
	// by reading it as unsigned: 3000000000 is kept as -1294967296 and comes back as 3000000000.
	figures.txBytes = (int32_t)stats.txBytes;
	figures.rxBytes = (int32_t)stats.rxBytes;
	figures.txKBitRate = stats.txKBitRate;
	figures.rxKBitRate = stats.rxKBitRate;
	figures.rxAudioKBitRate = stats.rxAudioKBitRate;
	figures.txAudioKBitRate = stats.txAudioKBitRate;
	figures.rxVideoKBitRate = stats.rxVideoKBitRate;
	figures.txVideoKBitRate = stats.txVideoKBitRate;
	figures.lastmileDelay = stats.lastmileDelay;
	figures.userCount = (int32_t)stats.userCount;
	figures.cpuAppUsage = stats.cpuAppUsage;
	figures.cpuTotalUsage = stats.cpuTotalUsage;
	// The sink takes its own mutex inside this call, so the lock order is targets_mutex_ first,
	// then the record's.
	sink_->StoreRtcStats(figures);
}

void CAGEngineEventHandler::onFirstLocalVideoFrame(int width, int height, int elapsed)
{
	blog(LOG_INFO, "===== onFirstLocalVideoFrame, width:%d, height:%d, elapsed:%d", width,
	     height, elapsed);
}

void CAGEngineEventHandler::onFirstRemoteVideoDecoded(agora::rtc::uid_t uid, int width,
						      int height, int elapsed)
{
	blog(LOG_INFO, "===== onFirstRemoteVideoDecoded, uid:%u width:%d, height:%d, elapsed:%d",
	     uid, width, height, elapsed);
}

void CAGEngineEventHandler::onFirstRemoteVideoFrame(agora::rtc::uid_t uid, int width,
						    int height, int elapsed)
{
	blog(LOG_INFO, "===== onFirstRemoteVideoFrame, uid:%u width:%d, height:%d, elapsed:%d",
	     uid, width, height, elapsed);
}

void CAGEngineEventHandler::onUserMuteAudio(agora::rtc::uid_t uid, bool muted)
{
	blog(LOG_INFO, "=====  onUserOffline %u, muted:%d", uid, (int)muted);
}
