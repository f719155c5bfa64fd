/* The units parsed at once on the IM worker: the meta types, chat lines (plain, paid,
 * room entries), kick, suspend tips, warning window, likes, version and games notices. */
#include "im-adaptor-fixture.h"

#include <algorithm>
#include <thread>

// Feeds hand-built cJSON units straight to the adaptor's parse methods and compares the values and
// slot names the receiver recorded. Chat lines are recorded before ParseChatMessage returns, so
// they can be checked at once; the other notices arrive through the interface thread's queue and
// need waitCalls first. The test keeps ownership of each unit it passes in and frees it soon after
// the parse call, so a queued notice must not depend on the unit. ActionText and TipsUnit build
// the nested action payloads that the suspend tips, action and warning tests share.
TEST_F(ImAdaptorTest, MetaTypesAreRegisteredInOrderUnderTheirNames)
{
	// Creating the adaptor is what must register the types; looking a name up does not register
	// it, and an unknown name gives UnknownType. Qt hands out rising ids, so each id being greater
	// than the one before proves the order.
	adaptor();
	int previous = 0;
	for (const char *name : {"SuspendTips", "WarningWindow", "SysVideVede", "Ws_Kick", "GiftTray", "VideoLink",
				 "Chat::IMMessage"}) {
		int id = QMetaType::type(name);
		EXPECT_NE(id, (int)QMetaType::UnknownType) << name;
		EXPECT_GT(id, previous) << name;
		previous = id;
	}
}

TEST_F(ImAdaptorTest, ChatMessagesFillTheirMembersAndMissingKeysStayAtDefaults)
{
	// is_sys_msg is 2 on purpose: a non-zero number, not just 1, has to read as true.
	Json full(R"({"text":"hi","charm_v":3,"fortune_v":4,"style":"S","is_sys_msg":2,
		"is_show_colon":1,"text_color":"#fff","new_nick_color":"#0f0","richLevel":7})");
	adaptor().ParseChatMessage("Message", "t1", "n1", "r1", full.get());
	Json empty("{}");
	adaptor().ParseChatMessage("Message", "t2", "n2", "r2", empty.get());
	// A room entry uses other keys for the same members: charm_lv, fortune_lv and color here,
	// against charm_v, fortune_v and text_color in a chat message.
	Json enter(R"({"text":"came in","charm_lv":5,"fortune_lv":6,"color":"#123","richLevel":2})");
	adaptor().ParseChatMessage("EnterRoom", "t3", "n3", "r3", enter.get());
	ASSERT_EQ(receiver->chats.size(), 3u);

	const Chat::IMMessage &m = receiver->chats[0];
	EXPECT_EQ(m.taviid + m.nick + m.roomid + m.type, "t1n1r1Message");
	EXPECT_EQ(m.text, "hi");
	EXPECT_EQ(m.charm, 3);
	EXPECT_EQ(m.fortune, 4);
	EXPECT_EQ(m.style, "S");
	EXPECT_TRUE(m.is_sys_msg);
	EXPECT_TRUE(m.is_show_colon);
	EXPECT_EQ(m.text_color, "#fff");
	EXPECT_EQ(m.nick_color, "#0f0");
	EXPECT_EQ(m.rich_level, 7);

	const Chat::IMMessage &d = receiver->chats[1];
	EXPECT_EQ(d.text + d.style + d.text_color + d.nick_color + d.gift_id, "");
	EXPECT_EQ(d.charm + d.fortune + d.rich_level + d.gift_count, 0);
	EXPECT_FALSE(d.is_sys_msg);
	EXPECT_FALSE(d.is_show_colon);
	EXPECT_TRUE(d.html.isEmpty());
	EXPECT_FALSE(d.item_size.isValid());

	const Chat::IMMessage &e = receiver->chats[2];
	EXPECT_EQ(e.type, "EnterRoom");
	EXPECT_EQ(e.text, "came in");
	EXPECT_EQ(e.charm, 5);
	EXPECT_EQ(e.fortune, 6);
	EXPECT_EQ(e.text_color, "#123");
	EXPECT_EQ(e.rich_level, 2);
	EXPECT_EQ(receiver->calls, std::vector<std::string>(3, "on_add_chat_news"));
}

