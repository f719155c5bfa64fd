/* The readers of the battle API records. */
#include "pk-records-reader.h"

#include "pk-json-read.h"

namespace PK
{

using namespace Json;

namespace
{

// Copies parsed battle replies into the record structs key by key. The readers outside the
// anonymous namespace are the entry points, and the helpers above them handle nested objects and
// list items. Scalars are merged over what the record already holds, while buttons, tabs, users,
// ranks and levels are emptied and rebuilt once their key is found. Picture addresses in the
// configuration go through the caller's fetch during the read, so the record ends up with a local
// path instead of the address.
void ReadSubBtn(const cJSON *o, const PictureFetch &fetch, API::PK_Config::SubBtn &b)
{
	std::string img;
	ReadText(o, "img", img);
	if (Member(o, "img"))
		b.imgFile = fetch(img);
	ReadText(o, "bgImg", b.bgImg);
	ReadText(o, "name", b.name);
	ReadText(o, "nameColor", b.nameColor);
	ReadText(o, "subtitle", b.subtitle);
	ReadInt(o, "subtitleShow", b.subtitleShow);
	ReadText(o, "color", b.color);
	ReadInt(o, "isRedPoint", b.isRedPoint);
	ReadInt(o, "sort", b.sort);
	ReadInt(o, "subType", b.subType);
	ReadInt(o, "ifAcceptTrioPk", b.ifAcceptTrioPk);
	ReadInt(o, "pkType", b.pkType);
	ReadInt(o, "type", b.type);
	ReadInt(o, "isNewLabel", b.isNewLabel);
}

// Top-level button. Its own picture and those of its sub-buttons go through the same fetch, so a
// button with an "img" and three sub-buttons that each have one costs four fetch calls during the
// read.
void ReadPkBtn(const cJSON *o, const PictureFetch &fetch, API::PK_Config::PkBtnData &b)
{
	// The address is needed only for the fetch, so it stays in a local and the record keeps just
	// the resulting path.
	std::string img;
	ReadText(o, "img", img);
	// The test is on the key, not on the text: without "img" the earlier imgFile survives, while
	// an empty "img" still reaches fetch and imgFile takes whatever it returns.
	if (Member(o, "img"))
		b.imgFile = fetch(img);
	ReadText(o, "bgImg", b.bgImg);
	ReadText(o, "bgImg0", b.bgImg0);
	ReadInt(o, "pkType", b.pkType);
	ReadText(o, "name", b.name);
	ReadText(o, "nameColor", b.nameColor);
	ReadText(o, "subtitle", b.subtitle);
	ReadText(o, "color", b.color);
	ReadInt(o, "subtitleShow", b.subtitleShow);
	ReadInt(o, "isRedPoint", b.isRedPoint);
	ReadText(o, "wins_text", b.wins_text);
	ReadInt(o, "sort", b.sort);
	ReadInt(o, "type", b.type);
	ReadInt(o, "canTrioPk", b.canTrioPk);
	ReadInt(o, "state", b.state);
	ReadInt(o, "isNewLabel", b.isNewLabel);
	// Without "subBtn" the previous sub-buttons stay. With it they are dropped before reading, so
	// an empty array leaves the button with none.
	if (const cJSON *subs = Member(o, "subBtn")) {
		b.subBtn.clear();
		ForEachItem(subs, "subBtn", [&](const cJSON *item) {
			// The new entry is appended first and filled in place, so a key missing from this item
			// shows the struct's default and not a value from the item before it.
			b.subBtn.emplace_back();
			ReadSubBtn(item, fetch, b.subBtn.back());
		});
	}
}

// Shared by the invitation tabs and the host search, so a key added here reaches both lists.
void ReadUserItem(const cJSON *o, PK_UserItem &u)
{
	ReadText(o, "taviid", u.taviid);
	ReadText(o, "roomid", u.roomid);
	ReadInt(o, "level", u.level);
	ReadInt(o, "type", u.type);
	ReadInt(o, "pkTime", u.pkTime);
	ReadText(o, "avatar", u.avatar);
	ReadText(o, "nickname", u.nickname);
	ReadText(o, "sex", u.sex);
	ReadText(o, "subtitle", u.subtitle);
	ReadText(o, "desc", u.desc);
}

// The list is cleared unconditionally. Callers therefore look up the array first and call this
// only when it exists, otherwise a reply without the key would wipe the users already held.
void ReadUserList(const cJSON *array, const char *what, std::list<PK_UserItem> &list)
{
	list.clear();
	ForEachItem(array, what, [&](const cJSON *item) {
		list.emplace_back();
		ReadUserItem(item, list.back());
	});
}

// Unlike ReadUserList this looks up the array itself, so a missing key returns before the clear
// and keeps the former ranks. The number of items is not checked here, but FillRank in the battle
// rules uses a list only when it holds exactly three.
void ReadRankList(const cJSON *mvp, const char *key, std::list<PK_RoundRankItem> &list)
{
	const cJSON *array = Member(mvp, key);
	if (!array)
		return;
	list.clear();
	ForEachItem(array, key, [&](const cJSON *o) {
		// A fresh record per item keeps fields from leaking from one contributor to the next. The
		// score is kept both as a number and as display text, and ConvertRoundInfo passes on the
		// text.
		PK_RoundRankItem r;
		ReadText(o, "svgaUrl", r.svgaUrl);
		ReadText(o, "avatarBorder", r.avatarBorder);
		ReadText(o, "scoreStr", r.scoreStr);
		ReadText(o, "avatar", r.avatar);
		ReadText(o, "cardGoto", r.cardGoto);
		ReadUint64(o, "score", r.score);
		ReadText(o, "starid", r.starid);
		list.push_back(std::move(r));
	});
}

void ReadGap(const cJSON *o, PK_CardGap &g)
{
	// Callers hand over the result of Member directly, which is null when the card or level has no
	// such gap; the values already in g then stay.
	if (!o)
		return;
	ReadText(o, "text", g.text);
	ReadInt(o, "percent", g.percent);
	ReadText(o, "nextgap", g.nextgap);
	ReadBool(o, "isFull", g.isFull);
	ReadText(o, "fullText", g.fullText);
}

void ReadVip(const cJSON *o, PK_CardVip &v)
{
	ReadInt(o, "year", v.year);
	ReadInt(o, "valid", v.valid);
	ReadInt(o, "active_level", v.active_level);
}

void ReadLevel(const cJSON *o, PK_CardLevel &l)
{
	ReadText(o, "title", l.title);
	ReadText(o, "sub_title", l.sub_title);
	ReadInt(o, "card_type", l.card_type);
	ReadText(o, "card_img", l.card_img);
	ReadText(o, "title_color", l.title_color);
	ReadText(o, "sub_title_color", l.sub_title_color);
	ReadText(o, "card_goto", l.card_goto);
	ReadText(o, "charm_icon_effect", l.charm_icon_effect);
	ReadBool(o, "forbid_rotate", l.forbid_rotate);
	ReadGap(Member(o, "gap"), l.gap);
}

} // namespace

void ReadPkConfig(const cJSON *data, API::PK_Config::Data &config, const PictureFetch &fetch)
{
	// Checked before the first read, so a null or an array in place of the object leaves the whole
	// configuration untouched and starts no fetch.
	if (!cJSON_IsObject(data))
		return;
	ReadInt(data, "wins", config.wins);
	ReadText(data, "avatar", config.avatar);
	ReadText(data, "wins_text", config.wins_text);
	// "avatar" is stored as received, whereas "avatar_url" is exchanged for a local path in
	// avatarFile. The two are independent, and either may be present without the other.
	if (Member(data, "avatar_url")) {
		std::string url;
		ReadText(data, "avatar_url", url);
		config.avatarFile = fetch(url);
	}
	ReadText(data, "goto_url", config.goto_url);
	ReadText(data, "pkRuleUrl", config.pkRuleUrl);
	ReadInt(data, "autoBox", config.autoBox);
	if (const cJSON *buttons = Member(data, "pkBtnData")) {
		config.pkBtnData.clear();
		ForEachItem(buttons, "pkBtnData", [&](const cJSON *item) {
			// The check comes before the append, so a skipped entry leaves no blank button and
			// fetches no picture. Of three entries whose second lacks "pkType", two buttons
			// result, in their original order.
			if (!Member(item, "pkType"))
				return;
			config.pkBtnData.emplace_back();
			ReadPkBtn(item, fetch, config.pkBtnData.back());
		});
	}
}

void ReadWaitList(const cJSON *data, PK_Wait_BtnList &list)
{
	// "isRejectInvite" acts as the marker of a usable reply: without it even a present "btnList"
	// is ignored and the old tabs remain.
	if (!Member(data, "isRejectInvite"))
		return;
	ReadBool(data, "isRejectInvite", list.isRejectInvite);
	const cJSON *tabs = Member(data, "btnList");
	if (!tabs)
		return;
	list.btnList.clear();
	int n = ReadableCount(tabs, "btnList");
	// The loop is written out because it has to stop early, while a return inside a ForEachItem
	// callback ends only that one item. Both the count and the null test on item bound the walk.
	const cJSON *item = n > 0 ? tabs->child : nullptr;
	for (int i = 0; i < n && item; i++, item = item->next) {
		const cJSON *users = Member(item, "list");
		// A tab without users ends the whole list, not just itself: with tabs A, B and C where B
		// has no "list", only A is kept. The test precedes the construction of the tab, so no
		// half-filled tab is stored.
		if (!users)
			break;
		PK_Wait_Btn tab;
		ReadText(item, "name", tab.name);
		ReadText(item, "type", tab.type);
		ReadInt(item, "inviteNum", tab.inviteNum);
		ReadUserList(users, "list", tab.list);
		list.btnList.push_back(std::move(tab));
	}
}

void ReadSearchList(const cJSON *data, PK_SearchList &list)
{
	// A reply without "lists" keeps the previous results; an empty array clears them.
	if (const cJSON *lists = Member(data, "lists"))
		ReadUserList(lists, "lists", list.lists);
}

void ReadRoundPkInfo(const cJSON *reply, PK_RoundPkInfo &info)
{
	// ReadBool leaves a flag alone when its key is absent, so without this reset a true value from
	// an earlier poll would persist. It runs before the lookup and therefore also takes effect
	// when "roundPkInfo" is missing. CountDownLabel picks its wording for status 3 by this flag.
	info.isLimitTime = false;
	const cJSON *o = Member(reply, "roundPkInfo");
	if (!o)
		return;
	ReadText(o, "pkid", info.pkid);
	ReadBool(o, "firstBlood", info.firstBlood);
	ReadText(o, "firstBloodAction", info.firstBloodAction);
	ReadText(o, "firstBloodText", info.firstBloodText);
	ReadFloat(o, "firstBloodTimes", info.firstBloodTimes);
	ReadInt64(o, "oppScore", info.oppScore);
	ReadText(o, "resourceUrl", info.resourceUrl);
	ReadInt(o, "ret", info.ret);
	ReadInt(o, "round", info.round);
	ReadInt(o, "stage", info.stage);
	ReadInt(o, "status", info.status);
	ReadUint64(o, "timestamp", info.timestamp);
	ReadInt(o, "time", info.time);
	ReadInt64(o, "score", info.score);
	ReadFloat(o, "strikeTimes", info.strikeTimes);
	ReadInt64(o, "strikeRemainTime", info.strikeRemainTime);
	ReadIntList(o, "starRet", info.starRet);
	ReadIntList(o, "oppRet", info.oppRet);
	ReadBool(o, "mvpSwitch", info.mvpSwitch);
	ReadBool(o, "contributionRankSwitch", info.contributionRankSwitch);
	ReadBool(o, "achievementSwitch", info.achievementSwitch);
	ReadText(o, "oppUid", info.oppUid);
	ReadBool(o, "isLimitTime", info.isLimitTime);
	const cJSON *mvp = Member(o, "roundInfoMvpInfo");
	// Set in both directions on every round object. When it turns false the older titles and ranks
	// are still in the record, so users of those fields must test the flag first, as SetMvpInfo
	// does.
	info.hasMvpInfo = mvp != nullptr;
	if (!mvp)
		return;
	ReadText(mvp, "mvpTitle", info.mvpTitle);
	ReadText(mvp, "mvpTitleDesc", info.mvpTitleDesc);
	ReadText(mvp, "svgaUrl", info.svgaUrl);
	ReadText(mvp, "percentDesc", info.percentDesc);
	ReadRankList(mvp, "leftRank", info.leftRank);
	ReadRankList(mvp, "rightRank", info.rightRank);
}

void ReadCardV2(const cJSON *o, PK_CardV2 &c)
{
	// Member results for nested objects are handled further down; this test covers the card itself
	// and keeps the old card when "data" is no object.
	if (!cJSON_IsObject(o))
		return;
	ReadText(o, "taviid", c.taviid);
	ReadText(o, "nick", c.nick);
	ReadText(o, "sign", c.sign);
	ReadText(o, "photo", c.photo);
	ReadText(o, "sex", c.sex);
	ReadInt(o, "age", c.age);
	ReadText(o, "constellation", c.constellation);
	ReadInt(o, "fortune", c.fortune);
	ReadInt(o, "richLevel", c.richLevel);
	ReadInt(o, "charm", c.charm);
	ReadInt(o, "luckLevel", c.luckLevel);
	ReadGap(Member(o, "gap_charm"), c.gap_charm);
	ReadGap(Member(o, "gap_fortune"), c.gap_fortune);
	ReadGap(Member(o, "gap_luck"), c.gap_luck);
	ReadText(o, "fortune_color", c.fortune_color);
	ReadText(o, "luck_color", c.luck_color);
	ReadText(o, "rich_color", c.rich_color);
	ReadBool(o, "fortune_gray", c.fortune_gray);
	ReadBool(o, "luck_gray", c.luck_gray);
	ReadText(o, "fortlevlbackgd", c.fortlevlbackgd);
	ReadText(o, "richlevlbackgd", c.richlevlbackgd);
	ReadText(o, "charmlevlbackgd", c.charmlevlbackgd);
	ReadText(o, "lucklevlbackgd", c.lucklevlbackgd);
	ReadText(o, "thumbs", c.thumbs);
	ReadInt(o, "followed", c.followed);
	ReadText(o, "gotoFansGroup", c.gotoFansGroup);
	ReadText(o, "gotoMatchmakerGroupGid", c.gotoMatchmakerGroupGid);
	ReadText(o, "gotoMatchmakerGroup", c.gotoMatchmakerGroup);
	ReadText(o, "distance", c.distance);
	ReadInt(o, "fansCount", c.fansCount);
	ReadInt(o, "monththumb", c.monththumb);
	ReadInt(o, "hiddenmod", c.hiddenmod);
	ReadText(o, "city", c.city);
	ReadText(o, "userid", c.userid);
	ReadText(o, "starid", c.starid);
	ReadVip(Member(o, "vip"), c.vip);
	ReadVip(Member(o, "svip"), c.svip);
	ReadText(o, "tokenAction", c.tokenAction);
	ReadInt(o, "is_certified", c.is_certified);
	ReadInt(o, "is_guard", c.is_guard);
	ReadInt(o, "is_medal", c.is_medal);
	ReadText(o, "honorTitle", c.honorTitle);
	ReadInt(o, "is_show", c.is_show);
	ReadText(o, "certif_icon", c.certif_icon);
	ReadText(o, "certifi_info", c.certifi_info);
	ReadBool(o, "is_show_intive", c.is_show_intive);
	ReadBool(o, "sendGiftsEnable", c.sendGiftsEnable);
	ReadInt(o, "is_black", c.is_black);
	ReadText(o, "fans_title", c.fans_title);
	ReadText(o, "fans_num", c.fans_num);
	ReadInt(o, "is_mystery", c.is_mystery);
	ReadText(o, "fans_goto", c.fans_goto);
	ReadInt(o, "is_zhubo", c.is_zhubo);
	ReadText(o, "fansfontcolor", c.fansfontcolor);
	ReadText(o, "fans_levelforward", c.fans_levelforward);
	ReadText(o, "fans_levelbackground", c.fans_levelbackground);
	ReadText(o, "avatar_border", c.avatar_border);
	ReadText(o, "avatar_big_border", c.avatar_big_border);
	ReadText(o, "avatar_effect_border", c.avatar_effect_border);
	ReadText(o, "room_goto", c.room_goto);
	ReadInt(o, "is_admin", c.is_admin);
	ReadInt(o, "is_host", c.is_host);
	ReadInt(o, "is_silence", c.is_silence);
	ReadText(o, "new_soldiers", c.new_soldiers);
	ReadText(o, "ranks", c.ranks);
	ReadBool(o, "show_vip_report", c.show_vip_report);
	if (const cJSON *wall = Member(o, "achievementWall")) {
		ReadText(wall, "action", c.achievementWall.action);
		if (const cJSON *items = Member(wall, "list"))
			ForEachItem(items, "achievementWall", [&](const cJSON *item) {
				// Each element yields one entry, and anything that is not a string becomes an
				// empty one, so positions match the reply: ["a", 5, "b"] is appended as "a", "",
				// "b".
				c.achievementWall.list.push_back(
				    cJSON_IsString(item) && item->valuestring ? item->valuestring
									      : "");
			});
		ReadText(wall, "desc", c.achievementWall.desc);
		ReadInt(wall, "dotVersion", c.achievementWall.dotVersion);
	}
	if (const cJSON *levels = Member(o, "levels")) {
		// Cleared only when "levels" is present. Each new level starts from defaults, so a level
		// without "gap" gets a default gap and not its neighbour's.
		c.levels.clear();
		ForEachItem(levels, "levels", [&](const cJSON *item) {
			c.levels.emplace_back();
			ReadLevel(item, c.levels.back());
		});
	}
}

// Takes the whole reply, as these keys sit beside "data" and not in it. The ec/em and
// errcode/errmsg pairs are stored separately and neither fills in for the other, so a caller has
// to look at the pair its request uses.
void ReadApiResult(const cJSON *reply, PK_ApiResult &r)
{
	ReadInt(reply, "ec", r.ec);
	ReadText(reply, "em", r.em);
	ReadInt64Truncated(reply, "timesec", r.timesec);
	ReadInt64Truncated(reply, "millisecond", r.millisecond);
	ReadFloat(reply, "respTime", r.respTime);
	ReadInt(reply, "errcode", r.errcode);
	ReadText(reply, "errmsg", r.errmsg);
	ReadBool(reply, "isHvu", r.isHvu);
	ReadText(reply, "traceid", r.traceid);
}

} // namespace PK
