/* TaviMediaLinkAdaptor: turns the room's IM message units into the records the main
 * window shows.  The IM client calls one entry point per unit on its worker thread; chat
 * lines, kicks, suspend tips, warning windows, like counts, versions and games notices are
 * parsed there and handed to the receiver at once, while the link-list refresh and the gift
 * tasks (which download) run one at a time, in queue order, on the adaptor's own worker.
 * What waits there is bounded: at most kGiftNewsKept gift news (the oldest give way) and
 * kBannersKept banners (the lowest weight gives way, the oldest among equals), and a
 * banner that waited more than kBannerMaxWaitMs is dropped, so a flooding room costs a
 * bounded backlog and its banners stay current.
 *
 * The receiver (the main window) is a QObject whose slots are invoked by name:
 *   on_add_chat_news(Chat::IMMessage)                        direct
 *   on_gift_news(QString taviid, QString nick, QString product_id, QString text,
 *                int buy_count, QString time, QString giftFilePath)   direct, worker
 *   onNewGiftTray(std::shared_ptr<GiftTray>)                 direct, worker
 *   on_kick(Ws_Kick), on_suspendTips(SuspendTips), on_warning_notice(WarningWindow),
 *   on_thumbs_update(QString), on_version_update(int), gammes_refesh_queue(),
 *   games_user_team(QString taviid, QString nick), games_user_refuse()       queued
 * and signal_VideoLinkUpdate reaches its onVideoLinkUpdate(VideoLink). */
#pragma once

#include "gift-tray.h"
#include "im-message.h"
#include "link-records.h"
#include "adaptor-task-queue.h"
#include "singleton.h"

#include <util/base.h>

#include <QObject>
#include <QPointer>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

struct cJSON;

/* The gift catalogue's two lookups (name and picture URL of a product id); an unknown
 * product, or no catalogue at all, answers the empty text. */
struct GiftCatalogueLookup {
	std::function<std::string(const std::string &)> GiftName;
	std::function<std::string(const std::string &)> GiftImage;
};

/* Installs the catalogue lookups (empty functions: none).  Any thread. */
void SetGiftCatalogue(GiftCatalogueLookup lookup);
/* The installed lookups' answers; empty without a catalogue.  Any thread. */
std::string GiftCatalogueName(const std::string &productId);
std::string GiftCatalogueImage(const std::string &productId);

/* The image host's URL of a gift picture ("/live/" + id[0..2) + "/" + id[2..4) + "/" + id
 * + "_S.png", each segment percent-encoded) for an id longer than three bytes, else
 * empty. */
std::string BuildGiftImageUrl(const std::string &productId);

/* The like count as shown: below 10000 as is, then "12.34万", from 100000000 "1.23亿". */
std::string FormatThumbs(long long n);

class TaviMediaLinkAdaptor : public QObject, public Singleton<TaviMediaLinkAdaptor>
{
	Q_OBJECT
	friend class Singleton<TaviMediaLinkAdaptor>;

      public:
	static constexpr size_t kGiftNewsKept = 256;
	static constexpr size_t kBannersKept = 50;
	static constexpr int64_t kBannerMaxWaitMs = 3000;
	/* The side of the place a banner shows its two pictures in. */
	static constexpr int kBannerPictureSide = 44;

	/* Drops what waits and stops the worker after the running task. */
	~TaviMediaLinkAdaptor() override;

	/* Drops every task waiting for the worker (the running one goes on, bounded by the
	 * service calls' deadline): a closing window must not wait for a room's backlog.
	 * Any thread. */
	void DropQueuedTasks();
	/* Tasks waiting or running now.  Tests. */
	size_t PendingTasks();

	/* The object every invocation goes to (null: none; invocations are dropped).  Held
	 * weakly, so a receiver that goes away is simply dropped.  Any thread. */
	void SetReceiver(QObject *receiver);
	/* The gift-banner switch, off from the start (ParseGiftV3 does nothing while off);
	 * the main window follows the service's "switch_gift_tray".  Any thread. */
	void SetGiftTrayEnabled(bool enabled);
	bool GiftTrayEnabled() const { return m_giftTrayEnabled; }

	/* Entry points: the IM client's worker thread, one unit after the other. */
	void ParseChatMessage(const std::string &type, const std::string &taviid,
			      const std::string &nick, const std::string &roomid,
			      const cJSON *json);
	void ParsePayGift(const std::string &type, const std::string &taviid,
			  const std::string &nick, const std::string &roomid,
			  const int64_t *serverTime, const cJSON *unit);
	void ParseGiftV3(int64_t serverTime, const std::string &taviid, const std::string &nick,
			 const std::string &roomid, const std::string &unitText);
	void PostMessageTask();
	void OnGamesRefreshQueue(const cJSON *unit);
	void ParseGangUpNoticeToStar(const cJSON *unit);
	void ParseThumbs(const cJSON *unit);
	void ParseWarningWindow(const cJSON *unit);
	void ParseSuspendTips(const cJSON *unit);
	void ParseVersion(const cJSON *unit);
	void ParseKick(const cJSON *root);

	/* The link-list reply: 0 with the lists filled, -1 otherwise (ec and em as read). */
	static int ParseLinkList(const std::string &body, int &ec, std::string &error,
				 VideoLink &videoLink);
	/* An action text; true when its "event_param" could be read. */
	static bool ParseGotoAction(const cJSON *value, GotoAction &action);
	/* The local gift picture, downloaded when missing; empty when it cannot be had. */
	static std::string FetchGiftImage(const std::string &productId);

	/* The worker's tasks (public for the tests). */
	int RefreshLinkList();
	void GiftTrayTask(std::shared_ptr<GiftTray> tray);

      signals:
	void signal_onNewGiftTray(GiftTray giftTray);
	void signal_VideoLinkUpdate(VideoLink videoLink);

      private:
	struct GiftNews {
		std::string productId, taviid, nick, text;
		int buyCount = 0;
		std::string time;
	};

	enum TaskKind { kLinkTask = 0, kGiftNewsTask = 1, kBannerTask = 2 };

	TaviMediaLinkAdaptor();
	QObject *Receiver();
	void QueueGiftNews(const std::string &taviid, const std::string &nick,
			   int64_t serverTime, const cJSON *unit);
	void GiftNewsTask(const GiftNews &news);
	void Enqueue(TaskKind kind, std::function<void()> task, int weight = 0);
	/* Invokes the receiver's slot; a receiver without it is logged.  Queued invocations
	 * copy their arguments, so the receiver's thread gets its own. */
	template <class... A> void Invoke(Qt::ConnectionType kind, const char *slot, A... args);

	std::mutex m_receiverMutex;
	QPointer<QObject> m_receiver;
	std::atomic<bool> m_giftTrayEnabled{false};
	std::unique_ptr<AdaptorTaskQueue> m_queue;
};

template <class... A>
void TaviMediaLinkAdaptor::Invoke(Qt::ConnectionType kind, const char *slot, A... args)
{
	QObject *receiver = Receiver();
	if (receiver && !QMetaObject::invokeMethod(receiver, slot, kind, args...))
		blog(LOG_WARNING, "TaviMediaLinkAdaptor: the receiver has no %s", slot);
}
