/* The IM client's bounded queue of received texts: arrival order, what a full queue drops
 * (the oldest chat first, then the oldest other text), the counting of drops and the
 * hand-over between the receiving and the routing thread; and which texts count as chat. */
#include "im-message-router.h"
#include "im-text-queue.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace
{

/* Texts named "c…" are chat, the others not. */
std::vector<std::string> PushAll(ImTextQueue &queue, const std::vector<std::string> &texts)
{
	for (const std::string &t : texts)
		queue.Push(t, t[0] == 'c');
	std::vector<std::string> out;
	for (std::string t; queue.Pop(t);)
		out.push_back(t);
	return out;
}

} // namespace

TEST(ImTextQueue, AFullQueueDropsTheOldestChatFirst)
{
	struct Case {
		const char *name;
		size_t max_texts, max_bytes;
		std::vector<std::string> pushed, left;
	} cases[] = {
	    {"room enough", 4, 100, {"g1", "c1", "k1", "c2"}, {"g1", "c1", "k1", "c2"}},
	    {"chat only", 3, 100, {"c1", "c2", "c3", "c4"}, {"c2", "c3", "c4"}},
	    {"chat goes before older gifts", 3, 100, {"g1", "c1", "g2", "c2"}, {"g1", "g2", "c2"}},
	    {"a new chat goes itself", 3, 100, {"g1", "k1", "w1", "c1"}, {"g1", "k1", "w1"}},
	    {"no chat: the oldest other", 3, 100, {"g1", "k1", "w1", "g2"}, {"k1", "w1", "g2"}},
	    {"bytes bound", 10, 10, {"c1aa", "g1aa", "c2aa"}, {"g1aa", "c2aa"}},
	    {"bytes bound, several go", 10, 10, {"c1aa", "c2aa", "g1aaaaaa"}, {"g1aaaaaa"}},
	    {"longer than the bound", 10, 10, {"g1", "g2aaaaaaaaa", "c1"}, {"g1", "c1"}},
	};
	for (const Case &c : cases) {
		ImTextQueue queue(c.max_texts, c.max_bytes);
		EXPECT_EQ(PushAll(queue, c.pushed), c.left) << c.name;
		EXPECT_EQ(queue.TakeDropped(), c.pushed.size() - c.left.size()) << c.name;
	}
}

TEST(ImTextQueue, DropsAreCountedAndTheFirstOneIsMarked)
{
	ImTextQueue queue(2, 100);
	EXPECT_EQ(queue.Push("c1", true).dropped, 0u);
	EXPECT_EQ(queue.Push("c2", true).dropped, 0u);
	ImTextQueue::Pushed third = queue.Push("c3", true);
	EXPECT_EQ(third.dropped, 1u);
	EXPECT_TRUE(third.firstDrop);
	EXPECT_FALSE(queue.Push("c4", true).firstDrop);
	EXPECT_EQ(queue.TakeDropped(), 2u);
	EXPECT_EQ(queue.TakeDropped(), 0u);
	EXPECT_TRUE(queue.Push("c5", true).firstDrop) << "counting starts again";

	queue.Clear();
	EXPECT_EQ(queue.TakeDropped(), 1u) << "clearing is not counted";
	std::string text;
	EXPECT_FALSE(queue.Pop(text));
}

/* The consumer is started once per busy spell: a text pushed after the consumer found the
 * queue empty starts it again, and none is left without one. */
TEST(ImTextQueue, TheConsumerIsWokenOncePerSpell)
{
	ImTextQueue queue;
	EXPECT_TRUE(queue.Push("a", false).wake);
	EXPECT_FALSE(queue.Push("b", true).wake);
	std::string text;
	ASSERT_TRUE(queue.Pop(text));
	EXPECT_FALSE(queue.Push("c", true).wake) << "the consumer has not found it empty yet";
	while (queue.Pop(text)) {
	}
	EXPECT_TRUE(queue.Push("d", false).wake);

	/* Across threads: every wake starts a consumer, which pops until empty. */
	ImTextQueue shared;
	constexpr int kTexts = 20000;
	std::vector<std::string> got;
	std::vector<std::thread> consumers;
	for (int i = 0; i < kTexts; ++i) {
		if (!shared.Push(std::to_string(i), i % 2).wake)
			continue;
		for (std::thread &t : consumers)
			t.join(); /* one consumer at a time, as on the client's one worker */
		consumers.clear();
		consumers.emplace_back([&shared, &got] {
			for (std::string t; shared.Pop(t);)
				got.push_back(t);
		});
	}
	for (std::thread &t : consumers)
		t.join();
	ASSERT_EQ(got.size(), (size_t)kTexts);
	for (int i = 0; i < kTexts; ++i)
		ASSERT_EQ(got[(size_t)i], std::to_string(i));
}

TEST(ImTextIsChat, OnlyGroupsOfPlainChatLines)
{
	const std::string chat = "{\"type\":\"Message\",\"Msg.Message.data\":{\"text\":\"hi\"}}";
	const auto group = [](const std::string &units) {
		return "{\"type\":\"group\",\"groups\":[{\"msgid\":\"1\",\"units\":[" + units +
		       "]}]}";
	};
	struct Case {
		std::string text;
		bool chat;
	} cases[] = {
	    {group(chat), true},
	    {group("{\"type\":\"EnterRoom\",\"Set.EnterRoom.data\":{}}"), true},
	    {group(chat + "," + chat), true},
	    {"{\"type\":\"group\",\"groups\":[{\"msgid\":\"1\",\"units\":[" + chat +
		 "]},{\"msgid\":\"2\",\"units\":[" + chat + "]}]}",
	     true},
	    {group("{\"type\":\"Message\",\"Msg.Message.data\":{\"style\":\"PAY_MSG\"}}"), false},
	    {group(chat + ",{\"type\":\"Gift\"}"), false},
	    {group("{\"type\":\"GiftV3\"}"), false},
	    {group("{\"type\":\"WarningWindow\"}"), false},
	    {group("{\"type\":\"StarPkArenaLink_Apply\"}"), false},
	    {group("{\"type\":\"Thumbs\"}"), false},
	    {"{\"type\":\"ws_kick\",\"kickText\":\"x\"}", false},
	    {"{\"type\":\"sauth_ret\",\"data\":{\"ec\":500}}", false},
	    {"not json", false},
	};
	for (const Case &c : cases)
		EXPECT_EQ(ImTextIsChat(c.text), c.chat) << c.text;
}
