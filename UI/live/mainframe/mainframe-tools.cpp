/* The interactive tool entries of the main window beside the vote companion: the live tool
 * group's clicks to their entries, the media settings (refused while live), the switch
 * between the right column and the floating chat, and the watch-together picker that puts
 * the chosen film into the current scene. */
#include "mainframe.h"
#include "models/floating-chat-place.h"
#include "seams/live-tools-seam.h"
#include "seams/room-panels-seam.h"
#include "seams/source-dialogs-seam.h"

#include "chat-room-manager.h"
#include "media-log.h"
#include "media-source-param.h"
#include "user-voice-call.h"
#include "wnd-remind.h"

#include <util/base.h>

#include <QApplication>
#include <QScreen>

#include <cstdio>
#include <ctime>

namespace
{

/* One video of the service's list as the picker reads it. */
void AddMovie(void *context, const char *id, const char *name, const char *url, const char *pic)
{
	zub_data_t *movie = zub_data_create();
	zub_data_set_string(movie, "id", id ? id : "");
	zub_data_set_string(movie, "name", name);
	zub_data_set_string(movie, "url", url);
	zub_data_set_string(movie, "pic", pic ? pic : "");
	zub_data_array_push_back(static_cast<zub_data_array_t *>(context), movie);
	zub_data_release(movie);
}

} // namespace

void CMainFrame::QueueMovieListTask()
{
	QPointer<CMainFrame> window(this);
	m_pWorkThreadPtr->enqueue([window]() {
		zub_data_array_t *movies = zub_data_array_create();
		if (CUserVoiceCall::GetInstance()->GetVideoList(movies, AddMovie) != 0) {
			zub_data_array_release(movies);
			return;
		}
		QMetaObject::invokeMethod(qApp, [window, movies]() {
			if (window) {
				zub_data_array_release(window->m_movieList);
				window->m_movieList = movies;
				window->AddTaviMovieButton();
			} else {
				zub_data_array_release(movies);
			}
		});
	});
}

void CMainFrame::ConnectLiveTools()
{
	if (!m_liveToolGroup)
		return;
	const struct {
		const char *signal, *slot;
	} links[] = {
	    {SIGNAL(onChatClicked()), SLOT(on_interactive_chat_clicked())},
	    {SIGNAL(onSettingClicked()), SLOT(on_interactive_setting_clicked())},
	    {SIGNAL(onAdministratorClicked()), SLOT(on_interactive_administrator_clicked())},
	    {SIGNAL(onAirClicked()), SLOT(on_interactive_scalar_clicked())},
	    {SIGNAL(signal_beauty_clicked()), SLOT(on_interactive_beauty_clicked())},
	};
	/* The group is the live tools' widget: a signal it lacks is left out. */
	const QMetaObject *group = m_liveToolGroup->metaObject();
	for (const auto &link : links)
		if (group->indexOfSignal(link.signal + 1) >= 0)
			connect(m_liveToolGroup, link.signal, this, link.slot,
				Qt::UniqueConnection);
}

void CMainFrame::on_interactive_setting_clicked()
{
	if (m_bStreaming) {
		CWndRemind::Ask(QString::fromUtf8("注意"), QString::fromUtf8("请关闭直播再打开设置"),
				this, "确定");
		return;
	}
	RunMediaSettings();
}

void CMainFrame::on_interactive_chat_clicked()
{
	if (!chatRoomManager::get_instance().GetLoginStatus()) {
		if (m_leftToolsBar)
			RoomPanelsSeamSlot::Get().LeftToolsBarHeadClicked(m_leftToolsBar);
		return;
	}
	if (m_rightColumn->isVisible()) {
		m_rightColumn->hide();
		ShowFloatingChat();
	} else {
		m_rightColumn->show();
		if (m_floatChat)
			m_floatChat->hide();
	}
}

void CMainFrame::ShowFloatingChat()
{
	if (!m_floatChat)
		return;
	if (!m_floatChat->property("tavi-placed").toBool()) {
		/* A window without a parent would open at the screen's corner, over the main
		 * window; the host's own moves later are kept. */
		const QRect frame = frameGeometry();
		const QScreen *at = screen();
		const QRect area = at ? at->availableGeometry() : frame;
		const IntRect place =
		    FloatingChatPlace({frame.x(), frame.y(), frame.width(), frame.height()},
				      m_floatChat->width(), m_floatChat->height(),
				      {area.x(), area.y(), area.width(), area.height()});
		m_floatChat->move(place.x, place.y);
		m_floatChat->setProperty("tavi-placed", true);
	}
	m_floatChat->show();
	RoomPanelsSeamSlot::Get().FloatScrollToBottom(m_floatChat);
}

void CMainFrame::on_interactive_chat_clicked_user()
{
	if (m_rightColumn->isHidden()) {
		m_rightColumn->show();
		if (m_floatChat)
			m_floatChat->hide();
	} else {
		m_rightColumn->hide();
		ShowFloatingChat();
	}
	if (m_floatChat)
		LiveToolsSeamSlot::Get().SetItemSelected(m_liveToolGroup, 0);
}

void CMainFrame::on_tavi_movie_clicked()
{
	if (!m_movieList) {
		CWndRemind::Ask(QString::fromUtf8("提示"), QString::fromUtf8("暂无可播放片源"), this,
				"确定");
		return;
	}
	int row = 0;
	zub_data_array_t *playlist = nullptr;
	std::string selectedId;
	if (!LiveToolsSeamSlot::Get().ExecTaviMovie(m_movieList, this, row, playlist, selectedId)) {
		zub_data_array_release(playlist);
		return;
	}

	MediaSourceParam param;
	/* The source plays its "input": the chosen film's address (the play list and index
	 * alone leave it without one). */
	if (zub_data_t *film = zub_data_array_item(playlist, (size_t)row)) {
		const char *address = zub_data_get_string(film, "value");
		param.input = address ? address : "";
		zub_data_release(film);
	}
	param.is_local_file = false;
	param.looping = false;
	param.files = DataArrayRef::Adopt(playlist);
	param.index = row;
	param.edit = false;
	param.tavi = true;
	param.start_time = (int64_t)time(nullptr);
	if (zub_source_t *source = SourceDialogsSeamSlot::Get().CreateMediaSource(param)) {
		AddSourceToScene(source);
		zub_source_release(source);
	}

	if (!selectedId.empty()) {
		char text[1024];
		snprintf(text, sizeof(text), "name:%s", selectedId.c_str());
		zub_media_log::get_instance().PushEvent("add_peinikan", text);
	}
}
