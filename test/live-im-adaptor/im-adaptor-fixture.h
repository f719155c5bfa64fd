/* The IM message adaptor's tests: a receiver that records every slot the adaptor invokes
 * (with the thread it ran on), the live-service stand-in with the client pointed at it, a
 * configuration root of the run, and small helpers to build units and wait for records. */
#pragma once

#include "chat-room-manager.h"
#include "config-dirs.h"
#include "live-endpoints.h"
#include "live-service-runner.h"
#include "picture-files.h"
#include "tavi-media-link-adaptor.h"
#include "text-helpers.h"

#include "util/tls-ca.h"

#include <QCoreApplication>
#include <QObject>
#include <QThread>

#include <cjson/cJSON.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

/* Each slot takes the mutex, records its name and thread, then stores its argument under the same
   lock, so a reader holding the mutex never sees a name without its value. Slots without arguments
   leave only the name. */
class RecordingReceiver : public QObject
{
	Q_OBJECT

      public:
	struct GiftNewsCall {
		QString taviid, nick, productId, text;
		int buyCount = 0;
		QString time, path;
	};

	/* Guards all the records below. It is public so that a test can hold it while reading them,
	   but count() locks it too and must not be called meanwhile: the mutex is not recursive. */
	std::mutex mutex;
	/* Slot names in arrival order, and whether each ran on the interface thread. */
	std::vector<std::string> calls;
	std::vector<bool> onInterfaceThread;
	std::vector<Chat::IMMessage> chats;
	std::vector<Ws_Kick> kicks;
	std::vector<SuspendTips> tips;
	std::vector<WarningWindow> warnings;
	std::vector<QString> thumbs;
	std::vector<int> versions;
	std::vector<std::pair<QString, QString>> teams;
	std::vector<GiftNewsCall> gifts;
	std::vector<std::shared_ptr<GiftTray>> trays;
	std::vector<VideoLink> links;

	size_t count()
	{
		std::lock_guard<std::mutex> lock(mutex);
		return calls.size();
	}
	/* The caller must already hold the mutex; locking it again here would deadlock. Both vectors
	   grow together, so index i in one describes the same call in the other. */
	void record(const char *name)
	{
		calls.push_back(name);
		onInterfaceThread.push_back(QThread::currentThread() ==
					    QCoreApplication::instance()->thread());
	}

      public slots:
	void on_add_chat_news(Chat::IMMessage message)
	{
		std::lock_guard<std::mutex> lock(mutex);
		record("on_add_chat_news");
		chats.push_back(message);
	}
	void on_gift_news(QString taviid, QString nick, QString product_id, QString text,
			  int buy_count, QString time, QString giftFilePath)
	{
		std::lock_guard<std::mutex> lock(mutex);
		record("on_gift_news");
		gifts.push_back({taviid, nick, product_id, text, buy_count, time, giftFilePath});
	}
	/* Keeps a share of the tray, so it stays readable for as long as the receiver lives. */
	void onNewGiftTray(std::shared_ptr<GiftTray> pGiftTray)
	{
		std::lock_guard<std::mutex> lock(mutex);
		record("onNewGiftTray");
		trays.push_back(pGiftTray);
	}
	void on_kick(Ws_Kick kick)
	{
		std::lock_guard<std::mutex> lock(mutex);
		record("on_kick");
		kicks.push_back(kick);
	}
	void on_suspendTips(SuspendTips suspendTips)
	{
		std::lock_guard<std::mutex> lock(mutex);
		record("on_suspendTips");
		tips.push_back(suspendTips);
	}
	void on_warning_notice(WarningWindow window)
	{
		std::lock_guard<std::mutex> lock(mutex);
		record("on_warning_notice");
		warnings.push_back(window);
	}
	void on_thumbs_update(QString text)
	{
		std::lock_guard<std::mutex> lock(mutex);
		record("on_thumbs_update");
		thumbs.push_back(text);
	}
	void on_version_update(int nVersion)
	{
		std::lock_guard<std::mutex> lock(mutex);
		record("on_version_update");
		versions.push_back(nVersion);
	}
	void gammes_refesh_queue()
	{
		std::lock_guard<std::mutex> lock(mutex);
		record("gammes_refesh_queue");
	}
	void games_user_team(QString taviid, QString nick)
	{
		std::lock_guard<std::mutex> lock(mutex);
		record("games_user_team");
		teams.emplace_back(taviid, nick);
	}
	void games_user_refuse()
	{
		std::lock_guard<std::mutex> lock(mutex);
		record("games_user_refuse");
	}
	void onVideoLinkUpdate(VideoLink videoLink)
	{
		std::lock_guard<std::mutex> lock(mutex);
		record("onVideoLinkUpdate");
		links.push_back(videoLink);
	}
};