TEST_F(ImAdaptorTest, PaidMessageCarriesTheTextAndTheGift)
{
	ASSERT_TRUE(ls().put_file("live/PA/YG/PAYGIFT_S.png", "png-bytes"));
	SetGiftCatalogue({[](const std::string &id) { return id == "PAYGIFT" ? "Rose" : ""; },
			  {}});
	// A paid line arrives as an array of units. The text comes from the Message unit and the gift
	// from the GiftV3 unit, wherever they stand, and units of other types are passed over. The
	// recorded type is plain "Message", without the suffix of the kind passed in.
	Json units(R"([{"type":"Other"},
		{"type":"GiftV3","GiftV3.giftV3":{"productId":"PAYGIFT","buyCount":9}},
		{"type":"Message","Msg.Message.data":{"text":"for you","style":"PAY_MSG"}}])");
	adaptor().ParseChatMessage("Message-PAY_MSG", "t", "n", "r", units.get());
	ASSERT_EQ(receiver->chats.size(), 1u);
	const Chat::IMMessage &m = receiver->chats[0];
	EXPECT_EQ(m.type, "Message");
	EXPECT_EQ(m.text, "for you");
	EXPECT_EQ(m.gift_id, "PAYGIFT");
	EXPECT_EQ(m.gift_name, "Rose");
	EXPECT_EQ(m.gift_image_url.toStdString(), GetGiftImageDir() + "PAYGIFT.png");
	EXPECT_EQ(m.gift_count, 9);
}

TEST_F(ImAdaptorTest, KickReadsItsMembersAndDefaultsRoleToFour)
{
	// percent is cut, not rounded: 55.9 must give 55. The role is left out here to get the default
	// 4, and the second unit shows that a role that is sent, 2, wins over it.
	Json kick(R"({"taviid":"u","kickText":"k","kickUrl":"https://x","title":"T",
		"roomid":"9","percent":55.9,"ratio":0.5})");
	adaptor().ParseKick(kick.get());
	Json withRole(R"({"role":2})");
	adaptor().ParseKick(withRole.get());
	ASSERT_TRUE(waitCalls(2));
	const Ws_Kick &k = receiver->kicks[0];
	EXPECT_EQ(k.taviid + k.kickText + k.kickUrl + k.title + k.roomid, "ukhttps://xT9");
	EXPECT_EQ(k.percent, 55);
	EXPECT_FLOAT_EQ(k.ratio, 0.5f);
	EXPECT_EQ(k.role, 4);
	EXPECT_EQ(receiver->kicks[1].role, 2);
	EXPECT_TRUE(receiver->onInterfaceThread[0]);
}

/* An action text whose "prm" (and "event_param") is a JSON text or an object. */
static std::string ActionText(bool prmAsText)
{
	// param is spliced into prm as a raw object. When prm is then added as a string, cJSON escapes
	// the whole text, so the reader has to parse it a second time.
	std::string param = R"({"url":"https://w","percentOfScreen":60,"ratio":1.5,"isCanback":1,"hasClose":1,"istransparent":1})";
	std::string prm = R"({"event":"open","event_param":)" + param + "}";
	cJSON *m = cJSON_CreateObject();
	cJSON_AddStringToObject(m, "a_id", "A");
	cJSON_AddStringToObject(m, "t", "T");
	cJSON_AddStringToObject(m, "a", "X");
	if (prmAsText)
		cJSON_AddStringToObject(m, "prm", prm.c_str());
	else
		cJSON_AddItemToObject(m, "prm", cJSON_Parse(prm.c_str()));
	cJSON *doc = cJSON_CreateObject();
	// doc takes over m, and m has already taken over a parsed prm, so deleting doc frees the whole
	// tree. The printed text is a separate allocation, copied into out before it is freed.
	cJSON_AddItemToObject(doc, "m", m);
	char *text = cJSON_PrintUnformatted(doc);
	std::string out = text;
	cJSON_free(text);
	cJSON_Delete(doc);
	return out;
}

