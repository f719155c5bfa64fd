/* The room's battle messages through PKApi: the ten dispatched types, "PKGift" and the
 * five queued units, each record reaching a receiver thread. */
#include "pk-fixture.h"

#include <fstream>

namespace
{

/* A "group" message of one group holding one unit of type whose data object is data. */
std::string Message(const std::string &type, const std::string &data_key, const std::string &data)
{
	// The unit's type and its data key are separate arguments, so a case can pair any two. The
	// flags come in two spellings, numbers for uploadTraceData and needUploadMsgId and a JSON true
	// for is_broadcast_msg, so a reader has to take both.
	return R"({"type":"group","server_time":77,"groups":[{"msgid":"m1","taviid":"t1",
		"roomid":"r1","v":"1","nick":"n1","units":[{"type":")" +
	       type + R"(","uploadTraceData":1,")" + data_key + R"(":)" + data +
	       R"(}],"is_broadcast_msg":true,"needUploadMsgId":0}]})";
}

} // namespace

// Handles one message per case and then a marker, and compares what the receiver recorded. A case
// with a signal must give exactly two events, its own first; a case without one must give the
// marker alone. A new message type needs an entry in the table and a branch in the chain of checks
// below, or only its signal name and thread are checked.
TEST_F(PkTest, DispatchedMessagesBecomeRecords)
{
	struct Case {
		const char *type;
		std::string message;
		const char *signal; /* null: nothing is emitted */
	};
	// The cases without a signal pin down what is dropped: an ExecuteGoto without "action", a
	// Bottom_Tip whose menuId is not exactly "pk", whose text is empty or whose time is 0, a
	// PlayAgain whose unit has another type or no data, the types PKGift and Unknown, and a
	// message without groups.
	const Case cases[] = {
	    {"StarPkLink_Success",
	     Message("StarPkLink_Success", "Link.StarPkLink_Success.data",
		     R"({"other_taviid":"o9","PKTYPE":2,"playAgain":true,"link_time":5})"),
	     "signal_im_StarPkLinkSuccess"},
	    {"StarPkLink_Stop",
	     Message("StarPkLink_Stop", "Link.StarPkLink_Stop.data",
		     R"({"stopType":"normal","pkResult":"win","pkType":1})"),
	     "signal_im_StarPkLink_Stop"},
	    {"RoundPkTipsInfo",
	     Message("RoundPkTipsInfo", "RoundPkTipsInfo.roundPkTipsInfo",
		     R"({"priority":2,"type":4,"text":"tip"})"),
	     "signal_im_RoundPkTipsInfo"},
	    {"FaceEffect",
	     Message("FaceEffect", "Set.FaceEffect.data",
		     R"({"faceEffectId":"f","victoryCount":3})"),
	     "signal_im_FaceEffect"},
	    {"SysVideVede", Message("SysVideVede", "Pay.SysVideVede.data", R"({"text":"hello"})"),
	     "signal_im_SysVideVede"},
	    {"ExecuteGoto", Message("ExecuteGoto", "Set.ExecuteGoto.data", R"({"action":"go"})"),
	     "signal_im_ExecuteGoto"},
	    {"ExecuteGoto", Message("ExecuteGoto", "Set.ExecuteGoto.data", R"({"other":"go"})"),
	     nullptr},
	    {"Bottom_Tip",
	     Message("Bottom_Tip", "Set.Bottom_Tip.data",
		     R"({"menuId":"pk","text":"x","disappearTime":5})"),
	     "signal_im_Bottom_Tip"},
	    {"Bottom_Tip",
	     Message("Bottom_Tip", "Set.Bottom_Tip.data",
		     R"({"menuId":"PK","text":"x","disappearTime":5})"),
	     nullptr},
	    {"Bottom_Tip",
	     Message("Bottom_Tip", "Set.Bottom_Tip.data",
		     R"({"menuId":"pk","text":"","disappearTime":5})"),
	     nullptr},
	    {"Bottom_Tip",
	     Message("Bottom_Tip", "Set.Bottom_Tip.data",
		     R"({"menuId":"pk","text":"x","disappearTime":0})"),
	     nullptr},
	    {"StarPkArenaLink_PlayAgain",
	     Message("StarPkArenaLink_PlayAgain", "Link.StarPkArenaLink_PlayAgain.data",
		     R"({"frTaviid":"a","toRoomid":"b","pkType":1})"),
	     "signal_im_StarPkArenaLink_PlayAgain"},
	    {"StarPkArenaLink_PlayAgain",
	     R"({"groups":[{"msgid":"1","units":[]},{"msgid":"2","units":[{"type":"x",
		"Link.StarPkArenaLink_PlayAgain.data":{"pkType":1}}]}]})",
	     nullptr},
	    {"StarPkArenaLink_PlayAgain",
	     R"({"groups":[{"msgid":"1","units":[{"type":"StarPkArenaLink_PlayAgain"}]}]})",
	     nullptr},
	    {"PKGift", Message("PKGift", "PKGift.data", "{}"), nullptr},
	    {"Unknown", Message("Unknown", "Set.ExecuteGoto.data", R"({"action":"go"})"), nullptr},
	    {"StarPkLink_Success", R"({"type":"group"})", nullptr},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.message);
		// Events are counted from zero in each round; leftovers would satisfy the wait too early
		// and shift the indexes below.
		receiver->clear();
		std::unique_ptr<cJSON, PK::Json::TreeDeleter> root(cJSON_Parse(c.message.c_str()));
		ASSERT_TRUE(root);
		api().HandleImMessage(c.type, root.get());
		/* A marker behind it on the same path shows that nothing else came first. */
		std::unique_ptr<cJSON, PK::Json::TreeDeleter> marker(cJSON_Parse(
		    Message("ExecuteGoto", "Set.ExecuteGoto.data", R"({"action":"marker"})")
			.c_str()));
		api().HandleImMessage("ExecuteGoto", marker.get());
		// Two events when the case emits its own signal, otherwise just the marker.
		ASSERT_TRUE(receiver->wait(c.signal ? 2 : 1));
		std::vector<PkEvent> events = receiver->events();
		// The marker was sent last, so finding it as the only event shows that the case itself
		// emitted nothing.
		if (!c.signal) {
			ASSERT_EQ(events.size(), 1u);
			EXPECT_EQ(events[0].text, "marker");
			continue;
		}
		ASSERT_EQ(events.size(), 2u);
		const PkEvent &e = events[0];
		EXPECT_EQ(e.signal, c.signal);
		std::string type = c.type;
		if (type == "StarPkLink_Success") {
			ASSERT_EQ(e.linkSuccess.groups.size(), 1u);
			const auto &g = e.linkSuccess.groups.front();
			EXPECT_EQ(g.msgid, "m1");
			EXPECT_EQ(g.nick, "n1");
			EXPECT_TRUE(g.is_broadcast_msg);
			// Sent as the number 0, just as uploadTraceData was sent as 1.
			EXPECT_FALSE(g.needUploadMsgId);
			ASSERT_EQ(g.units.size(), 1u);
			EXPECT_TRUE(g.units.front().uploadTraceData);
			EXPECT_EQ(g.units.front().data.other_taviid, "o9");
			EXPECT_EQ(g.units.front().data.pkType, 2) << "pkType written in capitals";
			EXPECT_TRUE(g.units.front().data.playAgain);
			// server_time belongs to the message as a whole and stands beside the groups, not
			// inside one.
			EXPECT_EQ(e.linkSuccess.server_time, 77);
		} else if (type == "StarPkLink_Stop") {
			EXPECT_EQ(e.stop.groups.front().units.front().data.pkResult, "win");
		} else if (type == "RoundPkTipsInfo") {
			const auto &u = e.tips.groups.front().units.front();
			EXPECT_EQ(u.data.type, 4);
			EXPECT_EQ(u.type, "RoundPkTipsInfo");
			EXPECT_FALSE(u.uploadTraceData) << "this message carries no trace flag";
		} else if (type == "FaceEffect") {
			EXPECT_EQ(e.face.groups.front().units.front().data.victoryCount, 3);
		} else if (type == "SysVideVede") {
			EXPECT_EQ(e.text, "hello");
			EXPECT_EQ(e.number, 0) << "no hover_time";
		} else if (type == "ExecuteGoto") {
			EXPECT_EQ(e.text, "go");
		} else if (type == "Bottom_Tip") {
			EXPECT_EQ(e.number, 5);
			EXPECT_EQ(e.text, "x");
		} else if (type == "StarPkArenaLink_PlayAgain") {
			// Unlike the other records, this one has no list of groups: the fields of the
			// message's group lie directly in it.
			EXPECT_EQ(e.playAgain.msgid, "m1");
			ASSERT_EQ(e.playAgain.units.size(), 1);
			EXPECT_EQ(e.playAgain.units.front().data.toRoomid, "b");
			EXPECT_TRUE(e.playAgain.is_broadcast_msg);
		}
		// Tips and face effects are exempt because their slots may run on another thread; the
		// other signals must arrive on the receiver's thread.
		EXPECT_TRUE(e.on_receiver_thread || type == "RoundPkTipsInfo" ||
			    type == "FaceEffect");
	}
}