/* The journal's requests whose target starts with prefix. */
inline size_t CountRequests(const std::vector<StandInRequest> &journal, const std::string &prefix)
{
	/* A plain prefix match: "/gift/P1" also counts "/gift/P10.png", so callers pass as much of the
	   target as they mean. */
	size_t n = 0;
	for (const StandInRequest &r : journal)
		n += r.target.compare(0, prefix.size(), prefix) == 0;
	return n;
}

/* A parsed JSON text, freed with the holder. */
struct Json {
	/* Malformed text leaves root null; get() and at() then return null, and deleting null does
	   nothing. */
	explicit Json(const std::string &text) : root(cJSON_Parse(text.c_str())) {}
	~Json() { cJSON_Delete(root); }
	/* A copy would free the same tree twice. */
	Json(const Json &) = delete;
	Json &operator=(const Json &) = delete;
	const cJSON *get() const { return root; }
	/* The item still belongs to the tree and must not be used after the holder is gone. */
	const cJSON *at(const char *key) const
	{
		return cJSON_GetObjectItemCaseSensitive(root, key);
	}
	cJSON *root;
};

class ImAdaptorTest : public ::testing::Test
{
      protected:
	static void SetUpTestSuite()
	{
		/* Derived fixtures run this again for their own suite, but share the one service, which is
		   started only the first time. */
		if (!service) {
			service = std::make_unique<LiveServiceRunner>();
			ASSERT_TRUE(service->start());
			service->export_environment();
			/* The endpoints are read from the environment, so this has to follow
			   export_environment(). */
			SetLiveEndpoints(LiveEndpointsFromEnvironment());
			zub_tls_set_ca_bundle(service->ca_path().c_str());
			setenv("TAVI_CONFIG_ROOT", (service->dir() + "/config").c_str(), 1);
		}
	}
	void SetUp() override
	{
		ASSERT_TRUE(service);
		ASSERT_TRUE(service->reset());
		receiver = std::make_unique<RecordingReceiver>();
		/* The adaptor is a single instance that outlives each test, so its receiver, tray switch,
		   catalogue and remembered misses are set anew here, or one test's leftovers would reach
		   the next. */
		adaptor().SetReceiver(receiver.get());
		adaptor().SetGiftTrayEnabled(false);
		SetGiftCatalogue({});
		ForgetPictureMisses();
		/* Queued, so the slot runs on the receiver's thread when events are processed, whichever
		   thread emits the signal. */
		connection = QObject::connect(&adaptor(), &TaviMediaLinkAdaptor::signal_VideoLinkUpdate,
					      receiver.get(), &RecordingReceiver::onVideoLinkUpdate,
					      Qt::QueuedConnection);
		/* The quotes protect the directory paths while the star stays outside them for the shell
		   to expand. Pictures left by an earlier test would otherwise spare the fetches a test
		   counts. */
		std::system(("rm -rf '" + GetGiftImageDir() + "'* '" + GetHeadImageDir() + "'*")
				.c_str());
	}
	void TearDown() override
	{
		/* Runs while the receiver still exists; it is destroyed later, with the fixture, and the
		   adaptor must not keep its pointer. */
		QObject::disconnect(connection);
		adaptor().SetReceiver(nullptr);
	}

	static TaviMediaLinkAdaptor &adaptor() { return TaviMediaLinkAdaptor::get_instance(); }
	static LiveServiceRunner &ls() { return *service; }

	/* Runs the interface thread's events until the receiver holds n calls (bounded). */
	bool waitCalls(size_t n, int timeout_ms = 10000)
	{
		auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
		while (receiver->count() < n) {
			if (std::chrono::steady_clock::now() > end)
				return false;
			/* Queued calls are delivered to this thread only while it processes events, so merely
			   sleeping would never raise the count. */
			QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
		}
		/* One more pass lets a surplus call arrive: waiting for 2 when a third is queued returns
		   false, as the count must match exactly. */
		QCoreApplication::processEvents();
		return receiver->count() == n;
	}
	/* Delivers what is queued now, so that a missing call shows as a count. */
	void settle()
	{
		/* A pass returns early when nothing is pending, so the repeats catch calls queued by
		   earlier ones but do not wait for a worker to finish. */
		for (int i = 0; i < 5; ++i)
			QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
	}

	/* Only builds the answer; a caller may still set more, such as delay_ms, before handing it to
	   ls().script(). */
	static StandInScript reply(const std::string &path, int status, const std::string &body)
	{
		StandInScript s;
		s.path = path;
		s.status = status;
		s.body = body;
		return s;
	}

	/* One service for the whole process, whereas the receiver below is new for each test and
	   starts with empty records. */
	static inline std::unique_ptr<LiveServiceRunner> service;
	std::unique_ptr<RecordingReceiver> receiver;
	QMetaObject::Connection connection;
};
