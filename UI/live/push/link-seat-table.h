/* LinkSeatTable: the process-wide numbering of the co-hosts in the host's RTC master
 * channel.  A joining user takes the lowest free seat (1 to 6), a user going offline frees
 * it, the host leaving the channel frees them all.  The co-host reports and the link video
 * layout read a user's seat through SeatOf.
 *
 * Nothing works before the first successful push address reply has called Init: Take,
 * SeatOf and Release answer -1 until then.  Every change of the seats happens under the
 * seat mutex, which its holder may take again; the set-up flag and the count are also read
 * without it for the quick answers.  All functions may be called from any thread. */
#pragma once

#include <cstdint>

namespace LinkSeatTable
{

/* Sets the table up once: 0 when it is (or already was) set up, -1 when the seat mutex
 * cannot be made (the table stays not set up; a later call tries again). */
int32_t Init();

/* Gives the user the lowest free seat: 0 when a seat was given or the user already had
 * one (that seat is kept), -2 when all six are taken, -1 when not set up. */
int32_t Take(uint32_t uid);

/* The user's seat 1 to 6; -1 when the user has none, no seat is taken or not set up. */
int32_t SeatOf(uint32_t uid);

/* Frees the user's seat: 0 when freed or when no seat was taken at all, -2 when the user
 * has no seat (nothing changes), -1 when not set up. */
int32_t Release(uint32_t uid);

/* Frees every seat.  Before set-up the values are cleared without the mutex. */
void Clear();

/* The 0-based slot of the user, or -1 (also when no seat is taken).  The caller holds the
 * seat mutex. */
int32_t Find(uint32_t uid);

} // namespace LinkSeatTable