// Builds a suspend tips unit with one item per action, with ids counted from "1". The action is
// stored as a string, so even text that is not JSON makes a valid unit. The caller owns the result
// and must pass it to cJSON_Delete.
static cJSON *TipsUnit(const std::vector<std::string> &actions)
{
	cJSON *items = cJSON_CreateArray();
	int n = 0;
	for (const std::string &action : actions) {
		cJSON *item = cJSON_CreateObject();
		cJSON_AddStringToObject(item, "id", std::to_string(++n).c_str());
		cJSON_AddStringToObject(item, "title", "title");
		cJSON_AddStringToObject(item, "desc", "desc");
		cJSON_AddStringToObject(item, "action", action.c_str());
		cJSON_AddItemToArray(items, item);
	}
	cJSON *data = cJSON_CreateObject();
	cJSON_AddNumberToObject(data, "isRed", 1);
	cJSON_AddItemToObject(data, "items", items);
	cJSON *unit = cJSON_CreateObject();
	cJSON_AddStringToObject(unit, "type", "SuspendTips");
	cJSON_AddItemToObject(unit, "SuspendTips.data", data);
	return unit;
}

TEST_F(ImAdaptorTest, SuspendTipsReadPrmAsTextOrObjectAndKeepFailedItems)
{
	// The unit with an empty items array still has its data object and reaches the receiver as a
	// notice without items. The "{}" sent after the loop has no data and gives none, hence the
	// wait for two calls.
	for (cJSON *unit : {TipsUnit({ActionText(true), ActionText(false), "not json"}),
			    TipsUnit({})}) {
		adaptor().ParseSuspendTips(unit);
		cJSON_Delete(unit);
	}
	Json none("{}");
	adaptor().ParseSuspendTips(none.get());
	ASSERT_TRUE(waitCalls(2));
	const SuspendTips &tips = receiver->tips[0];
	EXPECT_EQ(tips.isRed, 1);
	ASSERT_EQ(tips.items.size(), 3u);
	for (int i = 0; i < 2; ++i) {
		const GotoAction &a = tips.items[i].action;
		EXPECT_EQ(a.a_id + a.t + a.a + a.event + a.url, "ATXopenhttps://w") << i;
		EXPECT_FLOAT_EQ(a.percentOfScreen, 60.f);
		EXPECT_FLOAT_EQ(a.ratio, 1.5f);
		EXPECT_EQ(a.isCanback + a.hasClose + a.istransparent, 3);
	}
	// The third action, "not json", cannot be read, but its item stays in the list with its id and
	// an empty action.
	EXPECT_EQ(tips.items[2].id, "3");
	EXPECT_EQ(tips.items[2].action.event, "");
	EXPECT_TRUE(receiver->tips[1].items.empty());
}

TEST_F(ImAdaptorTest, GotoActionTellsWhetherEventParamWasRead)
{
	// The result is true only if event_param was read, so every break on the way to it gives
	// false: no m, no prm, no event_param, or one that does not parse. Members read before the
	// break are kept, which is why a_id is "K" beside a false result.
	struct Case {
		std::string text;
		bool read;
		std::string aId;
	} cases[] = {
	    {ActionText(true), true, "A"},
	    {"{}", false, ""},
	    {R"({"m":{"a_id":"K"}})", false, "K"},
	    {R"({"m":{"a_id":"K","prm":"{\"event\":\"e\"}"}})", false, "K"},
	    {R"({"m":{"prm":{"event_param":"broken"}}})", false, ""},
	};
	for (const Case &c : cases) {
		cJSON *value = cJSON_CreateString(c.text.c_str());
		GotoAction action;
		EXPECT_EQ(TaviMediaLinkAdaptor::ParseGotoAction(value, action), c.read) << c.text;
		EXPECT_EQ(action.a_id, c.aId) << c.text;
		cJSON_Delete(value);
	}
	// The same content as an object instead of a string is refused: the value must be a cJSON
	// string holding the action text.
	cJSON *object = cJSON_Parse(ActionText(true).c_str());
	GotoAction action;
	EXPECT_FALSE(TaviMediaLinkAdaptor::ParseGotoAction(object, action));
	cJSON_Delete(object);
}

