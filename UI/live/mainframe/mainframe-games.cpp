/* Playing games with viewers, the main window's side: the games button (offered to the
 * account by the service), the set-up before a show, the queue window while live with
 * its start, refresh, invite, refuse and finish, the team-up and refusal notices of the
 * room, the waiting-players badge, and the failure box.  The games requests are
 * synchronous and run on the interface thread, except the offer check at sign-in. */
#include "mainframe.h"
#include "models/games-badge.h"
#include "seams/live-tools-seam.h"

#include "chat-room-manager.h"
#include "wnd-remind.h"

#include <util/base.h>

#include <QCoreApplication>
#include <QLabel>
#include <QPointer>

namespace
{

const char *const kGamesSetting = "games_setting";
const char *const kGamesGroups = "games_groups";

/* The failure box: the service's words shown as they are, never as markup.  Like
 * CWndRemind::Ask, an empty text shows nothing. */
void GamesFailureBox(QWidget *parent, const std::string &text)
{
	if (text.empty())
		return;
	CWndRemind box(parent, QString::fromUtf8("提示"), QString::fromStdString(text), "确定");
	if (QLabel *label = box.findChild<QLabel *>("remind_text"))
		label->setTextFormat(Qt::PlainText);
	box.exec();
}

/* The child object name of the games data (one reference), null when missing. */
zub_data_t *GamesChild(zub_data_t *games, const char *name)
{
	return games ? zub_data_get_obj(games, name) : nullptr;
}

struct RoomIds {
	std::string session, room;
};

RoomIds CurrentRoom()
{
	chatRoomManager &room = chatRoomManager::get_instance();
	return {room.GetSessionId(), room.GetRoomId()};
}

} // namespace

void CMainFrame::RequestGamesEntry()
{
	if (!m_gamesButton)
		return;
	const std::string session = chatRoomManager::get_instance().GetSessionId();
	const std::string taviid = GetTaviId().toStdString();
	QPointer<CMainFrame> window(this);
	m_pWorkThreadPtr->enqueue([window, session, taviid]() {
		bool offered = false;
		std::string error;
		LiveToolsSeamSlot::Get().RequestJudgePower(session, taviid, offered, error);
		/* The window is only dereferenced on its own thread. */
		QMetaObject::invokeMethod(qApp, [window, offered]() {
			if (window && window->m_gamesButton)
				window->m_gamesButton->setVisible(offered);
		});
	});
}

void CMainFrame::on_toggle_games()
{
	LiveToolsSeam &tools = LiveToolsSeamSlot::Get();
	const RoomIds ids = CurrentRoom();
	zub_data_t *setting = GamesChild(m_gamesData, kGamesSetting);
	std::string error;

	if (!m_bStreaming) {
		if (!zub_data_get_bool(m_gamesData, "requst_config")) {
			const bool fetched =
			    tools.RequestGameConfig(ids.session, ids.room, setting, error) == 0;
			zub_data_set_bool(m_gamesData, "requst_config", fetched);
			if (!fetched)
				blog(LOG_WARNING, "request games config failed info:%s",
				     error.c_str());
		}
		tools.ExecGamesSetting(setting, nullptr);
		if (m_gamesButton)
			tools.SetLiveButtonActive(m_gamesButton,
						  zub_data_get_int(setting, "game_enable") != 0);
		error.clear();
		if (tools.RequestUpdateGameConfig(ids.session, ids.room, setting, error) != 0) {
			blog(LOG_WARNING, "request update games config failed info:%s",
			     error.c_str());
			GamesFailureBox(this, error);
		} else if (!m_gamesWaitBadge) {
			ShowGamesWaitBadge();
		}
		zub_data_release(setting);
		return;
	}

	if (!m_gamesQueueDlg || m_gamesQueueDlg->isHidden()) {
		if (zub_data_get_int(setting, "game_enable") == 0) {
			GamesFailureBox(this, "请在开播前进行设置");
		} else {
			if (!m_gamesQueueDlg)
				CreateGamesQueue();
			if (m_gamesQueueDlg) {
				m_gamesQueueDlg->show();
				tools.GamesQueueUpdateGroups(m_gamesQueueDlg, m_gamesData);
			}
		}
	}
	zub_data_release(setting);
}

void CMainFrame::CreateGamesQueue()
{
	m_gamesQueueDlg = LiveToolsSeamSlot::Get().CreateGamesQueue(this);
	if (!m_gamesQueueDlg)
		return;
	connect(m_gamesQueueDlg, SIGNAL(onStart(bool)), this, SLOT(on_game_start_clicked(bool)));
	connect(m_gamesQueueDlg, SIGNAL(onFreshen()), this, SLOT(on_freshen_clicked()));
	connect(m_gamesQueueDlg, SIGNAL(onInvite(const char *)), this,
		SLOT(on_invite_clicked(const char *)));
	connect(m_gamesQueueDlg, SIGNAL(onRefuse(const char *, const char *)), this,
		SLOT(on_refuse_clicked(const char *, const char *)));
	connect(m_gamesQueueDlg, SIGNAL(onFinish(const char *)), this,
		SLOT(on_finish_clicked(const char *)));
}

