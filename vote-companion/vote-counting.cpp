/* The board's counting rules. */
#include "vote-counting.h"
#include "vote-types.h"

#include <cstdlib>

namespace taviplug
{

// Holds the default gifts and the arithmetic of the vote as functions without state, so the board
// and the chooser get the same results. TicketUnitPrice finds the price of one ticket, and
// GiftTickets uses such a unit to turn gifts into tickets.
static const DefaultGift kDefaultGifts[6] = {
    {"1534398079281", "玫瑰", 1, ":/res/resource/1534398079281.png"},
    {"1450928358", "金话筒", 99, ":/res/resource/1450928358.png"},
    {"1600063924343", "助力棒", 1, ":/res/resource/1600063924343.png"},
    {"1441528747", "棒棒糖", 9, ":/res/resource/1441528747.png"},
    {"1597649063691", "比个心", 1, ":/res/resource/1597649063691.png"},
    {"1450927910", "掌声", 1, ":/res/resource/1450927910.png"},
};

const DefaultGift &DefaultGiftOfTeam(int n)
{
	// A number outside 1 to 6 falls back to team 1's gift, so the index stays inside the table.
	return kDefaultGifts[(n < 1 || n > 6) ? 0 : n - 1];
}

int32_t TicketUnitPrice(const int32_t prices[6], int mode)
{
	int32_t c = prices[0];
	if (mode < 2 || mode > 6)
		return c;
	// In mode 3, prices 9, 0 and 1 give 1: the zero is skipped. If team 1's price is 0, no
	// positive price can replace it.
	for (int k = 1; k < mode; k++)
		if (prices[k] != 0 && c >= prices[k])
			c = prices[k];
	return c;
}

int64_t GiftTickets(int64_t unit_price, int64_t price, int64_t buy_times)
{
	if (buy_times < 1)
		return 0;
	if (unit_price == 0)
		return buy_times;
	// Adding half the unit before the whole-number division does the rounding: at unit 9 a price
	// of 13 gives 17 / 9 = 1, and 14 gives 18 / 9 = 2.
	return ((unit_price / 2 + price) / unit_price) * buy_times;
}

int64_t UpdatedTickets(int64_t total, bool add, int packets)
{
	if (add)
		return total + packets;
	const int64_t left = total - packets;
	return left <= 0 ? 0 : left;
}

static QString TwoDigits(uint32_t v)
{
	return v < 10 ? "0" + QString::number(v) : QString::number(v);
}

QString CountDownText(uint32_t v)
{
	// 125 seconds give 02 and 05; 3600 seconds give 60 minutes.
	return QString::fromUtf8("倒计时 %1分%2秒").arg(TwoDigits(v / 60), TwoDigits(v % 60));
}

int32_t CountDownLength(int times)
{
	return times < 0 ? 0 : times;
}

QColor NoteColor(int note_color)
{
	return QColor((note_color >> 16) & 0xff, (note_color >> 8) & 0xff, note_color & 0xff);
}

int ArgumentValue(const char *arg)
{
	return arg ? atoi(arg) : 0;
}

} // namespace taviplug
