/* The room preparation reply parser, the co-host calls' common reply check and Md5Hex, over
 * reply texts made here. */
#include "chat-room-manager.h"
#include "user-voice-call.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace
{

// The text expected whenever the reply gives no usable reason of its own.
const char *const kFailed = "获取开播信息失败，请重新开播";
// Expected for both limits when the reply has the share fields but no limit text; without the
// share fields both limits stay empty.
const char *const kDefaultLimit = "一天最多3次，间隔为1小时";

struct Prepared {
	std::string error;
	std::map<int, std::string> modes;
	std::map<std::string, std::string> video, radio;
	int permissions[7] = {};
	bool share = false, share_audio = false;
	std::string limit, audio_limit, title;
};

// The parser returns the error text, and an empty one means success. The outputs start at zero,
// false or empty, so whatever the parser leaves alone shows up as such.
Prepared parse(const std::string &reply)
{
	Prepared p;
	p.error = CUserVoiceCall::GetInstance()->ParseLivePrepare(
	    reply, p.modes, p.video, p.radio, p.permissions, p.share, p.share_audio, p.limit,
	    p.audio_limit, p.title);
	return p;
}

} // namespace

TEST(PrepareParse, RefusedAndUnreadableRepliesFail)
{
	struct Case {
		const char *reply;
		const char *error;
	};
	// A refusal passes on its own em text, as "abc" does. An ec of 0 is not enough for success:
	// linkModes must be there, and a single entry without a typeid fails the whole reply.
	const Case cases[] = {
	    {"", kFailed},
	    {"not json", kFailed},
	    {"{\"em\":\"x\"}", kFailed},
	    {"{\"ec\":1,\"em\":\"abc\"}", "abc"},
	    /* A refusal without a text of its own must not read as success. */
	    {"{\"ec\":1}", kFailed},
	    {"{\"ec\":1,\"em\":\"\"}", kFailed},
	    {"{\"ec\":0}", kFailed},
	    {"{\"ec\":0,\"data\":{}}", kFailed},
	    {"{\"ec\":0,\"data\":{\"linkModes\":[{\"enable\":1}]}}", kFailed},
	};
	for (const Case &c : cases)
		EXPECT_EQ(parse(c.reply).error, c.error) << c.reply;
}

TEST(PrepareParse, EmptyLinkModesSucceedWithOnlyTypeEight)
{
	const Prepared p = parse("{\"ec\":0,\"data\":{\"linkModes\":[]}}");
	EXPECT_EQ(p.error, "");
	// Type 8 is present even though the reply lists no modes, so callers can count on finding it.
	EXPECT_EQ(p.modes, (std::map<int, std::string>{{8, "{\"type\":8}"}}));
	for (int v : p.permissions)
		EXPECT_EQ(v, 0);
	EXPECT_TRUE(p.video.empty());
	EXPECT_FALSE(p.share);
	EXPECT_EQ(p.limit, "");
	EXPECT_EQ(p.audio_limit, "");
	EXPECT_EQ(p.title, "");
}

TEST(PrepareParse, LinkModesKeepTheFirstTextAndTheLastPermission)
{
	// Type 6 comes twice with different names and enable values, to tell apart which occurrence
	// supplies the text and which the permission. Type 20 has no enable and counts as 0, and 99
	// has no permission slot yet still gets a text.
	const Prepared p = parse(
	    "{\"ec\":0,\"data\":{\"linkEnable\":1,\"radioEnable\":0,\"linkModes\":["
	    "{\"typeid\":6,\"enable\":1,\"name\":\"x\"},{\"typeid\":6,\"enable\":0,\"name\":\"y\"},"
	    "{\"typeid\":16,\"enable\":1},{\"typeid\":20},{\"typeid\":33,\"enable\":1},"
	    "{\"typeid\":21,\"enable\":1},{\"typeid\":8,\"enable\":1,\"k\":[1,2]},{\"typeid\":99}]}}");
	ASSERT_EQ(p.error, "");
	// The stored text is rebuilt rather than copied: typeid becomes type and the keys come out in
	// alphabetical order. The name "x" shows that the first entry's text was kept.
	EXPECT_EQ(p.modes.at(6), "{\"enable\":1,\"name\":\"x\",\"type\":6}");
	EXPECT_EQ(p.modes.at(8), "{\"enable\":1,\"k\":[1,2],\"type\":8}");
	EXPECT_EQ(p.modes.at(99), "{\"type\":99}");
	/* linkEnable, radioEnable, 20, 11/16, 33, 21, 6 */
	const int expected[7] = {1, 0, 0, 1, 1, 1, 0};
	// The last slot is 0 because the second entry of type 6 overrides the first one's 1. Slot 3 is
	// 1 through type 16 alone, without any type 11.
	for (int i = 0; i < 7; i++)
		EXPECT_EQ(p.permissions[i], expected[i]) << i;
}

TEST(PrepareParse, TagsSharesAndTitle)
{
	const Prepared p = parse(
	    "{\"ec\":0,\"data\":{\"linkModes\":[],\"tags\":{\"video\":[{\"itemId\":\"12\","
	    "\"itemName\":\"游戏\"},{\"itemId\":\"12\",\"itemName\":\"second\"},{\"itemId\":\"3\"},"
	    "{\"itemId\":\"000\",\"itemName\":\"其他\"}],\"radio\":[{\"itemId\":\"7\",\"itemName\":"
	    "\"唱歌\"}]},\"followerShareAllow\":1,\"followerShareAudioAllow\":0,"
	    "\"room\":{\"title\":\"晚上好\"}}}");
	ASSERT_EQ(p.error, "");
	// The repeated id 12 keeps its first name, and id 3 is skipped because it has no name. Ids are
	// text, so "000" keeps its zeros.
	EXPECT_EQ(p.video, (std::map<std::string, std::string>{{"000", "其他"}, {"12", "游戏"}}));
	EXPECT_EQ(p.radio, (std::map<std::string, std::string>{{"7", "唱歌"}}));
	EXPECT_TRUE(p.share);
	EXPECT_FALSE(p.share_audio);
	// The limit texts don't depend on the permission: the audio share is refused here, yet its
	// limit is filled in too.
	EXPECT_EQ(p.limit, kDefaultLimit);
	EXPECT_EQ(p.audio_limit, kDefaultLimit);
	EXPECT_EQ(p.title, "晚上好");
}

