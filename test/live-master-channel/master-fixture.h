/* What the master-channel tests share: the co-host fixture's store and stand-in, the
 * master engine released after each test, the layout manager reset, and the main window
 * as a recording object with the slots the manager invokes by name. */
#pragma once

#include "co-host-fixture.h"
#include "rtc-engine-fixture.h"

#include "link-seat-table.h"
#include "relay-layout-builder.h"
#include "video-manage-friends.h"

#include <QObject>
#include <QThread>

#include <atomic>
#include <mutex>
#include <vector>

/* The main window's slots of the six-seat layout, recorded with their threads. */
class SeatWindow : public QObject
{
	Q_OBJECT
      public:
	std::mutex mutex;
	std::vector<int> joined, offline;
	std::vector<std::pair<int, unsigned int>> handles_asked;
	bool off_thread = false;
	/* Each asked window answers this handle (null: no window). */
	void *handle = reinterpret_cast<void *>(0x51);

	std::vector<int> offline_seen()
	{
		std::lock_guard<std::mutex> lock(mutex);
		return offline;
	}

      public slots:
	void onJoinedChannel(int uid)
	{
		std::lock_guard<std::mutex> lock(mutex);
		note();
		joined.push_back(uid);
	}
	void onUserOffLine(int index)
	{
		std::lock_guard<std::mutex> lock(mutex);
		note();
		offline.push_back(index);
	}
	void *onWindowHandle(int index, unsigned int uid)
	{
		std::lock_guard<std::mutex> lock(mutex);
		note();
		handles_asked.emplace_back(index, uid);
		return handle;
	}

      private:
	void note() { off_thread |= QThread::currentThread() != thread(); }
};

class MasterTest : public CoHostTest
{
      protected:
	void SetUp() override
	{
		CoHostTest::SetUp();
		ASSERT_EQ(LinkSeatTable::Init(), 0);
		LinkSeatTable::Clear();
		manager().SetLinkMode(-1, std::string(), nullptr);
		clear_seats();
		RelayLayoutBuilder::Instance().SetClock(nullptr);
		RelayLayoutBuilder::Instance().SetMid("12345");
	}
	void TearDown() override
	{
		manager().SetLinkMode(-1, std::string(), nullptr);
		call()->set_link_mode(-1);
		ReleaseMaster();
		CoHostTest::TearDown();
	}
	static CVideoManageFriends &manager() { return CVideoManageFriends::get_instance(); }
	/* Empties the seat map through the leave handling (in mode 6 for the time of it). */
	static void clear_seats()
	{
		const int mode = manager().link_mode();
		manager().SetLinkMode(6, std::string(), nullptr);
		manager().OnLeaveChannel();
		manager().SetLinkMode(mode, std::string(), nullptr);
	}
	/* The engine calls whose text starts with prefix. */
	static std::vector<std::string> calls(agora::rtc::IRtcEngine *engine, const char *prefix)
	{
		std::vector<std::string> out;
		for (const std::string &c : rtc_test::engine_calls(engine))
			if (c.rfind(prefix, 0) == 0)
				out.push_back(c);
		return out;
	}
};
