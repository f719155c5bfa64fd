/* The gift catalogue against the stand-in: what a reply stores, what a lookup sends and
 * answers, one load at a time, retries after failed loads, lookups on the interface
 * thread, and lookups from many threads during a load. */
#include "gift-catalogue.h"
#include "gift-test-service.h"

#include "chat-room-manager.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <atomic>
#include <chrono>

using GlobalGiftData::GiftData;
using GlobalGiftData::GiftInfo;
using namespace gifttest;

namespace
{

class GiftCatalogue : public ::testing::Test
{
      protected:
	void SetUp() override
	{
		ASSERT_TRUE(service().reset());
		// The session is a singleton, so ids set by one test would otherwise appear in the next
		// one's requests.
		SignOut();
		catalogue = std::make_unique<GiftData>([this] { return now_ms.load(); });
	}

	static void SignOut()
	{
		chatRoomManager &session = chatRoomManager::get_instance();
		session.SetSessionId("");
		session.SetTaviid("");
		session.SetRoomId("");
	}

	/* A lookup as the IM adaptor's worker makes it: the load runs on that thread. */
	GiftInfo FindOnWorker(const std::string &id)
	{
		// on_worker joins before it returns, so info is complete when it is read. Called directly
		// on the interface thread, the lookup would answer before the load had finished.
		GiftInfo info;
		on_worker([&] { info = catalogue->FindGift(id); });
		return info;
	}

	// Atomic because lookups read the clock on other threads. It is declared before the catalogue,
	// so it is destroyed after it and the clock function never reads a dead member.
	std::atomic<int64_t> now_ms{0};
	std::unique_ptr<GiftData> catalogue;
};

struct Expected {
	const char *id;
	const char *name; /* null: not in the catalogue */
	int price;
};

void ExpectEntries(GiftData &catalogue, const std::string &imageBase,
		   std::initializer_list<Expected> table)
{
	for (const Expected &e : table) {
		GiftInfo info;
		on_worker([&] { info = catalogue.FindGift(e.id); });
		// An id that is not in the catalogue answers with empty strings and a price of -1; the
		// table's own price is ignored for such rows.
		if (!e.name) {
			EXPECT_EQ(info.name, "") << e.id;
			EXPECT_EQ(info.image, "") << e.id;
			EXPECT_EQ(info.price, -1) << e.id;
			continue;
		}
		EXPECT_EQ(info.name, e.name) << e.id;
		EXPECT_EQ(info.image, imageBase + "/gift/" + e.id + ".png") << e.id;
		EXPECT_EQ(info.price, e.price) << e.id;
	}
}

} // namespace

TEST_F(GiftCatalogue, StoresEachArrayWithItsPricesAndKeepsTheFirstEntryOfAnId)
{
	const std::string base = service().image_url("");

	ASSERT_TRUE(service().set_gift_list("products"));
	catalogue->LoadGiftList();
	ExpectEntries(*catalogue, base,
		      {{"P1", "玫瑰", 50},
		       {"P2", "火箭", 100},
		       {"BOTH", "Shared public", 20},
		       {"NOIMG", nullptr, 0},
		       {"STRPRICE", nullptr, 0},
		       {"Q1", nullptr, 0}});

	// A new catalogue for each reply: entries are never replaced or dropped, so the old one would
	// go on answering with the ids of the reply before.
	catalogue = std::make_unique<GiftData>();
	ASSERT_TRUE(service().set_gift_list("private_products"));
	catalogue->LoadGiftList();
	ExpectEntries(*catalogue, base,
		      {{"Q1", "Private", 5},
		       {"BOTH", "Shared private", 7},
		       {"NOPRICE", nullptr, 0},
		       {"P1", nullptr, 0}});

	catalogue = std::make_unique<GiftData>();
	// BOTH is in either array, at 20 and at 7. With both arrays in one reply the entry from
	// products stays.
	ASSERT_TRUE(service().set_gift_list("both"));
	catalogue->LoadGiftList();
	ExpectEntries(*catalogue, base,
		      {{"P1", "玫瑰", 50}, {"BOTH", "Shared public", 20}, {"Q1", "Private", 5}});

	/* A later load, or an insert, never replaces an entry. */
	catalogue->InsertGift("P1", GiftInfo{"Other", "", 1});
	catalogue->LoadGiftList();
	EXPECT_EQ(catalogue->GiftName("P1"), "玫瑰");
	// One request for each of the four explicit loads. The lookups of absent ids add none, because
	// a filled catalogue is not loaded again.
	EXPECT_EQ(gift_list_requests().size(), 4u);
}

TEST_F(GiftCatalogue, AnUnknownIdAnswersEmptyAndIsNotAdded)
{
	ASSERT_TRUE(service().set_gift_list("both"));
	// The first lookup finds the catalogue empty and loads it; the next two miss as well but send
	// nothing, hence the single request below.
	on_worker([&] {
		EXPECT_EQ(catalogue->GiftName("NONE"), "");
		EXPECT_EQ(catalogue->GiftImage("NONE"), "");
		EXPECT_EQ(catalogue->FindGift("NONE").price, -1);
	});
	/* Had the lookup stored an empty entry, this insert would be ignored. */
	catalogue->InsertGift("NONE", GiftInfo{"Inserted", "https://img/x.png", 3});
	EXPECT_EQ(catalogue->GiftName("NONE"), "Inserted");
	EXPECT_EQ(catalogue->FindGift("NONE").price, 3);
	EXPECT_EQ(gift_list_requests().size(), 1u);
}