void CMainFrame::ShowGamesWaitBadge()
{
	LiveToolsSeam &tools = LiveToolsSeamSlot::Get();
	m_gamesWaitBadge = tools.CreateGamesWait(this);
	if (!m_gamesWaitBadge)
		return;
	m_gamesWaitBadge->show();
	tools.GamesWaitSetCount(m_gamesWaitBadge, 0);
	if (m_gamesButton) {
		const int x = games_badge::BadgeX(m_gamesButton->x(), m_gamesButton->width(),
						  m_gamesWaitBadge->width());
		const int y =
		    games_badge::BadgeScreenY(geometry().bottom(), m_gamesWaitBadge->height());
		m_gamesWaitBadge->move(mapToGlobal(QPoint(x, 0)).x(), y);
	}
	/* The window's move handling places its companion windows again. */
	move(x() + 1, y());
	move(x() - 1, y());
}

void CMainFrame::on_game_start_clicked(bool start)
{
	LiveToolsSeam &tools = LiveToolsSeamSlot::Get();
	const RoomIds ids = CurrentRoom();
	std::string error;
	if (tools.RequestUpdateCheckinStatus(ids.session, ids.room, start, error) != 0) {
		blog(LOG_WARNING, "request update games status failed info:%s", error.c_str());
		GamesFailureBox(this, error);
		if (m_gamesQueueDlg)
			tools.GamesQueueSetStarted(m_gamesQueueDlg, !start);
		return;
	}
	zub_data_t *setting = GamesChild(m_gamesData, kGamesSetting);
	zub_data_set_int(setting, "can_checkin", start ? 1 : 0);
	zub_data_release(setting);
}

void CMainFrame::on_freshen_clicked()
{
	zub_data_t *groups = GamesChild(m_gamesData, kGamesGroups);
	if (!groups)
		return;
	LiveToolsSeam &tools = LiveToolsSeamSlot::Get();
	const RoomIds ids = CurrentRoom();
	std::string error;
	const bool fetched = tools.RequestPlayerList(ids.session, ids.room, groups, error) == 0;
	zub_data_release(groups);
	if (!fetched) {
		blog(LOG_WARNING, "request update games status failed info:%s", error.c_str());
		return;
	}
	if (!m_gamesQueueDlg)
		return;
	const int count = tools.GamesQueueUpdateGroups(m_gamesQueueDlg, m_gamesData);
	if (count < 0)
		return;
	if (m_gamesWaitBadge)
		tools.GamesWaitSetCount(m_gamesWaitBadge, count);
	move(x() + 1, y());
	move(x() - 1, y());
}

void CMainFrame::SendGamesPlayerRequest(const char *request, const char *id, const char *reason,
					const char *failure)
{
	const RoomIds ids = CurrentRoom();
	std::string error;
	if (LiveToolsSeamSlot::Get().RequestPlayer(request, ids.session, ids.room, id ? id : "",
						   reason ? reason : "", error) != 0) {
		blog(LOG_WARNING, failure, error.c_str());
		GamesFailureBox(this, error);
	}
}

void CMainFrame::on_invite_clicked(const char *id)
{
	SendGamesPlayerRequest("games::RequestInviteUser", id, nullptr,
			       "request games invite failed info:%s");
}

void CMainFrame::on_refuse_clicked(const char *id, const char *reason)
{
	SendGamesPlayerRequest("games::RequestRefuseUser", id, reason,
			       "request games refuse failed info:%s");
}

void CMainFrame::on_finish_clicked(const char *id)
{
	SendGamesPlayerRequest("games::RequestFinishUser", id, nullptr,
			       "request games finish failed info:%s");
}

void CMainFrame::gammes_refesh_queue()
{
	QMetaObject::invokeMethod(this, "on_freshen_clicked");
}

void CMainFrame::games_user_refuse()
{
	std::string reason;
	LiveToolsSeamSlot::Get().ExecGamesRefuse(reason, nullptr);
}

void CMainFrame::games_user_team(const char *taviid, const char *nick)
{
	int choice = 0;
	const bool accepted =
	    LiveToolsSeamSlot::Get().ExecGamesTeam(nick ? nick : "", choice, nullptr);
	SendGamesPlayerRequest(accepted ? "games::RequestTeamSuccess" : "games::RequestTeamAbandon",
			       taviid, nullptr, "request games finish failed info:%s");
}

void CMainFrame::games_user_team(QString taviid, QString nick)
{
	const QByteArray id = taviid.toUtf8(), name = nick.toUtf8();
	games_user_team(id.constData(), name.constData());
}