TEST_F(ImAdaptorTest, WarningWindowOnlyWhenTheActionReads)
{
	// Builds a fresh unit for each action; data is owned by root once added, so deleting root
	// frees both.
	auto unit = [](const std::string &action) {
		cJSON *data = cJSON_CreateObject();
		cJSON_AddStringToObject(data, "action", action.c_str());
		cJSON_AddNumberToObject(data, "allow_close", 1);
		cJSON_AddNumberToObject(data, "percent", 40);
		cJSON_AddNumberToObject(data, "ratio", 0.75);
		cJSON_AddNumberToObject(data, "newPercent", 70.8);
		cJSON *root = cJSON_CreateObject();
		cJSON_AddStringToObject(root, "type", "WarningWindow");
		cJSON_AddItemToObject(root, "Set.WarningWindow.data", data);
		return root;
	};
	// The action "{}" cannot be read and drops the whole window, unlike suspend tips, where the
	// item survives. warnings[0] must therefore come from the second unit.
	for (const std::string &action : {std::string("{}"), ActionText(false)}) {
		cJSON *root = unit(action);
		adaptor().ParseWarningWindow(root);
		cJSON_Delete(root);
	}
	ASSERT_TRUE(waitCalls(1));
	const WarningWindow &w = receiver->warnings[0];
	EXPECT_TRUE(w.allow_close);
	EXPECT_EQ(w.percent, 40);
	EXPECT_FLOAT_EQ(w.ratio, 0.75f);
	// Cut, not rounded, from 70.8.
	EXPECT_EQ(w.newPercent, 70);
	EXPECT_EQ(w.action.url, "https://w");
}

TEST_F(ImAdaptorTest, ThumbsInTenThousandsAndHundredMillions)
{
	// Below 10000 the number is shown as it is; from there it is divided by 10000, and from
	// 100000000 by that. Two decimals are kept by cutting: 123456 / 10000 = 12.3456 gives 12.34,
	// and 99999999 gives 9999.99, where rounding would show 10000.00.
	const std::pair<long long, std::string> cases[] = {
	    {0, "0"},           {9999, "9999"},          {10000, "1.00万"},
	    {123456, "12.34万"}, {99999999, "9999.99万"}, {100000000, "1.00亿"},
	    {123456789, "1.23亿"}, {12345678901LL, "123.45亿"}};
	for (const auto &c : cases) {
		std::string text = R"({"type":"Thumbs","Pay.Thumbs.data":{"thumbs":)" +
				   std::to_string(c.first) + "}}";
		Json unit(text);
		adaptor().ParseThumbs(unit.get());
	}
	// An absent count is not the same as 0, which is shown as "0": this unit is left out of the
	// number of calls awaited.
	Json missing(R"({"type":"Thumbs","Pay.Thumbs.data":{}})");
	adaptor().ParseThumbs(missing.get());
	ASSERT_TRUE(waitCalls(std::size(cases)));
	for (size_t i = 0; i < std::size(cases); ++i)
		EXPECT_EQ(receiver->thumbs[i].toStdString(), cases[i].second) << cases[i].first;
}

TEST_F(ImAdaptorTest, VersionAndGamesNotices)
{
	Json version(R"({"type":"Version","Set.Version.data":{"profile_v":12}})");
	Json noVersion(R"({"type":"Version","Set.Version.data":{}})");
	// The inner type picks the slot: 1 calls games_user_team with taviid and nick, 0 calls
	// games_user_refuse without arguments. A notice that lacks the type must call neither rather
	// than pass for a 0.
	Json team(R"({"type":"GangUpNoticeToStar",
		"GangUpNoticeToStar.gangUpNoticeToStar":{"taviid":"7","nick":"N","type":1}})");
	Json refuse(R"({"type":"GangUpNoticeToStar",
		"GangUpNoticeToStar.gangUpNoticeToStar":{"taviid":"7","nick":"N","type":0}})");
	Json noType(R"({"type":"GangUpNoticeToStar",
		"GangUpNoticeToStar.gangUpNoticeToStar":{"taviid":"7","nick":"N"}})");
	Json refresh(R"({"type":"GangUpApplyRefresh"})");
	/* As the IM client does: on a worker thread of its own. */
	std::thread imWorker([&]() {
		adaptor().ParseVersion(version.get());
		adaptor().ParseVersion(noVersion.get());
		adaptor().ParseGangUpNoticeToStar(team.get());
		adaptor().ParseGangUpNoticeToStar(refuse.get());
		adaptor().ParseGangUpNoticeToStar(noType.get());
		adaptor().OnGamesRefreshQueue(refresh.get());
		adaptor().OnGamesRefreshQueue(nullptr);
	});
	// The lambda refers to the units on this stack, so the thread has to finish before they go out
	// of scope. After the join all the notices have been handed over, and waitCalls only has to
	// let the interface thread deliver them.
	imWorker.join();
	ASSERT_TRUE(waitCalls(4));
	// Seven calls were made and four may arrive. Comparing the full list also checks that delivery
	// keeps the order in which the worker sent the notices.
	EXPECT_EQ(receiver->calls,
		  (std::vector<std::string>{"on_version_update", "games_user_team",
					    "games_user_refuse", "gammes_refesh_queue"}));
	EXPECT_EQ(receiver->versions, std::vector<int>{12});
	ASSERT_EQ(receiver->teams.size(), 1u);
	EXPECT_EQ(receiver->teams[0].first, "7");
	EXPECT_EQ(receiver->teams[0].second, "N");
	for (bool onGui : receiver->onInterfaceThread)
		EXPECT_TRUE(onGui);
}

