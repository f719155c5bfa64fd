/* Playing games with viewers, the main window's side: the games button (offered to the
 * account by the service), the set-up before a show, the queue window while live with
 * its start, refresh, invite, refuse and finish, the team-up and refusal notices of the
 * room, the waiting-players badge, and the failure box.  The games requests run off the
 * interface thread; their answers come back to the window. */
#include "mainframe.h"
#include "models/games-badge.h"
#include "seams/live-tools-seam.h"

#include "chat-room-manager.h"
#include "service-call.h"
#include "wnd-remind.h"

#include <util/base.h>

#include <QCoreApplication>
#include <QLabel>
#include <QPointer>

#include <functional>
#include <memory>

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

/* A games request's end: ok, or the service's error text; data is what the request
 * filled, read on the interface thread only once the worker is done with it. */
struct GamesReply {
	bool ok = false;
	std::string error;
	std::shared_ptr<zub_data_t> data;
};

std::shared_ptr<zub_data_t> OwnedData(zub_data_t *data)
{
	return std::shared_ptr<zub_data_t>(data, zub_data_release);
}

/* A request that fills a fresh data object, run on a worker thread. */
GamesReply FetchInto(const std::function<int(zub_data_t *, std::string &)> &request)
{
	GamesReply reply;
	reply.data = OwnedData(zub_data_create());
	reply.ok = request(reply.data.get(), reply.error) == 0;
	return reply;
}

/* A deep copy the worker reads while the window keeps changing its own. */
std::shared_ptr<zub_data_t> CopyData(zub_data_t *data)
{
	zub_data_t *copy = zub_data_create();
	zub_data_apply(copy, data);
	return OwnedData(copy);
}

/* Runs work on the service pool and done with its reply on the window's thread, unless
 * the window is gone; pending counts the requests under way. */
void SendGamesRequest(CMainFrame *window, int &pending, std::function<GamesReply()> work,
		      std::function<void(const GamesReply &)> done)
{
	pending++;
	RunServiceCall<GamesReply>(window, std::move(work),
				   [&pending, done](const GamesReply &reply) {
					   pending--;
					   done(reply);
				   });
}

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
	if (!m_bStreaming) {
		if (m_gamesSettingUp)
			return;
		m_gamesSettingUp = true;
		if (m_gamesButton)
			m_gamesButton->setEnabled(false);
		if (zub_data_get_bool(m_gamesData, "requst_config")) {
			RunGamesSetting();
			return;
		}
		LiveToolsSeam *tools = &LiveToolsSeamSlot::Get();
		const RoomIds ids = CurrentRoom();
		SendGamesRequest(
		    this, m_gamesRequests,
		    [tools, ids]() {
			    return FetchInto([&](zub_data_t *setting, std::string &error) {
				    return tools->RequestGameConfig(ids.session, ids.room, setting,
								    error);
			    });
		    },
		    [this](const GamesReply &reply) {
			    zub_data_set_bool(m_gamesData, "requst_config", reply.ok);
			    if (reply.ok) {
				    zub_data_t *setting = GamesChild(m_gamesData, kGamesSetting);
				    zub_data_apply(setting, reply.data.get());
				    zub_data_release(setting);
			    } else {
				    blog(LOG_WARNING, "request games config failed info:%s",
					 reply.error.c_str());
			    }
			    RunGamesSetting();
		    });
		return;
	}

	zub_data_t *setting = GamesChild(m_gamesData, kGamesSetting);
	if (!m_gamesQueueDlg || m_gamesQueueDlg->isHidden()) {
		if (zub_data_get_int(setting, "game_enable") == 0) {
			GamesFailureBox(this, "请在开播前进行设置");
		} else {
			if (!m_gamesQueueDlg)
				CreateGamesQueue();
			if (m_gamesQueueDlg) {
				m_gamesQueueDlg->show();
				LiveToolsSeamSlot::Get().GamesQueueUpdateGroups(m_gamesQueueDlg,
										m_gamesData);
			}
		}
	}
	zub_data_release(setting);
}

