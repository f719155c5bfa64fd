/* The in-battle display's rules without widgets: the count-down texts, the score split,
 * the seat colours, the stamp places, the round banners, the goto notices, the polled
 * round record and the time scale of the display's timers.  Any thread, except the time
 * scale, which tests set on the interface thread before a display exists. */
#pragma once

#include "pk-api-records.h"
#include "pk-im-records.h"

#include <QRect>
#include <QString>

#include <cstdint>
#include <string>

namespace PKBattle
{

/* Multiplies the display's intervals (the poll, the count-down seconds, the banner's and
 * the link success's single shots); 1 by default. */
void SetTimeScale(double scale);
/* ms scaled, at least 1 when ms is positive. */
int Interval(int ms);

/* "%1:%2": whole minutes and remaining seconds, two digits each at least. */
QString FormatTime(int seconds);

/* The round count-down's label for status 1, 2 or 3: its text and fixed width; false for
 * any other status (label and width unchanged). */
bool CountDownLabel(int status, bool isLimitTime, int seconds, QString &text, int &width);

/* The target width of the red part of a bar of width w, with the two number labels'
 * widths; see PKMainUIBottomWgt::SetScores. */
int ScoreSplit(int w, uint64_t my_score, uint64_t oppo_score, int my_label_w, int oppo_label_w);

/* The colours of a seat's rank: ring, gradient middle and end, label text. */
struct SeatColours {
	QString ring, middle, end, text;
};
/* The colours of rank 0 to 3; another rank keeps current's gradient and uses the gold
 * text colour. */
SeatColours ColoursOfRank(int rank, const SeatColours &current);

/* The top-left corners of the own and the opponent's stamps of size, centred in the
 * rectangle of remote's size left of remote and in remote. */
void ResultStampPlaces(const QRect &remote, const QSize &size, QPoint &own, QPoint &oppo);

/* The banner of a round beginning (1 to 3); empty for other rounds. */
QString RoundBannerText(int round);

/* The third part of a "[toast|..." action of more than three parts, else false. */
bool GotoToastText(const std::string &action, std::string &text);

/* The opponent's room: the master room unless that is our own, then the slave room. */
std::string OpponentRoomId(const PK::IM_MSG::StarPkLinkSuccess::Data &data,
			   const std::string &own_room);

/* Registers the display's pictures (":/res/images/res/pk/main/") once; every battle
 * widget calls it before showing one.  Interface thread. */
void InitResources();

/* The round record of a polled state.  A contributor's id is the item's starid. */
PK::IM_MSG::RoundPkInfo::Data ConvertRoundInfo(const PK_RoundPkInfo &info);

/* The stored record before any round: stage, time and scores -1, no crit time. */
PK::IM_MSG::RoundPkInfo::Data InitialRoundRecord();

} // namespace PKBattle
