/* The push-failure prompt of the main window: "结束直播" or "尝试重连", with a count-down
 * that retries by itself when the host does not answer.  One prompt at a time: failures
 * reported while it is open join it, and none reopens a show the host has ended.  The
 * window answers at once whichever is chosen: the stops that reach the service go to the
 * work pool. */
#include "mainframe.h"

#include "tavi-message-box.h"

#include <util/base.h>

#include <atomic>

namespace
{
std::atomic<int> s_promptSeconds{10};
}

void CMainFrame::SetPromptSeconds(int seconds)
{
	s_promptSeconds = seconds;
}

void CMainFrame::popUpPrompt(QString strInfo)
{
	blog(300, "popUpPrompt");
	if (strInfo.isEmpty())
		strInfo = QString::fromUtf8("当前网络状况不佳，是否继续直播？");
	/* One prompt at a time, whoever reports the failure: the host's answer to the open
	 * one answers this failure too.  A second box would run inside the first one's wait,
	 * and the first one's count-down would then retry a show the host had just ended. */
	if (m_promptAllowed == 0) {
		blog(300, "popUpPrompt: a prompt is open, the failure joins it: %s",
		     strInfo.toUtf8().constData());
		return;
	}
	/* A failure reported after the host ended the show (or of a push without a show)
	 * has no show to retry. */
	if (!LiveForHost()) {
		blog(300, "popUpPrompt: no show runs, nothing to retry: %s",
		     strInfo.toUtf8().constData());
		return;
	}
	m_promptAllowed = 0;
	blog(100, "==== ERROR: popUpPrompt %s", strInfo.toUtf8().constData());

	TAVIMessageBox box(nullptr, true);
	box.AddButton(QString::fromUtf8("结束直播"), true);
	box.AddButton(QString::fromUtf8("尝试重连"), false);
	const int result = box.Exec(QString::fromUtf8("错误"), strInfo, s_promptSeconds, 1);
	/* Ended while the box was open (the room's kick, the window's close): the host's end
	 * stands, the count-down restarts nothing. */
	if (!LiveForHost()) {
		blog(300, "popUpPrompt: the show ended while the prompt was open");
		m_promptAllowed = 1;
		return;
	}

	/* Nothing here waits on the service: the stops that reach it run on the work pool,
	 * in the order queued, so a retry's start on that pool comes after them. */
	m_stopReason = 14;
	StopPusherSoon();
	m_pushErrorFlag = 1;
	if (result == 1) {
		if (StartStreaming() == 0)
			MarkLiveStart(false);
	} else {
		QueueEndShow();
		UpdateLiveButton(3);
	}
	m_promptAllowed = 1;
}
