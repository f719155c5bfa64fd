/* The record button of the main window: a local recording through the push mode, with
 * or without a live show, the button's two looks, the bubble with the recording
 * folder after a stop (or the box saying its file is gone), and the box of a recording
 * that stopped on an error. */
#include "mainframe.h"
#include "mainframe-button-looks.h"

#include "main-title-bar.h"
#include "media-log.h"
#include "normal-video-mode.h"
#include "recording-failure-box.h"
#include "ui-locale.h"
#include "user-voice-call.h"
#include "wnd-tooltips.h"
#include "zub-app.h"

#include <util/base.h>

#include <QLabel>
#include <QToolButton>

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

void CMainFrame::StartRecording()
{
	SaveProject();
	std::shared_ptr<NormalVideoMode> mode = PushMode();
	if (!mode) {
		mode = MakePushMode();
		SetPushMode(mode);
	}
	mode->StartRecord();
}

void CMainFrame::StopRecording()
{
	SaveProject();
	if (const std::shared_ptr<NormalVideoMode> mode = PushMode())
		mode->StopRecord();
}

void CMainFrame::on_toggle_record()
{
	const char *event;
	if (m_recording) {
		StopRecording();
		UpdateRecordUI(6);
		m_recording = false;
		if (RecordingFileFound() && !m_recordTips)
			ShowRecordFolderTip();
		m_recordButton->setToolTip(QString::fromUtf8("点击开始录制"));
		event = "record:stop";
	} else {
		StartRecording();
		/* A refused start was told in its box; the button must not count a recording
		 * that does not run. */
		const std::shared_ptr<NormalVideoMode> mode = PushMode();
		if (!mode || !mode->RecordingActive()) {
			blog(LOG_WARNING, "on_toggle_record: the recording did not start");
			return;
		}
		m_recordingFile = mode->RecordingFile();
		UpdateRecordUI(4);
		m_recording = true;
		m_recordButton->setToolTip(QString::fromUtf8("点击停止录制"));
		CUserVoiceCall::GetInstance()->ReportLogDot("live_zub_video_cassette", nullptr);
		event = "record:start";
	}
	zub_media_log::get_instance().PushEvent("zub_record", event);
}

void CMainFrame::onRecordingFailed(QString lastError)
{
	blog(LOG_WARNING, "The recording stopped on an error: %s", lastError.toUtf8().constData());
	if (m_recording) {
		UpdateRecordUI(6);
		m_recording = false;
		m_recordButton->setToolTip(QString::fromUtf8("点击开始录制"));
		zub_media_log::get_instance().PushEvent("zub_record", "record:stop");
	}
	const QString folder = QString::fromUtf8(
	    config_get_string(ProfileConfig(), "SimpleOutput", "FilePath"));
	ShowRecordingFailureBox(LookupUiText("Output.RecordingStoppedTitle"),
				QString::fromUtf8(LookupUiText("Output.RecordingWriteFailed"))
				    .arg(folder)
				    .toStdString());
}

bool CMainFrame::RecordingFileFound()
{
	/* Only a file of this machine can be looked for (a muxer's URL cannot). */
	struct stat st;
	if (m_recordingFile.empty() || m_recordingFile[0] != '/' ||
	    stat(m_recordingFile.c_str(), &st) == 0)
		return true;
	blog(LOG_WARNING, "The recording's file is gone after its stop: %s (%s)",
	     m_recordingFile.c_str(), strerror(errno));
	const QString folder =
	    QString::fromUtf8(config_get_string(ProfileConfig(), "SimpleOutput", "FilePath"));
	ShowRecordingFailureBox(
	    "录制文件未找到",
	    QString::fromUtf8("录制已结束，但在文件夹 %1 中找不到这次录制的文件。录制期间该文件夹"
			      "或文件可能已被删除或移动，这次录制没有保存下来。")
		.arg(folder)
		.toStdString());
	return false;
}

void CMainFrame::ShowRecordFolderTip()
{
	auto *tips = new CWndToolTips(this);
	tips->setFixedSize(172, 50);
	tips->SetArrow(3, 76, 10, 10);
	tips->SetFilePath(QString::fromUtf8(
	    config_get_string(ProfileConfig(), "SimpleOutput", "FilePath")));
	tips->show();
	m_recordTips = tips;
	/* The window's move handling places the bubble. */
	move(x() + 1, y());
	move(x() - 1, y());
	connect(tips, SIGNAL(on_close(QWidget *)), this,
		SLOT(on_arrwidget_close_cliked(QWidget *)));
	m_titleBar->AddPopup(tips);
}

void CMainFrame::ForceStopStreaming()
{
	config_t *global = App()->GlobalConfig();
	if (!config_get_bool(global, "BasicWindow", "RecordWhenStreaming") ||
	    config_get_bool(global, "BasicWindow", "KeepRecordingWhenStreamStops"))
		return;
	SaveProject();
	if (const std::shared_ptr<NormalVideoMode> mode = PushMode())
		mode->StopRecord();
}

void CMainFrame::UpdateRecordUI(int state)
{
	if (state == 4 || state == 5) {
		m_recordStartTick = TickCount();
		if (!m_durationTimer->isActive())
			m_durationTimer->start();
		m_recordTimeLabel->setText("00:00:00");
		m_recordTimeLabel->show();
		m_recordIndicator->show();
		m_recordButton->setText(QString());
		m_recordButton->setStyleSheet(QString::fromUtf8(button_looks::kRecordButton));
	} else if (state == 6 || state == 7) {
		m_recordTimeLabel->hide();
		m_recordIndicator->hide();
		m_recordButton->setText(QString::fromUtf8("录制"));
		m_recordButton->setStyleSheet(QString::fromUtf8(button_looks::kRecordButton));
	}
}
