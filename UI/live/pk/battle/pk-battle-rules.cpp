/* The in-battle display's widget-free rules. */
#include "pk-battle-rules.h"

#include <QStringList>
#include <QtGlobal>

#include <algorithm>
#include <cmath>

/* Q_INIT_RESOURCE must be used outside any namespace. */
static void InitBattleResources()
{
	// Registers the compiled-in pictures explicitly, which Qt requires when a resource collection
	// is linked from a static library.
	Q_INIT_RESOURCE(pk_battle);
}

namespace PKBattle
{

void InitResources()
{
	static bool done = false;
	if (!done) {
		InitBattleResources();
		done = true;
	}
}

// Read at each Interval call, so a later change does not reach durations already handed to a timer
// or animation.
static double time_scale = 1.0;

void SetTimeScale(double scale)
{
	time_scale = scale;
}

int Interval(int ms)
{
	// Zero and negative values pass through unscaled. Positive ones never round down to 0, which
	// would make a repeating timer fire without pause: at scale 0.01, 1000 gives 10 and 20 gives
	// 1.
	if (ms <= 0)
		return ms;
	return std::max(1, static_cast<int>(std::lround(ms * time_scale)));
}

QString FormatTime(int seconds)
{
	// 125 seconds give "02:05". Minutes are not wrapped into hours, so 6000 gives "100:00".
	return QString("%1:%2")
	    .arg(seconds / 60, 2, 10, QChar('0'))
	    .arg(seconds % 60, 2, 10, QChar('0'));
}

bool CountDownLabel(int status, bool isLimitTime, int seconds, QString &text, int &width)
{
	switch (status) {
	case 1:
		text = FormatTime(seconds);
		width = 130;
		return true;
	case 2:
		text = QString::fromUtf8("结算中");
		width = 130;
		return true;
	case 3:
		text = QString::fromUtf8(isLimitTime ? "结束" : "惩罚") + FormatTime(seconds);
		width = 165;
		return true;
	default:
		return false;
	}
}

int ScoreSplit(int w, uint64_t a, uint64_t b, int my_label_w, int oppo_label_w)
{
	if (a == 0 && b == 0)
		return w / 2;
	if (a == 0)
		return std::max(100, my_label_w + 36);
	// Mirror of the case above: the side with no score shrinks to a strip that still fits its
	// number. The 36 equals the row's two 10 pixel margins, the 12 pixel star and the 4 pixel
	// spacing in the bottom widget.
	if (b == 0)
		return w - std::max(100, oppo_label_w + 36);
	/* Scores are far below 2^32 in practice; the 64-bit product keeps the quotient exact
	 * for any bar width. */
	const uint64_t share = static_cast<uint64_t>(w) * a / (a + b);
	// On a bar of 760, scores 300 and 100 give 570, while 1 and 99 give 7, raised to 100.
	int c = std::max<int64_t>(100, static_cast<int64_t>(share));
	// Scores 99 and 1 give 752, cut to 660. This limit comes last and so wins on bars narrower
	// than 200.
	if (w - c < 100)
		c = w - 100;
	return c;
}

SeatColours ColoursOfRank(int rank, const SeatColours &current)
{
	switch (rank) {
	case 0:
		return {"#323232", "#fffe87", "#ffd200", "#9b410b"};
	case 1:
		return {"#ffd200", "#fffe87", "#ffd200", "#9b410b"};
	case 2:
		return {"#aac2ce", "#d7f2ff", "#a8c5d3", "#516d7b"};
	case 3:
		return {"#bb9475", "#f3d4b7", "#bd9577", "#794926"};
	default: {
		SeatColours kept = current;
		kept.text = "#9b410b";
		return kept;
	}
	}
}

void ResultStampPlaces(const QRect &r, const QSize &size, QPoint &own, QPoint &oppo)
{
	const int y = r.y() + (r.height() - size.height()) / 2;
	// With remote at (380, 0) sized 380 by 200 and a stamp of 100 by 60, own lands at (140, 70)
	// and oppo at (520, 70).
	own = QPoint(r.x() - r.width() + (r.width() - size.width()) / 2, y);
	oppo = QPoint(r.x() + (r.width() - size.width()) / 2, y);
}

QString RoundBannerText(int round)
{
	switch (round) {
	case 1:
		return QString::fromUtf8("三局两胜制，第一轮PK开始");
	case 2:
		return QString::fromUtf8("三局两胜制，第二轮PK开始");
	case 3:
		return QString::fromUtf8("三局两胜制，第三轮PK开始");
	default:
		return QString();
	}
}

bool GotoToastText(const std::string &action, std::string &text)
{
	// Empty parts are kept so that positions hold: "[toast||hello|x]" still has "hello" at index
	// 2.
	const QStringList parts = QString::fromStdString(action).split('|', Qt::KeepEmptyParts);
	if (parts.size() <= 3 || parts.at(0) != "[toast")
		return false;
	text = parts.at(2).toStdString();
	return true;
}

std::string OpponentRoomId(const PK::IM_MSG::StarPkLinkSuccess::Data &data,
			   const std::string &own_room)
{
	return data.master_roomid == own_room ? data.slave_roomid : data.master_roomid;
}

static void FillRank(const std::list<PK_RoundRankItem> &items,
		     std::array<PK::IM_MSG::RoundPkInfo::RankItem, 3> &seats)
{
	// The loop below indexes the three seats without a bound, so any other count is refused and
	// the seats keep their defaults.
	if (items.size() != seats.size())
		return;
	size_t i = 0;
	for (const PK_RoundRankItem &item : items) {
		PK::IM_MSG::RoundPkInfo::RankItem &seat = seats[i++];
		seat.taviid = item.starid;
		seat.avatarBorder = item.avatarBorder;
		seat.score = item.scoreStr;
		seat.avatar = item.avatar;
		seat.cardGoto = item.cardGoto;
	}
}

PK::IM_MSG::RoundPkInfo::Data ConvertRoundInfo(const PK_RoundPkInfo &info)
{
	PK::IM_MSG::RoundPkInfo::Data d;
	d.stage = info.stage;
	d.status = info.status;
	d.resourceUrl = info.resourceUrl;
	d.time = info.time;
	d.score = info.score;
	d.oppScore = info.oppScore;
	d.strikeTimes = info.strikeTimes;
	d.round = info.round;
	d.ret = info.ret;
	d.firstBlood = info.firstBlood;
	d.firstBloodTimes = info.firstBloodTimes;
	d.firstBloodText = info.firstBloodText;
	d.firstBloodAction = info.firstBloodAction;
	d.timestamp = static_cast<int64_t>(info.timestamp);
	d.strikeRemainTime = info.strikeRemainTime;
	d.isLimitTime = info.isLimitTime;
	d.starRet.assign(info.starRet.begin(), info.starRet.end());
	d.oppRet.assign(info.oppRet.begin(), info.oppRet.end());
	d.mvpInfo.hasMvpInfo = info.hasMvpInfo;
	d.mvpInfo.mvpTitle = info.mvpTitle;
	d.mvpInfo.mvpTitleDesc = info.mvpTitleDesc;
	d.mvpInfo.svgaUrl = info.svgaUrl;
	d.mvpInfo.percentDesc = info.percentDesc;
	FillRank(info.leftRank, d.mvpInfo.leftRank);
	FillRank(info.rightRank, d.mvpInfo.rightRank);
	return d;
}

PK::IM_MSG::RoundPkInfo::Data InitialRoundRecord()
{
	PK::IM_MSG::RoundPkInfo::Data d;
	d.stage = -1;
	d.time = -1;
	d.score = -1;
	d.oppScore = -1;
	d.strikeRemainTime = 0;
	d.isLimitTime = false;
	return d;
}

} // namespace PKBattle
