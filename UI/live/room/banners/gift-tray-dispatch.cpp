/* The gift banners' queue and dispatch pass. */
#include "gift-tray-dispatch.h"

#include <algorithm>

namespace GiftBanners
{

int BannerClassOf(const GiftTray &tray)
{
	if (tray.productId.empty() || tray.weight < 0)
		return kNone;
	return tray.weight >= 99 ? kLarge : kSmall;
}

void InsertGiftTray(Queue &queue, std::shared_ptr<GiftTray> tray)
{
	auto before = std::find_if(queue.begin(), queue.end(), [&](const auto &queued) {
		return queued->weight < tray->weight ||
		       (queued->weight == tray->weight && tray->time < queued->time);
	});
	queue.insert(before, std::move(tray));
	/* The lowest weight gives way, and among its entries the oldest: in a room that sends
	 * more than the rows can show, what waits stays the newest instead of growing
	 * ever older. */
	while (queue.size() > kMaxQueued) {
		const int lowest = queue.back()->weight;
		queue.erase(std::find_if(queue.begin(), queue.end(), [&](const auto &queued) {
			return queued->weight == lowest;
		}));
	}
}

namespace
{

/* One pass's state: the rows, their block flags and what was shown so far. */
struct Pass {
	Queue &queue;
	std::array<RowSnapshot, 3> &rows;
	uint32_t now;
	std::array<bool, 3> blocked{};
	std::vector<Assignment> shown;

	void Show(int row, Queue::iterator entry, bool continuation)
	{
		RowSnapshot &r = rows[row];
		r.busy = true;
		r.shown = *entry;
		r.rowClass = BannerClassOf(**entry);
		r.setTime = now;
		shown.push_back({row, *entry, continuation});
		queue.erase(entry);
	}

	int FirstIdle() const
	{
		for (int row = 0; row < 3; ++row)
			if (rows[row].Idle())
				return row;
		return -1;
	}

	int CountShowing(int bannerClass) const
	{
		return int(std::count_if(rows.begin(), rows.end(), [&](const RowSnapshot &r) {
			return !r.Idle() && r.rowClass == bannerClass;
		}));
	}

	bool QueueHoldsLarge() const
	{
		return std::any_of(queue.begin(), queue.end(), [](const auto &queued) {
			return BannerClassOf(*queued) == kLarge;
		});
	}

	bool Shows(int row, int bannerClass) const
	{
		return !rows[row].Idle() && rows[row].rowClass == bannerClass;
	}

	/* A fresh banner on the first idle row (which lifts row one's block); false when no
	 * row is idle. */
	bool ShowOnFirstIdle(Queue::iterator entry)
	{
		const int idle = FirstIdle();
		if (idle < 0)
			return false;
		blocked[0] = false;
		Show(idle, entry, false);
		return true;
	}

	/* The small banner of lowest weight gives way (its combo stops) to a heavier n. */
	void BlockLightestSmall(const GiftTray &n)
	{
		int lightest = -1;
		for (int row = 0; row < 3; ++row)
			if (Shows(row, kSmall) && rows[row].shown &&
			    (lightest < 0 || rows[row].shown->weight < rows[lightest].shown->weight))
				lightest = row;
		if (lightest >= 0 && rows[lightest].shown->weight < n.weight)
			blocked[lightest] = true;
	}

	/* Steps for a small entry: a combo row, then room beside large or small banners. */
	void Small(Queue::iterator entry)
	{
		const GiftTray &n = **entry;
		for (int row = 0; row < 3; ++row) {
			const std::shared_ptr<GiftTray> &s = rows[row].shown;
			if (!s || s->taviid != n.taviid || s->productId != n.productId ||
			    s->buyTime >= n.buyTime)
				continue;
			if (!blocked[row] && now - rows[row].setTime >= kComboWaitMs &&
			    rows[row].animationState == kCountShown)
				Show(row, entry, true);
			return;
		}
		if (CountShowing(kLarge) > 0) {
			if (QueueHoldsLarge()) {
				if (rows[2].Idle())
					Show(2, entry, false);
				else if (rows[2].shown && rows[2].shown->weight < n.weight)
					blocked[2] = true;
				return;
			}
			if (CountShowing(kSmall) == 0)
				ShowOnFirstIdle(entry);
			else
				BlockLightestSmall(n);
			return;
		}
		const int small = CountShowing(kSmall);
		if (small == 3)
			return;
		if (small == 2 || !ShowOnFirstIdle(entry))
			BlockLightestSmall(n);
	}

	/* Steps for a large entry: rows 1 and 2 only. */
	void Large(Queue::iterator entry)
	{
		auto givesWay = [&](int row) {
			return Shows(row, kSmall) ||
			       (Shows(row, kLarge) && rows[row].animationState >= kFadingOut);
		};
		if (!rows[0].Idle() && !rows[1].Idle()) {
			if (Shows(0, kSmall))
				blocked[0] = true;
			else if (Shows(1, kSmall))
				blocked[1] = true;
		} else if (!rows[0].Idle()) {
			if (givesWay(0)) {
				blocked[1] = false;
				Show(1, entry, false);
			}
		} else if (rows[1].Idle() || givesWay(1)) {
			blocked[0] = false;
			Show(0, entry, false);
		}
	}
};

} // namespace

std::vector<Assignment> DispatchPass(Queue &queue, std::array<RowSnapshot, 3> &rows,
				     uint32_t now)
{
	Pass pass{queue, rows, now, {}, {}};
	std::shared_ptr<GiftTray> previous;
	int groups = 0;
	for (auto entry = queue.begin(); entry != queue.end();) {
		const auto next = std::next(entry);
		const std::shared_ptr<GiftTray> n = *entry;
		if (rows[0].Idle() && rows[1].Idle() && rows[2].Idle()) {
			pass.Show(0, entry, false);
		} else {
			switch (BannerClassOf(*n)) {
			case kSmall:
				pass.Small(entry);
				break;
			case kLarge:
				pass.Large(entry);
				break;
			default:
				break;
			}
		}
		if (previous && (previous->taviid != n->taviid || previous->weight != n->weight))
			++groups;
		previous = n;
		if (groups == 3)
			break;
		entry = next;
	}
	return pass.shown;
}

} // namespace GiftBanners
