/* The session store and the permission flags: merges that keep the first value, single
 * link-mode values, the media configurations, the crash copies of the ids, and one
 * writer racing readers (meant to run under the thread sanitizer as well). */
#include "chat-room-manager.h"
#include "room-permission-flags.h"
#include "session-crash-ids.h"
#include "session-hook.h"

#include "live-session-hook.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

// Reads the store's members under its own mutex and returns copies, so a caller can examine them
// after the lock is released without a later setter changing them.
struct ChatRoomManagerInspector {
	static chatRoomManager::MediaConfigs MediaConfigs(const chatRoomManager &m)
	{
		std::lock_guard<std::mutex> lock(m.mutex_);
		return m.media_configs_;
	}
	static chatRoomManager::ChannelTags RadioTags(const chatRoomManager &m)
	{
		std::lock_guard<std::mutex> lock(m.mutex_);
		return m.radio_tags_;
	}
	static size_t LinkModeCount(const chatRoomManager &m)
	{
		std::lock_guard<std::mutex> lock(m.mutex_);
		return m.link_modes_.size();
	}
};

namespace
{

// All cases in this program share this one object and nothing resets it between them, so what one
// case writes is still there for the next.
chatRoomManager &store()
{
	return Singleton<chatRoomManager>::get_instance();
}

} // namespace

TEST(SessionStore, StartsWithThePartsInitialValues)
{
	/* Runs first in this program: nothing has written the store yet. */
	chatRoomManager &m = store();
	EXPECT_EQ(m.GetSessionId(), "");
	EXPECT_EQ(m.GetTaviid(), "");
	EXPECT_STREQ(m.GetAvatar(), "");
	EXPECT_STREQ(m.GetNickName(), "");
	EXPECT_FALSE(m.GetLoginStatus());
	EXPECT_EQ(m.GetCharmLevel(), 0);
	EXPECT_FALSE(m.GetFollowerShareAllow());
	EXPECT_EQ(m.GetMediaLogAppId(), "tcast");
	// Only the shape is checked, 32 lowercase hexadecimal digits, so the value itself does not
	// appear in the test.
	const std::string secret = m.GetMediaLogSecret();
	EXPECT_EQ(secret.size(), 32u);
	EXPECT_EQ(secret.find_first_not_of("0123456789abcdef"), std::string::npos);

	RoomPermissionFlags *flags = RoomPermissionFlags::Instance();
	ASSERT_NE(flags, nullptr);
	EXPECT_EQ(flags, RoomPermissionFlags::Instance());
	const std::atomic<bool> *all[] = {&flags->linkEnable,       &flags->radioEnable,
					  &flags->linkMode21Enable, &flags->linkMode6Enable,
					  &flags->linkMode20Enable, &flags->linkMode11Enable,
					  &flags->linkMode33Enable};
	for (const auto *f : all)
		EXPECT_FALSE(f->load());
}

TEST(SessionStore, MergesKeepTheFirstValueAndSingleValuesReplace)
{
	chatRoomManager &m = store();
	m.SetLinkModes({{1, "a"}, {21, "b"}});
	// Id 1 is already known and keeps "a", while 33 is new and is added. The tag maps below follow
	// the same rule.
	m.SetLinkModes({{1, "changed"}, {33, "c"}});
	m.SetVideoTags({{"10", "游戏"}, {"11", "音乐"}});
	m.SetVideoTags({{"10", "其他"}, {"12", "户外"}});
	m.SetRadioTags({{"7", "电台"}});
	m.SetRadioTags({{"7", "other"}});

	struct {
		int type_id;
		const char *value;
	} modes[] = {{1, "a"}, {21, "b"}, {33, "c"}, {6, ""}};
	for (auto &c : modes)
		EXPECT_EQ(m.GetLinkModeValue(c.type_id), c.value) << c.type_id;
	/* The lookup of 6 above added nothing. */
	EXPECT_EQ(ChatRoomManagerInspector::LinkModeCount(m), 3u);

	chatRoomManager::ChannelTags want = {{"10", "游戏"}, {"11", "音乐"}, {"12", "户外"}};
	EXPECT_EQ(m.GetVideoTags(), want);
	EXPECT_EQ(ChatRoomManagerInspector::RadioTags(m).at("7"), "电台");

	// Unlike the merging setter, this one overwrites: 21 changes in place and 11 is new, which
	// takes the count from three to four.
	m.SetLinkModeValue(21, "replaced");
	m.SetLinkModeValue(11, "added");
	EXPECT_EQ(m.GetLinkModeValue(21), "replaced");
	EXPECT_EQ(m.GetLinkModeValue(11), "added");
	EXPECT_EQ(ChatRoomManagerInspector::LinkModeCount(m), 4u);
}

TEST(SessionStore, MediaConfigsAreReplacedWhole)
{
	chatRoomManager &m = store();
	m.SetMediaConfigs({{0, {1280, 720, 2500, 128, 30}}, {2, {640, 360, 800, 64, 15}}});
	auto stored = ChatRoomManagerInspector::MediaConfigs(m);
	ASSERT_EQ(stored.size(), 2u);
	EXPECT_EQ(stored.at(2).vbit_rate, 800);
	EXPECT_EQ(stored.at(2).abit_rate, 64);

	// The new map holds only key 1, so a size of one proves that keys 0 and 2 were dropped and not
	// merged.
	m.SetMediaConfigs({{1, {1920, 1080, 4000, 160, 60}}});
	stored = ChatRoomManagerInspector::MediaConfigs(m);
	ASSERT_EQ(stored.size(), 1u);
	EXPECT_EQ(stored.at(1).frame_rate, 60);

	m.SetMediaConfigs({});
	EXPECT_TRUE(ChatRoomManagerInspector::MediaConfigs(m).empty());
}

