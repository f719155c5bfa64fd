/* The push-failure prompt of the main window: "结束直播" or "尝试重连", with a count-down
 * that retries by itself when the host does not answer.  The window answers at once
 * whichever is chosen: the stops that reach the service go to the work pool. */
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
	m_promptAllowed = 0;
	if (strInfo.isEmpty())
		strInfo = QString::fromUtf8("当前网络状况不佳，是否继续直播？");
	blog(100, "==== ERROR: popUpPrompt %s", strInfo.toUtf8().constData());

	TAVIMessageBox box(nullptr, true);
	box.AddButton(QString::fromUtf8("结束直播"), true);
	box.AddButton(QString::fromUtf8("尝试重连"), false);
	const int result = box.Exec(QString::fromUtf8("错误"), strInfo, s_promptSeconds, 1);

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