void CMainFrame::RunGamesSetting()
{
	LiveToolsSeam *tools = &LiveToolsSeamSlot::Get();
	zub_data_t *setting = GamesChild(m_gamesData, kGamesSetting);
	tools->ExecGamesSetting(setting, nullptr);
	if (m_gamesButton)
		tools->SetLiveButtonActive(m_gamesButton,
					   zub_data_get_int(setting, "game_enable") != 0);
	const std::shared_ptr<zub_data_t> sent = CopyData(setting);
	zub_data_release(setting);
	const RoomIds ids = CurrentRoom();
	SendGamesRequest(
	    this, m_gamesRequests,
	    [tools, ids, sent]() {
		    GamesReply reply;
		    reply.ok = tools->RequestUpdateGameConfig(ids.session, ids.room, sent.get(),
							      reply.error) == 0;
		    return reply;
	    },
	    [this](const GamesReply &reply) {
		    m_gamesSettingUp = false;
		    if (m_gamesButton)
			    m_gamesButton->setEnabled(true);
		    if (!reply.ok) {
			    blog(LOG_WARNING, "request update games config failed info:%s",
				 reply.error.c_str());
			    GamesFailureBox(this, reply.error);
		    } else if (!m_gamesWaitBadge) {
			    ShowGamesWaitBadge();
		    }
	    });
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
	LiveToolsSeam *tools = &LiveToolsSeamSlot::Get();
	if (m_gamesStarting) {
		/* The queue turned its button already: it goes back, as after a failure, so
		 * that the room never gets two changes in an order of chance. */
		if (m_gamesQueueDlg)
			tools->GamesQueueSetStarted(m_gamesQueueDlg, !start);
		return;
	}
	m_gamesStarting = true;
	const RoomIds ids = CurrentRoom();
	SendGamesRequest(
	    this, m_gamesRequests,
	    [tools, ids, start]() {
		    GamesReply reply;
		    reply.ok = tools->RequestUpdateCheckinStatus(ids.session, ids.room, start,
								 reply.error) == 0;
		    return reply;
	    },
	    [this, tools, start](const GamesReply &reply) {
		    m_gamesStarting = false;
		    if (!reply.ok) {
			    blog(LOG_WARNING, "request update games status failed info:%s",
				 reply.error.c_str());
			    if (m_gamesQueueDlg)
				    tools->GamesQueueSetStarted(m_gamesQueueDlg, !start);
			    GamesFailureBox(this, reply.error);
			    return;
		    }
		    zub_data_t *setting = GamesChild(m_gamesData, kGamesSetting);
		    zub_data_set_int(setting, "can_checkin", start ? 1 : 0);
		    zub_data_release(setting);
	    });
}

void CMainFrame::on_freshen_clicked()
{
	if (m_gamesRefreshing) {
		m_gamesRefreshAgain = true;
		return;
	}
	SendGamesRefresh();
}

void CMainFrame::SendGamesRefresh()
{
	zub_data_t *groups = GamesChild(m_gamesData, kGamesGroups);
	if (!groups)
		return;
	zub_data_release(groups);
	m_gamesRefreshing = true;
	m_gamesRefreshAgain = false;
	LiveToolsSeam *tools = &LiveToolsSeamSlot::Get();
	const RoomIds ids = CurrentRoom();
	SendGamesRequest(
	    this, m_gamesRequests,
	    [tools, ids]() {
		    return FetchInto([&](zub_data_t *groups, std::string &error) {
			    return tools->RequestPlayerList(ids.session, ids.room, groups, error);
		    });
	    },
	    [this, tools](const GamesReply &reply) {
		    m_gamesRefreshing = false;
		    if (m_gamesRefreshAgain)
			    QMetaObject::invokeMethod(this, "on_freshen_clicked",
						      Qt::QueuedConnection);
		    if (!reply.ok) {
			    blog(LOG_WARNING, "request update games status failed info:%s",
				 reply.error.c_str());
			    return;
		    }
		    zub_data_t *groups = GamesChild(m_gamesData, kGamesGroups);
		    zub_data_apply(groups, reply.data.get());
		    zub_data_release(groups);
		    if (!m_gamesQueueDlg)
			    return;
		    const int count = tools->GamesQueueUpdateGroups(m_gamesQueueDlg, m_gamesData);
		    if (count < 0)
			    return;
		    if (m_gamesWaitBadge)
			    tools->GamesWaitSetCount(m_gamesWaitBadge, count);
		    move(x() + 1, y());
		    move(x() - 1, y());
	    });
}

void CMainFrame::SendGamesPlayerRequest(const char *request, const char *id, const char *reason,
					const char *failure)
{
	LiveToolsSeam *tools = &LiveToolsSeamSlot::Get();
	const RoomIds ids = CurrentRoom();
	const std::string name = request, remote = id ? id : "", why = reason ? reason : "",
			  logged = failure;
	SendGamesRequest(
	    this, m_gamesRequests,
	    [tools, ids, name, remote, why]() {
		    GamesReply reply;
		    reply.ok = tools->RequestPlayer(name.c_str(), ids.session, ids.room, remote,
						    why, reply.error) == 0;
		    return reply;
	    },
	    [this, logged](const GamesReply &reply) {
		    if (reply.ok)
			    return;
		    blog(LOG_WARNING, logged.c_str(), reply.error.c_str());
		    GamesFailureBox(this, reply.error);
	    });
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
