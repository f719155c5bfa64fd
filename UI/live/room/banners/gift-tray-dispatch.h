/* The gift banners' rules without widgets: an entry's banner class, the waiting queue
 * (higher weight first, equal weights by the earlier server time, at most 50 entries) and
 * one dispatch pass, which decides over snapshots of the three rows which waiting entries
 * go to which row now, keeps a combo of one sender and gift on its row and makes rows give
 * way to higher weights.  The banner manager runs both under its lock; tests run them
 * alone. */
#pragma once

#include "gift-tray.h"

#include <array>
#include <cstdint>
#include <list>
#include <memory>
#include <vector>

namespace GiftBanners
{

/* Banner classes: large (weight 99 or more), small, and none (no product or a negative
 * weight; also the class of an idle row). */
enum BannerClass { kLarge = 0, kSmall = 1, kNone = 2 };

int BannerClassOf(const GiftTray &tray);

constexpr size_t kMaxQueued = 50;
/* A row's combo continues only this long (ms) after the row was set. */
constexpr uint32_t kComboWaitMs = 1000;
/* The row animation state in which a combo may extend the row, and the first state of the
 * fade-out. */
constexpr int kCountShown = 3;
constexpr int kFadingOut = 4;

using Queue = std::list<std::shared_ptr<GiftTray>>;

/* Inserts tray before the first entry of lower weight, or of equal weight and a later
 * server time (fully equal entries keep arrival order); then, while more than kMaxQueued
 * wait, drops the first (oldest) entry of the lowest weight queued (possibly tray
 * itself, when its weight is below all the others). */
void InsertGiftTray(Queue &queue, std::shared_ptr<GiftTray> tray);

/* What the dispatch reads of a row: the row fields the interface thread shares, copied
 * with the dispatcher's own reference to the shown entry. */
struct RowSnapshot {
	bool busy = false;
	int rowClass = kNone;
	/* Tick (ms) when the row was last set. */
	uint32_t setTime = 0;
	int animationState = 6;
	std::shared_ptr<GiftTray> shown;

	bool Idle() const { return !busy && rowClass == kNone; }
};

/* One entry shown on a row (0-based index) as a fresh banner or a combo continuation. */
struct Assignment {
	int row;
	std::shared_ptr<GiftTray> tray;
	bool continuation;
};

/* One pass at tick now: walks the queue from its head, removes every entry it shows and
 * marks its row in rows (busy, class, set time, shown entry; the animation state is the
 * row's own), and ends at the queue's end or when the third change of sender or weight
 * between neighbouring entries is met.  Returns the assignments in the order made. */
std::vector<Assignment> DispatchPass(Queue &queue, std::array<RowSnapshot, 3> &rows,
				     uint32_t now);

} // namespace GiftBanners