TEST_F(GiftCatalogue, TheRequestCarriesTheSessionIdsPercentEncoded)
{
	ASSERT_TRUE(service().set_gift_list("empty"));
	FindOnWorker("P1");
	chatRoomManager &session = chatRoomManager::get_instance();
	session.SetSessionId("s&x=1 y");
	session.SetTaviid("1001");
	session.SetRoomId("r/9");
	// Loaded directly: the empty reply before counts as a failed load, and with the clock still at
	// 0 a lookup would not be due to send.
	catalogue->LoadGiftList();
	// Signed out before the checks, since a failing ASSERT leaves the test at once.
	SignOut();
	const std::vector<std::string> targets = gift_list_requests();
	ASSERT_EQ(targets.size(), 2u);
	EXPECT_EQ(targets[0], "/zub/pay/lists?sessionid=&taviid=&roomid=");
	// The reserved characters are escaped so that they cannot split the query: & becomes %26, =
	// becomes %3D and / becomes %2F, while the space becomes +.
	EXPECT_EQ(targets[1], "/zub/pay/lists?sessionid=s%26x%3D1+y&taviid=1001&roomid=r%2F9");
}

TEST_F(GiftCatalogue, ALookupDuringALoadSendsNoSecondRequest)
{
	StandInScript slow;
	slow.path = "/zub/pay/lists";
	slow.delay_ms = 1500;
	slow.body = R"({"ec":0,"data":{"products":[{"productid":"P1","name":"Rose",)"
		    R"("simage":"https://img/P1.png","price":5}]}})";
	ASSERT_TRUE(service().script(slow));

	/* The journal records a request once answered, so the loader is given a head start
	 * well inside the reply's delay. */
	std::thread loader([&] { catalogue->LoadGiftList(); });
	std::this_thread::sleep_for(std::chrono::milliseconds(400));
	GiftInfo during;
	on_worker([&] { during = catalogue->FindGift("P1"); });
	loader.join();

	// A lookup that waited for the running load would have found the gift, so -1 shows that it
	// returned without waiting.
	EXPECT_EQ(during.price, -1);
	// Prices in products are stored times ten: the 5 in the reply is read back as 50.
	EXPECT_EQ(FindOnWorker("P1").price, 50);
	EXPECT_EQ(gift_list_requests().size(), 1u);
}

TEST_F(GiftCatalogue, FailedLoadsLeaveItEmptyAndAreRetriedWithAGrowingWait)
{
	struct Failure {
		const char *what;
		int status;
		bool drop;
		const char *body;
	};
	const Failure failures[] = {
	    {"no answer", 200, true, ""},
	    {"500", 500, false, R"({"ec":0,"data":{}})"},
	    {"empty body", 200, false, ""},
	    {"no JSON", 200, false, "<html>busy</html>"},
	    {"ec 1", 200, false, R"({"ec":1,"em":"no","data":{"products":[]}})"},
	    {"no data", 200, false, R"({"ec":0})"},
	};
	for (const Failure &f : failures) {
		SCOPED_TRACE(f.what);
		// The reset, the clock and the catalogue all start over, so each kind of failure goes
		// through the whole series of waits from its first step.
		ASSERT_TRUE(service().reset());
		StandInScript script;
		script.path = "/zub/pay/lists";
		script.status = f.status;
		script.drop = f.drop;
		script.body = f.body;
		ASSERT_TRUE(service().script(script));
		now_ms = 0;
		catalogue = std::make_unique<GiftData>([this] { return now_ms.load(); });

		/* Loads start at 0, 30 s, 90 s, 210 s, 450 s, 750 s: the wait after each
		 * start doubles from 30 s and stops growing at 5 minutes. */
		const int64_t starts[] = {0, 30000, 90000, 210000, 450000, 750000, 1050000};
		size_t expected = 0;
		for (int64_t start : starts) {
			if (start > 0) {
				// One millisecond before the wait ends, a lookup must still answer from the empty
				// catalogue and send nothing.
				now_ms = start - 1;
				EXPECT_EQ(FindOnWorker("P1").price, -1);
				EXPECT_EQ(gift_list_requests().size(), expected) << start;
			}
			now_ms = start;
			EXPECT_EQ(FindOnWorker("P1").price, -1);
			EXPECT_EQ(gift_list_requests().size(), ++expected) << start;
		}
	}

	/* Once the service answers, the next due lookup fills the catalogue for good. */
	ASSERT_TRUE(service().reset());
	ASSERT_TRUE(service().set_gift_list("both"));
	// The last failed load started at 1050000, and the longest wait of 300000 makes 1350000 the
	// next due time.
	now_ms = 1350000;
	EXPECT_EQ(FindOnWorker("P1").price, 50);
	// Far beyond any wait: once the catalogue is filled, an unknown id no longer causes a load.
	now_ms = 99000000;
	EXPECT_EQ(FindOnWorker("NONE").price, -1);
	EXPECT_EQ(gift_list_requests().size(), 1u);
}