/* The receiver's side of every invocation, by name and argument type as the main window
 * must declare it. */
TEST_F(ImAdaptorTest, EveryReceiverSlotIsInvokableByName)
{
	// Calls by name are resolved at run time, so a slot renamed or given another argument type
	// still compiles and then is not found. The spellings here, gammes_refesh_queue among them,
	// must match the receiver exactly.
	const char *signatures[] = {
	    "on_add_chat_news(Chat::IMMessage)",
	    "on_gift_news(QString,QString,QString,QString,int,QString,QString)",
	    "onNewGiftTray(std::shared_ptr<GiftTray>)",
	    "on_kick(Ws_Kick)",
	    "on_suspendTips(SuspendTips)",
	    "on_warning_notice(WarningWindow)",
	    "on_thumbs_update(QString)",
	    "on_version_update(int)",
	    "gammes_refesh_queue()",
	    "games_user_team(QString,QString)",
	    "games_user_refuse()",
	    "onVideoLinkUpdate(VideoLink)"};
	const QMetaObject *meta = receiver->metaObject();
	for (const char *signature : signatures)
		EXPECT_GE(meta->indexOfSlot(QMetaObject::normalizedSignature(signature)), 0)
		    << signature;
	EXPECT_GE(adaptor().metaObject()->indexOfSignal("signal_VideoLinkUpdate(VideoLink)"), 0);
	// The signal carries a GiftTray by value, while the receiver's slot takes a shared_ptr to one,
	// so the two signatures are not interchangeable.
	EXPECT_GE(adaptor().metaObject()->indexOfSignal("signal_onNewGiftTray(GiftTray)"), 0);
}

/* Units as the service sends them: each payload sits under one key whose name holds dots
 * ("Pay.Thumbs.data" is a single member).  The same payload nested member by member is not
 * that unit and gives nothing. */