TEST(CommonReply, PerPath)
{
	struct Case {
		const char *path;
		const char *reply;
		int result;
		int ec;
		const char *em;
		const char *to_id;
		const char *nick;
	};
	// The path decides what a successful reply must hold. For getXorTaviid both toId and nickName
	// are needed, and a toId found alone is still handed out beside the -1. The variant with a
	// trailing slash is another path, so empty data is enough there. createRoom needs a pub
	// object.
	const Case cases[] = {
	    {"/x", "", -1, -99, "", "", ""},
	    {"/x", "oops", -1, -99, "", "", ""},
	    {"/x", "{\"data\":{}}", -1, -99, "", "", ""},
	    {"/x", "{\"ec\":5,\"em\":\"busy\"}", -1, 5, "busy", "", ""},
	    {"/x", "{\"ec\":0}", -1, 0, "", "", ""},
	    {"/x", "{\"ec\":0,\"data\":{}}", 0, 0, "", "", ""},
	    {"/ext/report/getXorTaviid", "{\"ec\":0,\"data\":{\"toId\":\"t1\",\"nickName\":\"n1\"}}",
	     0, 0, "", "t1", "n1"},
	    {"/ext/report/getXorTaviid", "{\"ec\":0,\"data\":{\"toId\":\"t2\"}}", -1, 0, "", "t2",
	     ""},
	    {"/ext/report/getXorTaviid/", "{\"ec\":0,\"data\":{}}", 0, 0, "", "", ""},
	    {"/zub/fulltime/createRoom", "{\"ec\":0,\"data\":{}}", -1, 0, "", "", ""},
	};
	for (const Case &c : cases) {
		// The start value -99 survives when the reply has no readable ec, which tells that case
		// apart from a code the server sent.
		int ec = -99;
		std::string em;
		XorPeerRecord peer;
		EXPECT_EQ(CUserVoiceCall::ParseCommonReply(c.path, c.reply, ec, em, peer), c.result)
		    << c.path << " " << c.reply;
		EXPECT_EQ(ec, c.ec) << c.reply;
		EXPECT_EQ(em, c.em) << c.reply;
		EXPECT_EQ(peer.toId, c.to_id) << c.reply;
		EXPECT_EQ(peer.nickName, c.nick) << c.reply;
	}
}

TEST(CommonReply, CreateRoomSplitsThePushLinkAtItsLastSlash)
{
	chatRoomManager &store = chatRoomManager::get_instance();
	struct Case {
		const char *link;
		const char *server;
		const char *key;
	};
	// Only the last slash splits: "a/b/c" gives "a/b" and "c". A link without a slash becomes both
	// server and key, and one that ends in a slash gives an empty key.
	for (const Case &c : {Case{"a/b/c", "a/b", "c"}, Case{"whole", "whole", "whole"},
			      Case{"rtmp://h/live/", "rtmp://h/live", ""}}) {
		int ec = 0;
		std::string em;
		XorPeerRecord peer;
		const std::string reply = std::string("{\"ec\":0,\"data\":{\"pub\":{\"rtmp_pub_link\":\"") +
					  c.link + "\"}}}";
		ASSERT_EQ(CUserVoiceCall::ParseCommonReply("/zub/fulltime/createRoom", reply, ec, em,
							   peer),
			  0);
		EXPECT_EQ(store.GetPushServer(), c.server);
		EXPECT_EQ(store.GetPushKey(), c.key);
	}
	/* Without a link nothing is stored. */
	store.SetPushKey("kept");
	int ec = 0;
	std::string em;
	XorPeerRecord peer;
	// An empty pub object counts as success, unlike a missing one. The key set beforehand shows
	// that the store was left alone.
	EXPECT_EQ(CUserVoiceCall::ParseCommonReply("/zub/fulltime/createRoom",
						   "{\"ec\":0,\"data\":{\"pub\":{}}}", ec, em, peer),
		  0);
	EXPECT_EQ(store.GetPushKey(), "kept");
}

TEST(Md5Hex, Rfc1321Suite)
{
	const std::pair<const char *, const char *> suite[] = {
	    {"", "d41d8cd98f00b204e9800998ecf8427e"},
	    {"a", "0cc175b9c0f1b6a831c399e269772661"},
	    {"abc", "900150983cd24fb0d6963f7d28e17f72"},
	    {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
	    {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
	    {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
	     "d174ab98d277d9f5a5611c2c9f419d9f"},
	    {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
	     "57edf4a22be3c955ac49da2e2107b67a"},
	};
	for (const auto &c : suite)
		EXPECT_EQ(Md5Hex(c.first), c.second) << c.first;
	// The explicit length keeps the zero byte inside the string. A digest that stopped at that
	// byte would equal the one of "a", which the next check rules out.
	EXPECT_EQ(Md5Hex(std::string("a\0b", 3)).size(), 32u);
	EXPECT_NE(Md5Hex(std::string("a\0b", 3)), Md5Hex("a"));
}
