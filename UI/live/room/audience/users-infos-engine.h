/* UsersInfos::Engine: keeps the online list and the contribution rank of the host's room
 * fresh for every audience panel.  The page the host looks at (0 online, 1 contribution,
 * 2 gift records) decides which list is polled: at once on the switch and then every
 * poll interval, on one worker thread; each successful reply reaches the panels through a
 * signal (queued to the interface thread).  The engine and its timers live on the
 * interface thread; the query functions may run on any thread. */
#pragma once

#include "audience-records.h"
#include "singleton.h"

#include <QObject>
#include <QTimer>

#include <atomic>
#include <memory>
#include <string>

class ThreadPool;

namespace UsersInfos
{

/* The poll interval in seconds (15); tests shorten it before the engine is first used. */
void SetPollIntervalSeconds(double seconds);
double PollIntervalSeconds();

class Engine : public QObject, public Singleton<Engine>
{
	Q_OBJECT
	friend class Singleton<Engine>;

      public:
	/* Registers the list types, makes the one-worker pool anew and sets and connects
	 * both timers (neither is started). */
	void Init();

	/* Stops the running poll, stores page and, for 0 or 1, requests that list at once
	 * and starts its timer. */
	void SetCurrentPage(int page);
	int CurrentPage() const { return page; }

      public slots:
	/* Queues the list's task when signed in, its page is current and no task of that
	 * list is queued or running yet. */
	void RequestOnlines();
	void RequestContribution();

      signals:
	/* From the worker, after a successful query (the list may be empty). */
	void signal_update_onlines(QList<OnlinesV2::Data> datas);
	void signal_update_contribution(QList<ContributionV2::Data> datas);

      private:
	Engine();
	~Engine() override;

	/* Read by the queued tasks too: a task whose page was left meanwhile asks nothing. */
	std::atomic<int> page{2};
	/* A list's task is queued or running: the timer adds no second one behind a slow
	 * service. */
	std::atomic<bool> onlinesQueued{false};
	std::atomic<bool> contributionQueued{false};
	QTimer onlineTimer;
	QTimer contributionTimer;
	/* Destroyed first: the queued tasks still run, then the worker is joined. */
	std::unique_ptr<ThreadPool> pool;
};

/* GET "/zub/user/onlines" (respectively "/zub/pay/rank") for the room and session and
 * append the rows to out: 0 on success, -1 on failure (logged at debug level). */
int QueryOnlineUsers(const std::string &sessionid, const std::string &roomid,
		     QList<OnlinesV2::Data> &out);
int QueryPayRank(const std::string &sessionid, const std::string &roomid,
		 QList<ContributionV2::Data> &out);

/* The viewer's head file in the head folder ("<id>.jpg", the id reduced to
 * [A-Za-z0-9_-]), fetched when missing from the image host only; the default head
 * resource when there is no folder, no usable id or no picture. */
QString GetHeadImagePath(const std::string &taviid, const std::string &avatar);
/* The icon's file in the icon folder, named after the URL's last '/' segment (reduced
 * like a head's name, its extension from the picture allow-list), fetched when missing;
 * path is written whenever a name was made.  False for a URL without '/', a name with
 * nothing left, or no picture. */
bool GetIconImagePath(std::string &path, const std::string &url);

} // namespace UsersInfos
