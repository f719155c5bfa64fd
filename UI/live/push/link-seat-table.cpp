/* The seat table's values and the functions over them. */
#include "link-seat-table.h"

#include <atomic>
#include <memory>
#include <mutex>

namespace
{

constexpr int kSeats = 6;

std::atomic<bool> g_setup{false};
std::atomic<int32_t> g_count{0};
/* Made by the first successful Init and never destroyed: Clear and the RTC event threads
 * may still use it while the process ends. */
std::recursive_mutex *g_mutex = nullptr;
std::mutex g_init_mutex;
uint32_t g_slots[kSeats] = {};

} // namespace

namespace LinkSeatTable
{

int32_t Init()
{
	if (g_setup.load())
		return 0;
	std::lock_guard<std::mutex> init_lock(g_init_mutex);
	// Another thread may have finished the set-up while this one waited for the lock.
	if (g_setup.load())
		return 0;
	if (!g_mutex) {
		g_mutex = new (std::nothrow) std::recursive_mutex;
		if (!g_mutex)
			return -1;
	}
	std::lock_guard<std::recursive_mutex> lock(*g_mutex);
	g_count.store(0);
	for (uint32_t &slot : g_slots)
		slot = 0;
	// Set last: a thread that sees the flag true also finds the mutex made and the slots cleared.
	g_setup.store(true);
	return 0;
}

int32_t Find(uint32_t uid)
{
	if (g_count.load() == 0)
		return -1;
	for (int i = 0; i < kSeats; i++)
		if (g_slots[i] == uid)
			return i;
	return -1;
}

int32_t Take(uint32_t uid)
{
	if (!g_setup.load())
		return -1;
	std::lock_guard<std::recursive_mutex> lock(*g_mutex);
	// Looked up before the full check, so a user already seated gets 0 even when all six seats are
	// taken.
	if (Find(uid) >= 0)
		return 0;
	if (g_count.load() == kSeats)
		return -2;
	for (uint32_t &slot : g_slots) {
		// 0 marks a free slot. With slots 7, 0, 9, user 5 goes into index 1, which SeatOf reports
		// as seat 2.
		if (slot == 0) {
			slot = uid;
			g_count.fetch_add(1);
			return 0;
		}
	}
	return -2;
}

int32_t SeatOf(uint32_t uid)
{
	if (!g_setup.load() || g_count.load() == 0)
		return -1;
	std::lock_guard<std::recursive_mutex> lock(*g_mutex);
	const int32_t index = Find(uid);
	return index < 0 ? -1 : index + 1;
}

int32_t Release(uint32_t uid)
{
	if (!g_setup.load())
		return -1;
	if (g_count.load() == 0)
		return 0;
	std::lock_guard<std::recursive_mutex> lock(*g_mutex);
	const int32_t index = Find(uid);
	if (index < 0)
		return -2;
	// The other users keep their seats; nobody moves up, and the gap goes to the next user who
	// takes a seat.
	g_slots[index] = 0;
	g_count.fetch_sub(1);
	return 0;
}

void Clear()
{
	// Stays empty before set-up, when g_mutex may still be null; an empty lock releases nothing on
	// return.
	std::unique_lock<std::recursive_mutex> lock;
	if (g_setup.load())
		lock = std::unique_lock<std::recursive_mutex>(*g_mutex);
	g_count.store(0);
	for (uint32_t &slot : g_slots)
		slot = 0;
}

} // namespace LinkSeatTable
