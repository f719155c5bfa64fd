/* The records of the room's battle messages: one namespace per message type under
 * PK::IM_MSG with its MainStruct, Group, Unit and Data, and the records of the queued
 * battle messages.  Plain values, copied into the signals that carry them; texts are
 * UTF-8 bytes and lists keep the message's order. */
#pragma once

#include <QList>

#include <array>
#include <cstdint>
#include <list>
#include <string>
#include <vector>

namespace PK
{
namespace IM_MSG
{

template <class T> using StdList = std::list<T>;

/* One unit of a group: its type, trace flag (read by the messages that carry it) and the
 * message's data. */
template <class DataT> struct BasicUnit {
	std::string type;
	bool uploadTraceData = false;
	DataT data;
};

/* One group of a message, from one sender. */
template <class DataT, template <class> class ListT> struct BasicGroup {
	std::string msgid;
	std::string taviid;
	std::string roomid;
	std::string v;
	std::string nick;
	ListT<BasicUnit<DataT>> units;
	bool is_broadcast_msg = false;
	bool needUploadMsgId = false;
};

/* A whole message: its groups in order and the server time. */
template <class GroupT, template <class> class ListT> struct BasicMain {
	ListT<GroupT> groups;
	int32_t server_time = 0;
};

namespace StarPkLinkSuccess
{
struct Data {
	std::string master_encry_id;
	std::string slave_encry_id;
	int32_t link_time = 0;
	std::string other_nickname;
	int32_t other_age = 0;
	std::string other_avatar;
	int32_t other_winning_count = 0;
	std::string master_roomid;
	std::string linkProvicer;
	std::string master_sex;
	std::string slave_sex;
	std::string other_taviid;
	int32_t pkContinuedTime = 0;
	std::string otherSideRecord;
	std::string slave_roomid;
	bool playAgain = false;
	bool attention = false;
	bool newVersion = false;
	bool isOurOpening = false;
	int32_t pkType = 0;
	bool canSinglePush = false;
	std::string distance;
	int32_t pkVersion = 0;
	bool mvpSwitch = false;
	bool contributionRankSwitch = false;
	bool achievementSwitch = false;
};
using Unit = BasicUnit<Data>;
using Group = BasicGroup<Data, StdList>;
using MainStruct = BasicMain<Group, StdList>;
} // namespace StarPkLinkSuccess

namespace RoundPkInfo
{
struct RankItem {
	std::string taviid;
	std::string avatarBorder;
	std::string score;
	std::string avatar;
	std::string cardGoto;
};
struct MvpInfo {
	bool hasMvpInfo = false;
	std::array<RankItem, 3> leftRank;
	std::array<RankItem, 3> rightRank;
	std::string mvpTitle;
	std::string mvpTitleDesc;
	std::string svgaUrl;
	std::string percentDesc;
};
struct Data {
	int32_t stage = 0;
	int32_t status = 0;
	std::string resourceUrl;
	int32_t time = 0;
	int64_t score = 0;
	int64_t oppScore = 0;
	float strikeTimes = 0;
	int32_t round = 0;
	int32_t ret = 0;
	bool firstBlood = false;
	std::vector<int32_t> starRet;
	std::vector<int32_t> oppRet;
	int64_t strikeRemainTime = 0;
	int64_t strikeTotalTime = 0;
	float firstBloodTimes = 0;
	std::string firstBloodText;
	std::string firstBloodAction;
	int64_t timestamp = 0; /* the number's 32-bit integer value */
	MvpInfo mvpInfo;
	bool isLimitTime = false;
};
using Unit = BasicUnit<Data>;
using Group = BasicGroup<Data, StdList>;
using MainStruct = BasicMain<Group, QList>;
} // namespace RoundPkInfo

namespace RoundPkTipsInfo
{
struct Data {
	int32_t priority = 0;
	int32_t type = 0;
	std::string text;
	int32_t loop = 0;
	std::string icon;
};
using Unit = BasicUnit<Data>;
using Group = BasicGroup<Data, StdList>;
using MainStruct = BasicMain<Group, StdList>;
} // namespace RoundPkTipsInfo

namespace StarPkLink_Stop
{
struct Data {
	std::string stopType;
	std::string pkResult;
	std::string pkResultStarid;
	int32_t rewardPunishmentTime = 0;
	int32_t pkType = 0;
};
using Unit = BasicUnit<Data>;
using Group = BasicGroup<Data, StdList>;
using MainStruct = BasicMain<Group, StdList>;
} // namespace StarPkLink_Stop

namespace FaceEffect
{
struct Data {
	std::string faceEffectId;
	std::string faceEffectAction;
	int32_t victoryCount = 0;
};
using Unit = BasicUnit<Data>;
using Group = BasicGroup<Data, StdList>;
using MainStruct = BasicMain<Group, StdList>;
} // namespace FaceEffect

namespace StarPkArenaLink_PlayAgain
{
struct Data {
	std::string frTaviid;
	std::string frRoomid;
	std::string toTaviid;
	std::string toRoomid;
	int32_t pkType = 0;
};
using Unit = BasicUnit<Data>;
using Group = BasicGroup<Data, QList>;
/* The message's first group, with at most one unit. */
using MainStruct = Group;
} // namespace StarPkArenaLink_PlayAgain

namespace StarPkArenaLink_Apply
{
/* An invitation to battle, with its sender. */
struct MainStruct {
	std::string taviid;
	int32_t applyCount = -1;
	std::string otherNickname;
	int32_t pkType = -1;
};
} // namespace StarPkArenaLink_Apply

} // namespace IM_MSG
} // namespace PK

/* A star-battle activity notice ("Set.PkActivity.data"). */
struct PkActivityData {
	std::string action;
	std::string actid;
	std::string url;
	std::string pkType;
	std::string title;
	int32_t weight = 0;
	int32_t strategy = 0;
};

/* A star-battle match; the avatars are local files (empty when none could be had). */
struct StarPkMatchSuccessData {
	std::string ownName;
	std::string ownAvatar;
	int32_t ownStreakCount = 0;
	std::string oppName;
	std::string oppAvatar;
	int32_t oppStreakCount = 0;
};

/* A battle notice over the video ("Pay.SysVideVede.data"): its text and hover time. */
struct SysVideVede {
	std::string text;
	int32_t hover_time = 0;
};