// Checks that groups keep their order, that values of one unit do not leak into the next, and that
// the MVP rankings are filled only in the expected shape. The left ranking has two entries and
// stays empty, the right one has three and is read.
TEST_F(PkTest, RoundPkInfoOfTwoGroupsAndMvpInformation)
{
	const std::string message = R"({"type":"group","server_time":9,"groups":[
	  {"msgid":"a","units":[{"type":"RoundPkInfo","RoundPkInfo.roundPkInfo":{"score":12,
	    "starRet":[1,2],"timestamp":1700000000,"isLimitTime":1,"mvpInfo":{"mvpTitle":"M",
	    "leftRank":[{"taviid":"l1"},{"taviid":"l2"}],
	    "rightRank":[{"taviid":"r1","score":"30"},{"taviid":"r2"},{"taviid":"r3"}]}}}]},
	  {"msgid":"b","units":[{"type":"RoundPkInfo","RoundPkInfo.roundPkInfo":{"score":4}}]}]})";
	std::unique_ptr<cJSON, PK::Json::TreeDeleter> root(cJSON_Parse(message.c_str()));
	/* The IM client calls once per unit: two units, two emissions of the whole message. */
	api().HandleImMessage("RoundPkInfo", root.get());
	// The same tree is handed over twice, so the first call must leave it unchanged for both
	// events to match.
	api().HandleImMessage("RoundPkInfo", root.get());
	ASSERT_TRUE(receiver->wait(2));
	std::vector<PkEvent> events = receiver->events();
	ASSERT_EQ(events.size(), 2u);
	for (const PkEvent &e : events) {
		EXPECT_TRUE(e.on_receiver_thread);
		ASSERT_EQ(e.round.groups.size(), 2);
		EXPECT_EQ(e.round.groups[0].msgid, "a");
		EXPECT_EQ(e.round.groups[1].msgid, "b");
		// The first group carries every optional part, the second only a score; any value of the
		// first seen in the second would mean a reused record.
		const auto &d = e.round.groups[0].units.front().data;
		EXPECT_EQ(d.score, 12);
		EXPECT_EQ(d.starRet, (std::vector<int32_t>{1, 2}));
		EXPECT_TRUE(d.isLimitTime);
		EXPECT_TRUE(d.mvpInfo.hasMvpInfo);
		EXPECT_EQ(d.mvpInfo.mvpTitle, "M");
		for (const auto &item : d.mvpInfo.leftRank)
			EXPECT_EQ(item.taviid, "")
			    << "two entries: all three left items stay empty";
		// The score is JSON text and is kept as text.
		EXPECT_EQ(d.mvpInfo.rightRank[0].score, "30");
		// The last of the three entries, which shows that the right ranking was read to its end.
		EXPECT_EQ(d.mvpInfo.rightRank[2].taviid, "r3");
		const auto &second = e.round.groups[1].units.front().data;
		EXPECT_EQ(second.score, 4);
		EXPECT_FALSE(second.mvpInfo.hasMvpInfo) << "every unit starts from a fresh record";
		EXPECT_TRUE(second.starRet.empty());
	}
	// One unit of the message has the flag set and the message is handled twice, which makes two
	// lines.
	EXPECT_EQ(log.count(400, "====== IM RoundPKInfo isLimitTime:1"), 2);
}