TEST(SessionStore, TextSettersTakeNullAsEmptyAndIdsReachTheCrashCopies)
{
	chatRoomManager &m = store();
	m.SetNickName("主播");
	// The pointer is compared before the next SetNickName, and the case does not rely on it after
	// that.
	const char *nick = m.GetNickName();
	EXPECT_STREQ(nick, "主播");
	m.SetNickName(nullptr);
	EXPECT_STREQ(m.GetNickName(), "");
	m.SetRoomTitle(nullptr);
	EXPECT_EQ(m.GetRoomTitle(), "");

	// Eight bytes hold seven characters and the terminating zero, so "sess-0123456789" comes back
	// as "sess-01" while the six digits of the account fit whole.
	char buf[8];
	m.SetSessionId("sess-0123456789");
	m.SetTaviid("424242");
	CopyCrashSessionId(buf, sizeof(buf));
	EXPECT_STREQ(buf, "sess-01"); /* cut to the buffer */
	CopyCrashTaviid(buf, sizeof(buf));
	EXPECT_STREQ(buf, "424242");
	m.SetTaviid("");
	CopyCrashTaviid(buf, sizeof(buf));
	EXPECT_STREQ(buf, "");
	m.SetTaviid(std::string(300, 'x'));
	// The buffer has room for 199 characters, so a length of 127 shows that the cut was made in
	// the stored copy and not by the buffer.
	char big[200];
	CopyCrashTaviid(big, sizeof(big));
	EXPECT_EQ(strlen(big), 127u); /* the copy's own capacity */
}

TEST(SessionStore, TheLiveSessionHookAnswersFromTheStore)
{
	chatRoomManager &m = store();
	// A default-constructed hook counts as none installed, so the answer is false even though the
	// store says signed in.
	SetLiveSessionHook(LiveSessionHook());
	m.SetLoginStatus(true);
	EXPECT_FALSE(LiveSessionLoginStatus()); /* no hook: signed out */

	InstallLiveSessionHook();
	m.SetTaviid("123456");
	m.SetAvatar("https://img.tavi.test/a.jpg");
	m.SetNickName("主播");
	EXPECT_TRUE(LiveSessionLoginStatus());
	EXPECT_EQ(LiveSessionTaviId(), "123456");
	EXPECT_EQ(LiveSessionAvatar(), "https://img.tavi.test/a.jpg");
	EXPECT_EQ(LiveSessionNickName(), "主播");
	// The setter goes through the hook as well and must change the store itself.
	LiveSessionSetLoginStatus(false);
	EXPECT_FALSE(m.GetLoginStatus());
	// The hook is process-wide, so it is removed again for the cases that follow.
	SetLiveSessionHook(LiveSessionHook());
}

/* One writer of the sign-in and push fields against three readers, all through the
 * public members; under the thread sanitizer any unguarded field shows as a race, and a
 * torn text would show as a value that was never written. */
TEST(SessionStore, OneWriterAndThreeReadersSeeWholeValues)
{
	chatRoomManager &m = store();
	// The lengths differ widely so that a text mixed from two writes would match none of them. The
	// empty text also covers a link mode that is read before the writer first sets it.
	const std::vector<std::string> values = {"short", std::string(200, 'L'), "",
						 std::string(40, 'm')};
	// Both fields get a known value before the threads start, because the store may still hold
	// texts from earlier cases that would count as bad.
	m.SetSessionId(values[0]);
	m.SetPushKey(values[0]);
	std::atomic<bool> stop{false};
	std::atomic<int> bad{0};

	auto known = [&](const std::string &v) {
		for (const auto &w : values)
			if (v == w)
				return true;
		return false;
	};
	std::vector<std::thread> readers;
	for (int r = 0; r < 3; r++)
		readers.emplace_back([&] {
			while (!stop.load()) {
				bad += !known(m.GetSessionId());
				bad += !known(m.GetPushKey());
				// The key is 1 + 4 = 5, which no other case uses, so a reader can only find the
				// writer's values or nothing.
				bad += !known(m.GetLinkModeValue(1 + (int)values.size()));
				m.GetVideoTags();
				// The temporary buffer lives until the end of this statement. Its content is not
				// checked; the call is here to race with SetSessionId.
				CopyCrashSessionId(std::vector<char>(64).data(), 64);
				m.GetLoginStatus();
			}
		});
	std::thread writer([&] {
		for (int i = 0; i < 20000; i++) {
			const std::string &v = values[i % values.size()];
			m.SetSessionId(v);
			m.SetPushKey(v);
			m.SetLinkModeValue(1 + (int)values.size(), v);
			// The ids repeat after 50, so the merged map stops growing and the readers' copies
			// stay small.
			m.SetVideoTags({{std::to_string(i % 50), v}});
			m.SetLoginStatus(i & 1);
			RoomPermissionFlags::Instance()->linkEnable.store(i & 1);
		}
		// Set only after the last write, so the readers can run for as long as the writer does.
		// Joining the writer first then guarantees that they will leave their loops.
		stop.store(true);
	});
	writer.join();
	for (auto &t : readers)
		t.join();
	EXPECT_EQ(bad.load(), 0);
}
