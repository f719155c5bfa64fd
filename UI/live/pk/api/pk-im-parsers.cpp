/* The readers of the battle messages. */
#include "pk-im-parsers.h"

#include "pk-json-read.h"

#include "util/base.h"

#include <cstring>
#include <memory>

namespace PK
{

using namespace Json;
using namespace IM_MSG;

namespace
{

using Tree = std::unique_ptr<cJSON, TreeDeleter>;

// One of the ReadData overloads among which ReadUnit picks by the type of unit.data. A new
// overload must stand above ReadUnit: being in the unnamed namespace, it would not be found from
// the template if it were declared later.
void ReadData(const cJSON *o, StarPkLinkSuccess::Data &d)
{
	ReadText(o, "master_encry_id", d.master_encry_id);
	ReadText(o, "slave_encry_id", d.slave_encry_id);
	ReadInt(o, "link_time", d.link_time);
	ReadText(o, "other_nickname", d.other_nickname);
	ReadInt(o, "other_age", d.other_age);
	ReadText(o, "other_avatar", d.other_avatar);
	ReadInt(o, "other_winning_count", d.other_winning_count);
	ReadText(o, "master_roomid", d.master_roomid);
	ReadText(o, "linkProvicer", d.linkProvicer);
	ReadText(o, "master_sex", d.master_sex);
	ReadText(o, "slave_sex", d.slave_sex);
	ReadText(o, "other_taviid", d.other_taviid);
	ReadInt(o, "pkContinuedTime", d.pkContinuedTime);
	ReadText(o, "otherSideRecord", d.otherSideRecord);
	ReadText(o, "slave_roomid", d.slave_roomid);
	ReadBool(o, "playAgain", d.playAgain);
	ReadBool(o, "attention", d.attention);
	ReadBool(o, "newVersion", d.newVersion);
	ReadBool(o, "isOurOpening", d.isOurOpening);
	ReadInt(o, "pkType", d.pkType);
	ReadBool(o, "canSinglePush", d.canSinglePush);
	ReadText(o, "distance", d.distance);
	ReadInt(o, "pkVersion", d.pkVersion);
	ReadBool(o, "mvpSwitch", d.mvpSwitch);
	ReadBool(o, "contributionRankSwitch", d.contributionRankSwitch);
	ReadBool(o, "achievementSwitch", d.achievementSwitch);
}

void ReadRanks(const cJSON *mvp, const char *key, std::array<RoundPkInfo::RankItem, 3> &ranks)
{
	const cJSON *array = Member(mvp, key);
	// The record has exactly three places, so an array of two or four items is ignored as a whole
	// and the ranks keep their defaults. The check also makes the walk below sound: each of the
	// three steps has an item to read, and o turns null only after the last.
	if (!cJSON_IsArray(array) || cJSON_GetArraySize(array) != 3)
		return;
	const cJSON *o = array->child;
	for (RoundPkInfo::RankItem &r : ranks) {
		ReadText(o, "taviid", r.taviid);
		ReadText(o, "avatarBorder", r.avatarBorder);
		ReadText(o, "score", r.score);
		ReadText(o, "avatar", r.avatar);
		ReadText(o, "cardGoto", r.cardGoto);
		o = o->next;
	}
}

void ReadData(const cJSON *o, RoundPkInfo::Data &d)
{
	ReadInt(o, "stage", d.stage);
	ReadInt(o, "status", d.status);
	ReadText(o, "resourceUrl", d.resourceUrl);
	ReadInt(o, "time", d.time);
	ReadInt64(o, "score", d.score);
	ReadInt64(o, "oppScore", d.oppScore);
	ReadFloat(o, "strikeTimes", d.strikeTimes);
	ReadInt(o, "round", d.round);
	ReadInt(o, "ret", d.ret);
	ReadBool(o, "firstBlood", d.firstBlood);
	ReadIntList(o, "starRet", d.starRet);
	ReadIntList(o, "oppRet", d.oppRet);
	ReadInt64(o, "strikeRemainTime", d.strikeRemainTime);
	ReadInt64(o, "strikeTotalTime", d.strikeTotalTime);
	ReadFloat(o, "firstBloodTimes", d.firstBloodTimes);
	ReadText(o, "firstBloodText", d.firstBloodText);
	ReadText(o, "firstBloodAction", d.firstBloodAction);
	ReadInt64(o, "timestamp", d.timestamp);
	// hasMvpInfo records that the object was there at all, so a receiver can tell an "mvpInfo"
	// with empty fields from a message without one.
	if (const cJSON *mvp = Member(o, "mvpInfo")) {
		d.mvpInfo.hasMvpInfo = true;
		ReadRanks(mvp, "leftRank", d.mvpInfo.leftRank);
		ReadRanks(mvp, "rightRank", d.mvpInfo.rightRank);
		ReadText(mvp, "mvpTitle", d.mvpInfo.mvpTitle);
		ReadText(mvp, "mvpTitleDesc", d.mvpInfo.mvpTitleDesc);
		ReadText(mvp, "svgaUrl", d.mvpInfo.svgaUrl);
		ReadText(mvp, "percentDesc", d.mvpInfo.percentDesc);
	}
	// Any number other than 0 counts as true. When the key is missing the field keeps its default
	// and nothing is logged.
	if (const cJSON *limit = Member(o, "isLimitTime")) {
		d.isLimitTime = IntValue(limit) != 0;
		blog(LOG_DEBUG, "====== IM RoundPKInfo isLimitTime:%d", IntValue(limit));
	}
}

void ReadData(const cJSON *o, RoundPkTipsInfo::Data &d)
{
	ReadInt(o, "priority", d.priority);
	ReadInt(o, "type", d.type);
	ReadText(o, "text", d.text);
	ReadInt(o, "loop", d.loop);
	ReadText(o, "icon", d.icon);
}

void ReadData(const cJSON *o, StarPkLink_Stop::Data &d)
{
	ReadText(o, "stopType", d.stopType);
	ReadText(o, "pkResult", d.pkResult);
	ReadText(o, "pkResultStarid", d.pkResultStarid);
	ReadInt(o, "rewardPunishmentTime", d.rewardPunishmentTime);
	ReadInt(o, "pkType", d.pkType);
}

void ReadData(const cJSON *o, FaceEffect::Data &d)
{
	ReadText(o, "faceEffectId", d.faceEffectId);
	ReadText(o, "faceEffectAction", d.faceEffectAction);
	ReadInt(o, "victoryCount", d.victoryCount);
}

void ReadData(const cJSON *o, StarPkArenaLink_PlayAgain::Data &d)
{
	ReadText(o, "frTaviid", d.frTaviid);
	ReadText(o, "frRoomid", d.frRoomid);
	ReadText(o, "toTaviid", d.toTaviid);
	ReadText(o, "toRoomid", d.toRoomid);
	ReadInt(o, "pkType", d.pkType);
}

/* How one message type is laid out: its data key and whether units carry the trace flag. */
struct Layout {
	// Looked up in the unit itself, beside "type"; when it is missing the unit is still kept, with
	// default data.
	const char *data_key;
	// When false, ReadUnit leaves uploadTraceData at its default even if the message contains it.
	bool reads_trace;
};

// Never fails: whatever the unit lacks stays at the default of a new UnitT, so callers that need
// the data must test for it beforehand, as ReadPlayAgain does.
template <class UnitT> UnitT ReadUnit(const cJSON *o, const Layout &layout)
{
	UnitT unit;
	ReadText(o, "type", unit.type);
	if (layout.reads_trace)
		ReadBool(o, "uploadTraceData", unit.uploadTraceData);
	if (const cJSON *data = Member(o, layout.data_key))
		ReadData(data, unit.data);
	return unit;
}

/* The group's own fields, without its units. */
template <class GroupT> void ReadGroupHead(const cJSON *o, GroupT &group)
{
	// The target need only have these five fields, so the same code fills a group of a list and
	// the flat record of ReadPlayAgain.
	ReadText(o, "msgid", group.msgid);
	ReadText(o, "taviid", group.taviid);
	ReadText(o, "roomid", group.roomid);
	ReadText(o, "v", group.v);
	ReadText(o, "nick", group.nick);
}

template <class GroupT> void ReadGroupTail(const cJSON *o, GroupT &group)
{
	ReadBool(o, "is_broadcast_msg", group.is_broadcast_msg);
	ReadBool(o, "needUploadMsgId", group.needUploadMsgId);
}

// Takes the group and unit types from out itself, so one body serves each message whose record has
// a groups list with units in it. Two groups of two units each give two entries in out.groups,
// each with two units, in message order.
template <class MainT> bool ReadAllGroups(const cJSON *root, const Layout &layout, MainT &out)
{
	using GroupT = typename decltype(out.groups)::value_type;
	using UnitT = typename decltype(GroupT().units)::value_type;
	const cJSON *groups = Member(root, "groups");
	// The sole reason for false. It is returned before out is touched, and the caller then emits
	// nothing.
	if (!groups)
		return false;
	ForEachItem(groups, "groups", [&](const cJSON *g) {
		GroupT group;
		ReadGroupHead(g, group);
		ForEachItem(Member(g, "units"), "units", [&](const cJSON *u) {
			group.units.push_back(ReadUnit<UnitT>(u, layout));
		});
		ReadGroupTail(g, group);
		// The group is moved only once it is complete, because its content is gone from the local
		// afterwards.
		out.groups.push_back(std::move(group));
	});
	ReadInt(root, "server_time", out.server_time);
	return true;
}

const cJSON *FirstItem(const cJSON *array)
{
	// Gives null for a missing value, for one that is not an array and for an empty array alike,
	// so chained lookups need a single test at the end.
	return cJSON_IsArray(array) ? array->child : nullptr;
}

/* The data object of the first unit of the first group, null when any of them is absent. */
const cJSON *FirstUnitData(const cJSON *root, const char *data_key)
{
	// The result points into root's tree and is valid only as long as the tree is; nothing here is
	// to be freed by the caller.
	const cJSON *group = FirstItem(Member(root, "groups"));
	const cJSON *unit = FirstItem(Member(group, "units"));
	return Member(unit, data_key);
}

/* The data object of a queued unit's text, null when the text does not parse. */
const cJSON *UnitData(const Tree &unit, const char *data_key)
{
	// Only borrows from the tree, so the Tree must outlive the pointer; the readers below keep it
	// as a local until they return.
	return Member(unit.get(), data_key);
}

} // namespace

bool ReadStarPkLinkSuccess(const cJSON *root, StarPkLinkSuccess::MainStruct &out)
{
	return ReadAllGroups(root, {"Link.StarPkLink_Success.data", true}, out);
}

bool ReadRoundPkInfo(const cJSON *root, RoundPkInfo::MainStruct &out)
{
	return ReadAllGroups(root, {"RoundPkInfo.roundPkInfo", true}, out);
}

bool ReadStarPkLinkStop(const cJSON *root, StarPkLink_Stop::MainStruct &out)
{
	return ReadAllGroups(root, {"Link.StarPkLink_Stop.data", true}, out);
}

bool ReadRoundPkTipsInfo(const cJSON *root, RoundPkTipsInfo::MainStruct &out)
{
	// These units are read without the trace flag, as are those of FaceEffect.
	return ReadAllGroups(root, {"RoundPkTipsInfo.roundPkTipsInfo", false}, out);
}

bool ReadFaceEffect(const cJSON *root, FaceEffect::MainStruct &out)
{
	return ReadAllGroups(root, {"Set.FaceEffect.data", false}, out);
}

bool ReadSysVideVede(const cJSON *root, SysVideVede &out)
{
	const cJSON *data = FirstUnitData(root, "Pay.SysVideVede.data");
	// Only a missing data object refuses the notice; one without "text" or "hover_time" is
	// accepted and leaves the matching field as it was.
	if (!data)
		return false;
	ReadText(data, "text", out.text);
	ReadInt(data, "hover_time", out.hover_time);
	return true;
}

bool ReadExecuteGoto(const cJSON *root, std::string &action)
{
	const cJSON *data = FirstUnitData(root, "Set.ExecuteGoto.data");
	// Tests that the member is present, not what it holds, so an empty action text is still
	// reported.
	if (!Member(data, "action"))
		return false;
	ReadText(data, "action", action);
	return true;
}

bool ReadBottomTip(const cJSON *root, int &disappearTime, std::string &text)
{
	const cJSON *data = FirstUnitData(root, "Set.Bottom_Tip.data");
	const cJSON *menu = Member(data, "menuId");
	// The tip is taken only when "menuId" is exactly "pk"; the type test comes first because
	// strcmp needs a real text.
	if (!cJSON_IsString(menu) || !menu->valuestring ||
	    std::strcmp(menu->valuestring, "pk") != 0 || !Member(data, "text") ||
	    !Member(data, "disappearTime"))
		return false;
	// Read into locals so that the caller's variables change only on success. A text "Hi" with a
	// time of 3 is passed on; with a time of 0, or with an empty text, the result is false and
	// both outputs stay as they were.
	std::string tip;
	int32_t time = 0;
	ReadText(data, "text", tip);
	ReadInt(data, "disappearTime", time);
	if (tip.empty() || time <= 0)
		return false;
	disappearTime = time;
	text = tip;
	return true;
}

// Unlike ReadAllGroups this keeps one unit, the first of the first group, and out plays the part
// of the group: the group's fields go straight into it.
bool ReadPlayAgain(const cJSON *root, StarPkArenaLink_PlayAgain::MainStruct &out)
{
	const Layout layout{"Link.StarPkArenaLink_PlayAgain.data", true};
	const cJSON *group = FirstItem(Member(root, "groups"));
	const cJSON *unit = FirstItem(Member(group, "units"));
	// Tested before anything is written, so out is unchanged on false.
	if (!Member(unit, layout.data_key))
		return false;
	ReadGroupHead(group, out);
	// Appends to the list, so out should arrive with no units if it is to end up with one.
	out.units.push_back(ReadUnit<StarPkArenaLink_PlayAgain::Unit>(unit, layout));
	ReadGroupTail(group, out);
	return true;
}

StarPkArenaLink_Apply::MainStruct ReadApplyUnit(const std::string &taviid,
						const std::string &unit_json)
{
	// Text that is no JSON gives a null tree, and the record is then returned with its defaults.
	Tree unit(cJSON_Parse(unit_json.c_str()));
	const cJSON *data = UnitData(unit, "Link.StarPkArenaLink_Apply.data");
	StarPkArenaLink_Apply::MainStruct apply;
	// The sender comes from the message's group and not from the unit's text, so it is filled in
	// even when the text does not parse.
	apply.taviid = taviid;
	ReadInt(data, "applyCount", apply.applyCount);
	ReadText(data, "otherNickname", apply.otherNickname);
	ReadInt(data, "pkType", apply.pkType);
	return apply;
}

int ReadUnitPkType(const std::string &unit_json, const char *data_key)
{
	Tree unit(cJSON_Parse(unit_json.c_str()));
	// Stays -1 when the text does not parse, the data object is missing or it has no "pkType",
	// which lets a receiver tell "not given" from a type 0.
	int32_t pk_type = -1;
	ReadInt(UnitData(unit, data_key), "pkType", pk_type);
	return pk_type;
}

PkActivityData ReadPkActivityUnit(const std::string &unit_json)
{
	Tree unit(cJSON_Parse(unit_json.c_str()));
	const cJSON *data = UnitData(unit, "Set.PkActivity.data");
	PkActivityData activity;
	ReadText(data, "action", activity.action);
	ReadText(data, "actid", activity.actid);
	ReadText(data, "url", activity.url);
	// Kept as text in this record, while the other messages read "pkType" as a number.
	ReadText(data, "pkType", activity.pkType);
	ReadText(data, "title", activity.title);
	ReadInt(data, "weight", activity.weight);
	ReadInt(data, "strategy", activity.strategy);
	return activity;
}

StarPkMatchSuccessData ReadStarPkMatchSuccessUnit(const std::string &unit_json,
						  const AvatarFetch &fetch)
{
	Tree unit(cJSON_Parse(unit_json.c_str()));
	const cJSON *data = UnitData(unit, "StarPkMatchSuccess.data");
	StarPkMatchSuccessData match;
	// Turns the avatar id in the message into what fetch returns for it. fetch runs at once on the
	// calling thread, and is skipped when the id is missing or is not a text, so the field keeps
	// its default.
	auto avatar = [&](const char *key, std::string &field) {
		const cJSON *id = Member(data, key);
		if (cJSON_IsString(id) && id->valuestring)
			field = fetch(id->valuestring);
	};
	ReadText(data, "ownName", match.ownName);
	avatar("ownAvatar", match.ownAvatar);
	ReadInt(data, "ownStreakCount", match.ownStreakCount);
	ReadText(data, "oppName", match.oppName);
	avatar("oppAvatar", match.oppAvatar);
	ReadInt(data, "oppStreakCount", match.oppStreakCount);
	return match;
}

} // namespace PK
