/* The board's counting rules without widgets: the ticket unit price that the board and the
 * gift chooser share, the tickets of one gift, manual subtraction, the count-down text and
 * the question colour. */
#pragma once

#include <QColor>
#include <QString>

#include <cstdint>

namespace taviplug
{

/* The ticket unit price of prices[0..5] (teams 1 to 6) with vote mode m: for m from 2 to 6
 * the lowest non-zero price among teams 1 to m, starting from team 1's (which is kept even
 * when it is 0); for any other m team 1's price. */
int32_t TicketUnitPrice(const int32_t prices[6], int mode);

/* Tickets for buy_times gifts of price p at unit price u: p / u rounded to the nearest
 * whole number (halves up), times buy_times, in 64 bits.  A unit price of 0 counts one
 * ticket per gift; buy_times below 1 counts nothing. */
int64_t GiftTickets(int64_t unit_price, int64_t price, int64_t buy_times);

/* A total after a manual change: added, or subtracted and held at 0. */
int64_t UpdatedTickets(int64_t total, bool add, int packets);

/* "倒计时 MM分SS秒" for v seconds; minutes are not folded into hours. */
QString CountDownText(uint32_t v);

/* Seconds to count down from a host's length: negative lengths count as 0. */
int32_t CountDownLength(int times);

/* The opaque colour of 0xRRGGBB. */
QColor NoteColor(int note_color);

/* atoi of a command-line argument; null (a missing argument) gives 0. */
int ArgumentValue(const char *arg);

} // namespace taviplug
