/* The plain records of the battle web API's replies: the battle configuration with its
 * mode buttons, the invitation list, the host search, the running battle's round state,
 * a user's card and the envelope of the thumb-apply reply.  Value types with public
 * fields, copied freely (they travel by value through PKApi's queued signals); texts are
 * UTF-8 bytes and lists keep the order of the reply's arrays.  pk-records-reader.h fills
 * them. */
#pragma once

#include <cstdint>
#include <list>
#include <string>
#include <vector>

namespace PK
{
namespace API
{
namespace PK_Config
{

struct SubBtn {
	std::string imgFile; /* local path of the downloaded "img" */
	std::string bgImg;
	std::string name;
	std::string nameColor;
	std::string subtitle;
	int32_t subtitleShow = 0;
	std::string color;
	int32_t isRedPoint = 0;
	int32_t sort = 0;
	int32_t subType = 0;
	int32_t ifAcceptTrioPk = 0;
	int32_t pkType = 0;
	int32_t type = 0;
	int32_t isNewLabel = 0;
};

struct PkBtnData {
	std::string imgFile; /* local path of the downloaded "img" */
	std::string bgImg;
	std::string bgImg0;
	int32_t pkType = 0;
	std::string name;
	std::string nameColor;
	std::string subtitle;
	std::string color;
	int32_t subtitleShow = 0;
	int32_t isRedPoint = 0;
	std::string wins_text;
	int32_t sort = 0;
	int32_t type = 0;
	int32_t canTrioPk = 0;
	int32_t state = 0;
	int32_t isNewLabel = 0;
	std::list<SubBtn> subBtn;
};

struct Data {
	int32_t wins = 0;
	std::string avatar;
	std::string wins_text;
	std::string avatarFile; /* local path of the downloaded "avatar_url" */
	std::string goto_url;
	std::string pkRuleUrl;
	int32_t autoBox = 0;
	std::list<PkBtnData> pkBtnData;
};

} // namespace PK_Config
} // namespace API
} // namespace PK

struct PK_UserItem {
	std::string taviid;
	std::string roomid;
	int32_t level = 0;
	int32_t type = 0;
	int32_t pkTime = 0;
	std::string avatar;
	std::string nickname;
	std::string sex;
	std::string subtitle;
	std::string desc; /* only the invitation list sends it */
};

struct PK_Wait_Btn {
	std::string name;
	std::string type;
	int32_t inviteNum = 0;
	std::list<PK_UserItem> list;
};

struct PK_Wait_BtnList {
	std::list<PK_Wait_Btn> btnList;
	bool isRejectInvite = false;
};

struct PK_SearchList {
	std::list<PK_UserItem> lists;
};

struct PK_RoundRankItem {
	std::string svgaUrl;
	std::string avatarBorder;
	std::string scoreStr;
	std::string avatar;
	std::string cardGoto;
	uint64_t score = 0;
	std::string starid;
};

struct PK_RoundPkInfo {
	std::string pkid;
	bool firstBlood = false;
	std::string firstBloodAction;
	std::string firstBloodText;
	float firstBloodTimes = 0;
	int64_t oppScore = 0;
	std::string resourceUrl;
	int32_t ret = 0;
	int32_t round = 0;
	int32_t stage = 0;
	int32_t status = 0;
	uint64_t timestamp = 0;
	int32_t time = 0;
	int64_t score = 0;
	float strikeTimes = 0;
	int64_t strikeRemainTime = 0;
	std::vector<int32_t> starRet;
	std::vector<int32_t> oppRet;
	bool mvpSwitch = false;
	bool contributionRankSwitch = false;
	bool achievementSwitch = false;
	std::string oppUid;
	bool isLimitTime = false;
	bool hasMvpInfo = false;
	std::string mvpTitle;
	std::string mvpTitleDesc;
	std::string svgaUrl;
	std::string percentDesc;
	std::list<PK_RoundRankItem> leftRank;  /* own side's contributors */
	std::list<PK_RoundRankItem> rightRank; /* the opponent's */
};

struct PK_CardGap {
	std::string text;
	int32_t percent = 0;
	std::string nextgap;
	bool isFull = false;
	std::string fullText;
};

struct PK_CardVip {
	int32_t year = 0;
	int32_t valid = 0;
	int32_t active_level = 0;
};

struct PK_CardLevel {
	std::string title;
	std::string sub_title;
	int32_t card_type = 0;
	std::string card_img;
	std::string title_color;
	std::string sub_title_color;
	std::string card_goto;
	std::string charm_icon_effect;
	bool forbid_rotate = false;
	PK_CardGap gap;
};

struct PK_CardAchievementWall {
	std::string action;
	std::list<std::string> list;
	std::string desc;
	int32_t dotVersion = 0;
};

struct PK_CardV2 {
	std::string taviid;
	std::string nick;
	std::string sign;
	std::string photo;
	std::string sex;
	int32_t age = 0;
	std::string constellation;
	int32_t fortune = 0;
	int32_t richLevel = 0;
	int32_t charm = 0;
	int32_t luckLevel = 0;
	PK_CardGap gap_charm;
	PK_CardGap gap_fortune;
	PK_CardGap gap_luck;
	std::string fortune_color;
	std::string luck_color;
	std::string rich_color;
	bool fortune_gray = false;
	bool luck_gray = false;
	std::string fortlevlbackgd;
	std::string richlevlbackgd;
	std::string charmlevlbackgd;
	std::string lucklevlbackgd;
	std::string thumbs;
	int32_t followed = 0;
	std::string gotoFansGroup;
	std::string gotoMatchmakerGroupGid;
	std::string gotoMatchmakerGroup;
	std::string distance;
	int32_t fansCount = 0;
	int32_t monththumb = 0;
	int32_t hiddenmod = 0;
	std::string city;
	std::string userid;
	std::string starid;
	PK_CardVip vip;
	PK_CardVip svip;
	std::string tokenAction;
	int32_t is_certified = 0;
	int32_t is_guard = 0;
	int32_t is_medal = 0;
	std::string honorTitle;
	int32_t is_show = 0;
	std::string certif_icon;
	std::string certifi_info;
	bool is_show_intive = false;
	bool sendGiftsEnable = false;
	int32_t is_black = 0;
	std::string fans_title;
	std::string fans_num;
	int32_t is_mystery = 0;
	std::string fans_goto;
	int32_t is_zhubo = 0;
	std::string fansfontcolor;
	std::string fans_levelforward;
	std::string fans_levelbackground;
	std::string avatar_border;
	std::string avatar_big_border;
	std::string avatar_effect_border;
	std::string room_goto;
	int32_t is_admin = 0;
	int32_t is_host = 0;
	int32_t is_silence = 0;
	std::string new_soldiers;
	std::string ranks;
	bool show_vip_report = false;
	PK_CardAchievementWall achievementWall;
	std::list<PK_CardLevel> levels;
};

/* The whole reply envelope of the thumb-apply request. */
struct PK_ApiResult {
	int32_t ec = 0;
	std::string em;
	int64_t timesec = 0;
	int64_t millisecond = 0;
	float respTime = 0;
	int32_t errcode = 0;
	std::string errmsg;
	bool isHvu = false;
	std::string traceid;
};
