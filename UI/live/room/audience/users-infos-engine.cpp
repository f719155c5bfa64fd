/* The audience list engine: page switches, polling and the two queries. */
#include "users-infos-engine.h"

#include "audience-reply.h"
#include "chat-room-manager.h"
#include "config-dirs.h"
#include "http-client.h"
#include "live-endpoints.h"
#include "picture-files.h"
#include "text-helpers.h"
#include "thread-pool.h"

#include <atomic>

namespace UsersInfos
{

namespace
{

// Polls the list of the page in view and hands the parsed rows to the panels. A page switch or a
// timer tick calls a request slot on the interface thread, which queues a task on the single
// worker; the task builds the URL, fetches, parses, gets the row pictures and emits the list. The
// atomic page and the queued flag of each list are shared between the two threads. The list types
// must be registered before a signal can carry them across.
std::atomic<double> pollSeconds{15};

std::string ListUrl(const char *path, const std::string &roomid, const std::string &sessionid)
{
	return "https://" + GetLiveEndpoints().api_host + path + "?roomid=" + UrlEncode(roomid) +
	       "&sessionid=" + UrlEncode(sessionid) + "&index=0" + "&count=100";
}

/* The reply's status, 0 when the transfer failed (a status of 400 or above included;
 * http_request logs the URL with its secrets masked). */
long Fetch(const std::string &url, std::string &body)
{
	long status = 0;
	if (!http_request(body, url, false, std::string(), status))
		status = 0;
	return status;
}

PictureResolver Pictures()
{
	PictureResolver pictures;
	pictures.head = GetHeadImagePath;
	// The resolver passes the URL first while GetIconImagePath takes the output path first; the
	// lambda swaps them.
	pictures.icon = [](const std::string &url, std::string &path) {
		return GetIconImagePath(path, url);
	};
	return pictures;
}

} // namespace

void SetPollIntervalSeconds(double seconds)
{
	pollSeconds = seconds;
}

double PollIntervalSeconds()
{
	return pollSeconds;
}

Engine::Engine()
{
	Init();
}

Engine::~Engine()
{
	pool.reset();
}

void Engine::Init()
{
	qRegisterMetaType<OnlinesV2::Data>("OnlinesV2::Data");
	qRegisterMetaType<ContributionV2::Data>("ContributionV2::Data");
	qRegisterMetaType<QList<OnlinesV2::Data>>("QList<OnlinesV2::Data>");
	qRegisterMetaType<QList<ContributionV2::Data>>("QList<ContributionV2::Data>");
	pool = std::make_unique<ThreadPool>(1);
	// The interval is read here once, so a later SetPollIntervalSeconds leaves these timers as
	// they are; 15 s gives 15000 ms.
	const int interval = int(PollIntervalSeconds() * 1000);
	onlineTimer.setInterval(interval);
	contributionTimer.setInterval(interval);
	// Unique connections keep a repeated Init from making each tick call the slot twice.
	connect(&onlineTimer, &QTimer::timeout, this, &Engine::RequestOnlines,
		Qt::UniqueConnection);
	connect(&contributionTimer, &QTimer::timeout, this, &Engine::RequestContribution,
		Qt::UniqueConnection);
}

void Engine::SetCurrentPage(int newPage)
{
	onlineTimer.stop();
	contributionTimer.stop();
	// The page must be stored before the request below, which returns at once when its page is not
	// the current one.
	page = newPage;
	if (page == 0) {
		RequestOnlines();
		onlineTimer.start();
	} else if (page == 1) {
		RequestContribution();
		contributionTimer.start();
	}
}

void Engine::RequestOnlines()
{
	// The exchange comes last: were it tried before the other tests, an early return would leave
	// the flag set and block later requests of this list.
	if (!chatRoomManager::get_instance().GetLoginStatus() || page != 0 ||
	    onlinesQueued.exchange(true))
		return;
	pool->enqueue([this] {
		chatRoomManager &session = chatRoomManager::get_instance();
		QList<OnlinesV2::Data> datas;
		if (page == 0 &&
		    QueryOnlineUsers(session.GetSessionId(), session.GetRoomId(), datas) == 0)
			emit signal_update_onlines(datas);
		// Cleared after a failure or a left page as well, so the next tick can ask again.
		onlinesQueued = false;
	});
}

void Engine::RequestContribution()
{
	if (!chatRoomManager::get_instance().GetLoginStatus() || page != 1 ||
	    contributionQueued.exchange(true))
		return;
	pool->enqueue([this] {
		chatRoomManager &session = chatRoomManager::get_instance();
		QList<ContributionV2::Data> datas;
		if (page == 1 &&
		    QueryPayRank(session.GetSessionId(), session.GetRoomId(), datas) == 0)
			emit signal_update_contribution(datas);
		contributionQueued = false;
	});
}

int QueryOnlineUsers(const std::string &sessionid, const std::string &roomid,
		     QList<OnlinesV2::Data> &out)
{
	std::string body;
	// A failed transfer gives status 0, which the parser turns into -1.
	const long status = Fetch(ListUrl("/zub/user/onlines", roomid, sessionid), body);
	return ParseOnlineUsersReply(status, body, Pictures(), out);
}

int QueryPayRank(const std::string &sessionid, const std::string &roomid,
		 QList<ContributionV2::Data> &out)
{
	std::string body;
	const long status = Fetch(ListUrl("/zub/pay/rank", roomid, sessionid), body);
	return ParsePayRankReply(status, body, Pictures(), out);
}

QString GetHeadImagePath(const std::string &taviid, const std::string &avatar)
{
	const QString fallback = QString::fromLatin1(kDefaultHeadIcon);
	const std::string folder = GetHeadImageDir();
	const std::string stem = SafeFileStem(taviid);
	if (folder.empty() || stem.empty())
		return fallback;
	const std::string path = folder + stem + ".jpg";
	return FetchPictureFile(avatar, path) ? QString::fromStdString(path) : fallback;
}

bool GetIconImagePath(std::string &path, const std::string &url)
{
	const size_t slash = url.rfind('/');
	if (slash == std::string::npos)
		return false;
	const std::string segment = url.substr(slash + 1);
	// For a last segment "lv3.png" the part before the dot is "lv3"; without a dot, npos makes
	// substr take the whole segment.
	const size_t dot = segment.rfind('.');
	const std::string stem = SafeFileStem(segment.substr(0, dot));
	const std::string folder = GetIconImageDir();
	if (stem.empty() || folder.empty())
		return false;
	path = folder + stem + PictureExtension(segment, ".png");
	return FetchPictureFile(url, path);
}

} // namespace UsersInfos