TEST_F(GiftCatalogue, ABrokenOrEmptyCatalogueReplyIsRetriedLikeAFailure)
{
	ASSERT_TRUE(service().set_gift_list("broken"));
	EXPECT_EQ(FindOnWorker("P1").price, -1);
	now_ms = 29999;
	FindOnWorker("P1");
	EXPECT_EQ(gift_list_requests().size(), 1u);

	// A valid reply with no gifts counts as a failure too and doubles the wait: the load at 30000
	// is followed by 60 s, so 89999 is too early and 90000 is due.
	ASSERT_TRUE(service().set_gift_list("empty"));
	now_ms = 30000;
	EXPECT_EQ(FindOnWorker("P1").price, -1);
	now_ms = 89999;
	FindOnWorker("P1");
	EXPECT_EQ(gift_list_requests().size(), 2u);

	ASSERT_TRUE(service().set_gift_list("both"));
	now_ms = 90000;
	EXPECT_EQ(FindOnWorker("P1").price, 50);
	EXPECT_EQ(gift_list_requests().size(), 3u);
}

TEST_F(GiftCatalogue, ALookupOnTheInterfaceThreadDoesNotWaitForTheLoad)
{
	// The lookup behaves differently on the application's thread, so the test first makes sure
	// that it runs there.
	ASSERT_EQ(QThread::currentThread(), QCoreApplication::instance()->thread());
	StandInScript slow;
	slow.path = "/zub/pay/lists";
	slow.delay_ms = 2000;
	// Entries of private_products use other keys, and their price is kept as it is: 4 stays 4.
	slow.body = R"({"ec":0,"data":{"private_products":[{"product_id":"Q1","name":"Q",)"
		    R"("image":"https://img/Q1.png","price":4}]}})";
	ASSERT_TRUE(service().script(slow));

	QElapsedTimer clock;
	clock.start();
	const GiftInfo first = catalogue->FindGift("Q1");
	const qint64 waited = clock.elapsed();
	EXPECT_EQ(first.price, -1);
	/* The reply takes 2 s: a lookup that waited for it cannot have returned sooner. */
	EXPECT_LT(waited, 1000) << "the lookup waited for the network";
	RecordProperty("interface_lookup_ms", int(waited));

	/* The load goes on on the catalogue's worker; later lookups see its result. */
	while (catalogue->FindGift("Q1").price != 4 && clock.elapsed() < 10000)
		std::this_thread::sleep_for(std::chrono::milliseconds(20));
	EXPECT_EQ(catalogue->GiftName("Q1"), "Q");
	EXPECT_EQ(gift_list_requests().size(), 1u);
}

TEST_F(GiftCatalogue, ManyThreadsLookUpAndInsertWhileALoadRuns)
{
	StandInScript slow;
	slow.path = "/zub/pay/lists";
	slow.delay_ms = 300;
	slow.body = R"({"ec":0,"data":{"products":[{"productid":"P1","name":"Rose",)"
		    R"("simage":"https://img/P1.png","price":5},{"productid":"P2","name":"Ship",)"
		    R"("simage":"https://img/P2.png","price":7}]}})";
	ASSERT_TRUE(service().script(slow));

	std::thread loader([&] { catalogue->LoadGiftList(); });
	// Lets the load start first, well inside the 300 ms delay, so the threads begin while the
	// catalogue is still empty.
	std::this_thread::sleep_for(std::chrono::milliseconds(100));
	std::vector<std::thread> threads;
	std::atomic<int> strange{0};
	for (int t = 0; t < 8; t++)
		threads.emplace_back([&, t] {
			for (int i = 0; i < 3000; i++) {
				const GiftInfo p1 = catalogue->FindGift("P1");
				// A reader may see no entry or the whole one. A price without its name, or the raw
				// 5, would mean that an entry was visible before it was complete.
				if (p1.price != -1 && (p1.price != 50 || p1.name != "Rose"))
					strange++;
				catalogue->GiftImage("P2");
				// Each thread inserts its own id 30 times; the first insert is kept and the rest
				// only add contention.
				if (i % 100 == 0)
					catalogue->InsertGift("T" + std::to_string(t),
							      GiftInfo{"t", "", t});
			}
		});
	for (std::thread &t : threads)
		t.join();
	loader.join();
	EXPECT_EQ(strange.load(), 0);
	// What was inserted during the load must survive the storing of the reply. T0 has the price 0,
	// which still differs from the -1 of a missing entry.
	for (int t = 0; t < 8; t++)
		EXPECT_EQ(catalogue->FindGift("T" + std::to_string(t)).price, t);
	EXPECT_EQ(catalogue->FindGift("P1").price, 50);
	// Thousands of lookups met an empty catalogue or a running load, and still only the loader's
	// request was sent.
	EXPECT_EQ(gift_list_requests().size(), 1u);
}