TEST_F(ImAdaptorTest, UnitsInTheServiceFormReachTheReceiver)
{
	using Entry = void (TaviMediaLinkAdaptor::*)(const cJSON *);
	const std::string action = ActionText(false);
	cJSON *actionText = cJSON_CreateString(action.c_str());
	// Printing the string node yields the action with its quotes and escapes, so it can be pasted
	// into the unit texts below as a complete JSON string value.
	char *quoted = cJSON_PrintUnformatted(actionText);
	const std::string actionJson = quoted;
	cJSON_free(quoted);
	cJSON_Delete(actionText);
	struct Case {
		Entry entry;
		std::string unit;
		const char *call; /* null: nothing reaches the receiver */
	} cases[] = {
	    {&TaviMediaLinkAdaptor::ParseThumbs,
	     R"({"type":"Thumbs","Pay.Thumbs.data":{"thumbs":123456789}})", "on_thumbs_update"},
	    {&TaviMediaLinkAdaptor::ParseThumbs,
	     R"({"type":"Thumbs","Pay":{"Thumbs":{"data":{"thumbs":5}}}})", nullptr},
	    {&TaviMediaLinkAdaptor::ParseVersion,
	     R"({"type":"Version","Set.Version.data":{"profile_v":3}})", "on_version_update"},
	    {&TaviMediaLinkAdaptor::ParseVersion,
	     R"({"type":"Version","Set":{"Version":{"data":{"profile_v":4}}}})", nullptr},
	    {&TaviMediaLinkAdaptor::ParseSuspendTips,
	     R"({"type":"SuspendTips","SuspendTips.data":{"isRed":1,"items":[{"id":"9","title":"t","desc":"d","action":)" +
		 actionJson + "}]}}",
	     "on_suspendTips"},
	    {&TaviMediaLinkAdaptor::ParseSuspendTips,
	     R"({"type":"SuspendTips","SuspendTips":{"data":{"isRed":1}}})", nullptr},
	    {&TaviMediaLinkAdaptor::ParseWarningWindow,
	     R"({"type":"WarningWindow","Set.WarningWindow.data":{"allow_close":1,"percent":40,"action":)" +
		 actionJson + "}}",
	     "on_warning_notice"},
	    {&TaviMediaLinkAdaptor::ParseWarningWindow,
	     R"({"type":"WarningWindow","Set":{"WarningWindow":{"data":{"action":)" + actionJson +
		 "}}}}",
	     nullptr},
	    {&TaviMediaLinkAdaptor::ParseGangUpNoticeToStar,
	     R"({"type":"GangUpNoticeToStar","GangUpNoticeToStar.gangUpNoticeToStar":{"taviid":"8","nick":"P","type":1}})",
	     "games_user_team"},
	    {&TaviMediaLinkAdaptor::ParseGangUpNoticeToStar,
	     R"({"type":"GangUpNoticeToStar","GangUpNoticeToStar":{"gangUpNoticeToStar":{"taviid":"8","nick":"P","type":0}}})",
	     nullptr},
	    {&TaviMediaLinkAdaptor::OnGamesRefreshQueue, R"({"type":"GangUpApplyRefresh"})",
	     "gammes_refesh_queue"},
	};
	std::vector<std::string> expected;
	for (const Case &c : cases) {
		Json unit(c.unit);
		// A typing slip in a unit text would otherwise look like a unit that rightly gives
		// nothing.
		ASSERT_TRUE(unit.get()) << c.unit;
		(adaptor().*c.entry)(unit.get());
		if (c.call)
			expected.push_back(c.call);
	}
	/* The paid chat line of a group that also holds a gift, and a room entry. */
	SetGiftCatalogue({[](const std::string &id) { return id == "ROSE01" ? "Rose" : ""; }, {}});
	Json group(
	    R"([{"type":"Message","Msg.Message.data":{"text":"for you","style":"PAY_MSG","richLevel":4}},
		{"type":"GiftV3","GiftV3.giftV3":{"productId":"ROSE01","buyCount":2}}])");
	adaptor().ParseChatMessage("Message-PAY_MSG", "t", "n", "r", group.get());
	Json nested(R"([{"type":"Message","Msg":{"Message":{"data":{"text":"lost"}}}},
		{"type":"GiftV3","GiftV3":{"giftV3":{"productId":"ROSE01"}}}])");
	adaptor().ParseChatMessage("Message-PAY_MSG", "t", "n", "r", nested.get());
	// Both groups count. Unlike the other nested units, the nested group still produces a chat
	// line, only with an empty text and no gift, as the last check confirms.
	expected.insert(expected.end(), 2, "on_add_chat_news");
	ASSERT_TRUE(waitCalls(expected.size()));
	settle();
	std::vector<std::string> calls = receiver->calls;
	// Chat lines are recorded directly and the other calls through the event queue, so the arrival
	// order differs from the sending order. Sorting both lists compares which calls came and how
	// often.
	std::sort(calls.begin(), calls.end());
	std::sort(expected.begin(), expected.end());
	EXPECT_EQ(calls, expected);

	// Exactly one entry, made from 123456789: the nested unit with 5 must leave no trace. The
	// version check below rules out the nested 4 in the same way.
	EXPECT_EQ(receiver->thumbs, std::vector<QString>{QString::fromUtf8("1.23亿")});
	EXPECT_EQ(receiver->versions, std::vector<int>{3});
	ASSERT_EQ(receiver->tips.size(), 1u);
	ASSERT_EQ(receiver->tips[0].items.size(), 1u);
	EXPECT_EQ(receiver->tips[0].items[0].action.url, "https://w");
	ASSERT_EQ(receiver->warnings.size(), 1u);
	EXPECT_EQ(receiver->warnings[0].percent, 40);
	ASSERT_EQ(receiver->teams.size(), 1u);
	EXPECT_EQ(receiver->teams[0].second, "P");
	ASSERT_EQ(receiver->chats.size(), 2u);
	EXPECT_EQ(receiver->chats[0].text, "for you");
	EXPECT_EQ(receiver->chats[0].rich_level, 4);
	EXPECT_EQ(receiver->chats[0].gift_name, "Rose");
	EXPECT_EQ(receiver->chats[0].gift_count, 2);
	EXPECT_EQ(receiver->chats[1].text + receiver->chats[1].gift_id, "");
}