// Sends seven units as raw text and reads the results by position, so it relies on the records
// arriving in the order of the calls. The first argument, "s1" to "s7", comes back as taviid and
// ties an event to its call. A unit with missing or broken data still gives an event, with -1 and
// empty text as defaults.
TEST_F(PkTest, QueuedUnitsAreParsedOnThePool)
{
	const std::string dir = head_dir();
	ASSERT_FALSE(dir.empty());
	// The temporary stream is closed at the end of this statement, so the file is complete before
	// a unit asks for the picture. Its content is never compared; being there is what prevents a
	// fetch.
	std::ofstream(dir + "cached9.jpg") << "cached";
	// An avatar id is spread over folders by its first two pairs of characters: "new7" becomes
	// album/ne/w7/new7_S.jpg, and "missing1" becomes album/mi/ss/missing1_S.jpg.
	ASSERT_TRUE(ls().put_file("album/ne/w7/new7_S.jpg", "\xff\xd8 new"));

	api().StarPkArenaLink_Apply(
	    "s1", "room-unused",
	    R"({"type":"StarPkArenaLink_Apply","Link.StarPkArenaLink_Apply.data":{"applyCount":3,"otherNickname":"nick","pkType":2}})");
	api().StarPkArenaLink_Apply("s2", "r", R"({"type":"StarPkArenaLink_Apply"})");
	// This unit spells the key "pktype" in lower case, and the value must still be found.
	api().StarPkArenaLink_CancelApply(
	    "s3", "r", R"({"Link.StarPkArenaLink_CancelApply.data":{"pktype":6}})");
	api().StarPkArenaLink_Refuse("s4", "r", "{truncated");
	// pkType is JSON text in this unit and a number in the others; the activity record keeps it as
	// text.
	api().PkActivity("s5", "r",
			 R"({"Set.PkActivity.data":{"action":"a","pkType":"2","weight":7}})");
	// One avatar is already in the folder and the other only on the image host, so a single unit
	// covers both ways to a local path.
	api().StarPkMatchSuccess("s6", "r", R"({"StarPkMatchSuccess.data":{"ownName":"me",
		"ownAvatar":"cached9","oppAvatar":"new7","oppStreakCount":4}})");
	// Here neither avatar can be had: the first id is refused before any request, the second is
	// asked for and not found. Both must end as empty paths while the event is still sent.
	api().StarPkMatchSuccess("s7", "r", R"({"StarPkMatchSuccess.data":{
		"ownAvatar":"../evil","oppAvatar":"missing1"}})");
	// Seven calls give seven events; were one of the poor units dropped, this would run into the
	// timeout.
	ASSERT_TRUE(receiver->wait(7));
	std::vector<PkEvent> e = receiver->events();
	ASSERT_EQ(e.size(), 7u);
	for (const PkEvent &ev : e)
		EXPECT_TRUE(ev.on_receiver_thread) << ev.signal;

	EXPECT_EQ(e[0].signal, "signal_im_StarPkArenaLink_Apply");
	EXPECT_EQ(e[0].taviid, "s1");
	EXPECT_EQ(e[0].number, 3);
	EXPECT_EQ(e[0].text, "nick");
	EXPECT_EQ(e[0].pkType, 2);
	EXPECT_EQ(e[1].taviid, "s2") << "an apply unit without data";
	EXPECT_EQ(e[1].number, -1);
	EXPECT_EQ(e[1].text, "");
	EXPECT_EQ(e[1].pkType, -1);
	EXPECT_EQ(e[2].signal, "signal_im_StarPkArenaLink_CancelApply");
	EXPECT_EQ(e[2].pkType, 6);
	EXPECT_EQ(e[3].signal, "signal_im_StarPkArenaLink_Refuse");
	EXPECT_EQ(e[3].taviid, "s4");
	EXPECT_EQ(e[3].pkType, -1) << "text that does not parse";
	EXPECT_EQ(e[4].activity.pkType, "2");
	EXPECT_EQ(e[4].activity.weight, 7);
	EXPECT_EQ(e[5].match.ownName, "me");
	EXPECT_EQ(e[5].match.ownAvatar, dir + "cached9.jpg");
	// The local name is the id plus ".jpg", without the "_S" of the remote name.
	EXPECT_EQ(e[5].match.oppAvatar, dir + "new7.jpg");
	EXPECT_EQ(e[5].match.oppStreakCount, 4);
	EXPECT_EQ(e[6].match.ownAvatar, "") << "an id outside [A-Za-z0-9_-]";
	EXPECT_EQ(e[6].match.oppAvatar, "") << "missing on the image host";

	// Only GETs are picture fetches. The journal must hold neither "cached9", which is on disk,
	// nor "../evil", whose characters are refused.
	std::vector<std::string> fetched;
	for (const StandInRequest &r : ls().journal())
		if (r.method == "GET")
			fetched.push_back(r.target);
	// The order counts too: the unit of "s6" is worked off before that of "s7".
	EXPECT_EQ(fetched, (std::vector<std::string>{"/album/ne/w7/new7_S.jpg",
						     "/album/mi/ss/missing1_S.jpg"}));
	// The content is logged as received, even when it cannot be parsed.
	EXPECT_TRUE(log.has(400, "PK_IM_TYPE:StarPkArenaLink_Refuse  content = {truncated"));
	EXPECT_TRUE(log.has_prefix("PK_IM_TYPE:StarPkMatchSuccess  content = "));
}
