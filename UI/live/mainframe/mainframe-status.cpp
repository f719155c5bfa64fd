/* The main window's one-second refresh: the live duration on the start button, the
 * status line (network word, bitrate, frame rate, processor and memory loads; a failed
 * render while frames fail; between shows no push figures), the recording
 * duration and the host's guide texts, with the push figures
 * it reads. */
#include "mainframe.h"
#include "zub-render-failures.h"
#include "models/status-line.h"

#include "agora-object.h"
#include "normal-video-mode.h"

#include <util/base.h>
#include <util/platform.h>

#include <QLabel>
#include <QToolButton>

#include <random>

#include <sys/sysinfo.h>

/* The share of the system's memory in use, percent. */
static double SystemMemoryLoad()
{
	struct sysinfo info = {};
	const uint64_t total = sysinfo(&info) == 0 ? uint64_t(info.totalram) * info.mem_unit : 0;
	return status_line::MemoryLoad(total, os_get_sys_free_size());
}

void CMainFrame::UpdateDuration()
{
	ProfilerScope section("CMainFrame::UpdateDuration");
	const uint32_t now = TickCount();
	const uint32_t elapsed = now - m_liveStartTick;
	const uint32_t seconds = elapsed / 1000;
	const double cpu = m_cpuUsage ? os_cpu_usage_info_query(m_cpuUsage) : 0.0;
	const double memory = SystemMemoryLoad();

	if (m_bStreaming && m_liveClockShown) {
		m_liveButton->setText(
		    QString::fromStdString(status_line::FormatDuration(elapsed)));
		const double fps = zub_get_active_fps();
		const int bitrate = GetSendBytes();
		const int dropped = GetDroppedFrames();
		const char *word =
		    status_line::NetworkWord(dropped, m_lastDroppedFrames, PushCongested());
		const uint32_t failedFrames = zub_get_failed_render_frames();
		std::string status = status_line::FormatStatus(word, bitrate, fps, cpu, memory);
		if (failedFrames != m_lastFailedRenderFrames)
			status = status_line::WithRenderFailure(status);
		m_statusLabel->setText(QString::fromStdString(status));
		m_lastDroppedFrames = dropped;
		m_lastFailedRenderFrames = failedFrames;
		QueueGuideText(seconds);
	} else {
		/* Without a show the line tells the machine's own state, not a past show's. */
		m_statusLabel->setText(QString::fromStdString(
		    status_line::FormatIdleStatus(zub_get_active_fps(), cpu, memory)));
	}

	if (m_recording)
		m_recordTimeLabel->setText(
		    QString::fromStdString(status_line::FormatDuration(now - m_recordStartTick)));
}

void CMainFrame::QueueGuideText(uint32_t liveSeconds)
{
	zub_data_t *guide = m_roomPromptSettings
				    ? zub_data_get_obj(m_roomPromptSettings, "guide")
				    : nullptr;
	if (!guide)
		return;
	if (zub_data_get_bool(guide, "guideClicked") && liveSeconds % 300 == 0) {
		static std::minstd_rand random{std::random_device{}()};
		const char *key = random() % 2 == 0 ? "GuideText1" : "GuideText2";
		if (zub_data_has_user_value(guide, key)) {
			const QString text = QString::fromUtf8(zub_data_get_string(guide, key));
			blog(300, "CMainFrame::UpdateDuration: guide text %s queued", key);
			/* Sent like the host's own line, on the work pool. */
			QMetaObject::invokeMethod(this, "on_send_chat_message", Qt::QueuedConnection,
						  Q_ARG(bool, false), Q_ARG(QString, text));
		}
	}
	zub_data_release(guide);
}

int CMainFrame::GetSendBytes()
{
	const std::shared_ptr<NormalVideoMode> mode = PushMode();
	if (IsNormalPushType(m_startLiveInfo.LinkMode) && mode)
		return mode->GetPushBitrate();
	if (m_masterUsed == 1)
		return GetMasterBitrate();
	return 0;
}

int CMainFrame::GetMasterBitrate()
{
	if (CAgoraObject::PeekAgoraObject())
		return 0;
	const std::shared_ptr<NormalVideoMode> mode = PushMode();
	return mode ? mode->GetPushBitrate() : 0;
}

int CMainFrame::GetDroppedFrames()
{
	const std::shared_ptr<NormalVideoMode> mode = PushMode();
	return mode ? mode->GetFramesDropped() : 0;
}

bool CMainFrame::PushCongested()
{
	const std::shared_ptr<NormalVideoMode> mode = PushMode();
	return mode && mode->GetPushCongestion() >= 1.0f;
}
