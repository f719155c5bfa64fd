/* The co-host seat table: the answers before set-up, the lowest free seat, repeated joins,
 * a full table, clearing, and joins and leaves from several threads.  The first test runs
 * before anything has set the table up in this process. */
#include "link-seat-table.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

namespace
{

TEST(SeatTableBeforeInit, AnswersMinusOneAndStoresNothing)
{
	EXPECT_EQ(LinkSeatTable::Take(11), -1);
	EXPECT_EQ(LinkSeatTable::SeatOf(11), -1);
	EXPECT_EQ(LinkSeatTable::Release(11), -1);
	LinkSeatTable::Clear(); /* no mutex yet: must not fail */
	ASSERT_EQ(LinkSeatTable::Init(), 0);
	EXPECT_EQ(LinkSeatTable::SeatOf(11), -1);
	EXPECT_EQ(LinkSeatTable::Release(11), 0); /* nothing taken at all */
	EXPECT_EQ(LinkSeatTable::Init(), 0);
}

class SeatTable : public ::testing::Test
{
      protected:
	void SetUp() override
	{
		ASSERT_EQ(LinkSeatTable::Init(), 0);
		LinkSeatTable::Clear();
	}
	void TearDown() override { LinkSeatTable::Clear(); }
};

TEST_F(SeatTable, LeaveFreesTheLowestSeatForTheNextJoin)
{
	for (uint32_t uid : {101u, 102u, 103u})
		ASSERT_EQ(LinkSeatTable::Take(uid), 0);
	EXPECT_EQ(LinkSeatTable::SeatOf(103), 3);
	ASSERT_EQ(LinkSeatTable::Release(102), 0);
	EXPECT_EQ(LinkSeatTable::SeatOf(102), -1);
	ASSERT_EQ(LinkSeatTable::Take(104), 0);
	EXPECT_EQ(LinkSeatTable::SeatOf(104), 2);
	EXPECT_EQ(LinkSeatTable::Release(102), -2);
}

TEST_F(SeatTable, SecondJoinKeepsSeatAndCount)
{
	ASSERT_EQ(LinkSeatTable::Take(7), 0);
	ASSERT_EQ(LinkSeatTable::Take(8), 0);
	EXPECT_EQ(LinkSeatTable::Take(7), 0);
	EXPECT_EQ(LinkSeatTable::SeatOf(7), 1);
	/* Had the count grown, four more users would fill the table with one seat left. */
	for (uint32_t uid = 20; uid < 24; uid++)
		ASSERT_EQ(LinkSeatTable::Take(uid), 0);
	EXPECT_EQ(LinkSeatTable::Take(99), -2);
	ASSERT_EQ(LinkSeatTable::Release(8), 0);
	EXPECT_EQ(LinkSeatTable::Take(99), 0);
	EXPECT_EQ(LinkSeatTable::SeatOf(99), 2);
}

TEST_F(SeatTable, FullTableAndClear)
{
	for (uint32_t uid = 1; uid <= 6; uid++)
		ASSERT_EQ(LinkSeatTable::Take(uid * 10), 0);
	EXPECT_EQ(LinkSeatTable::Take(70), -2);
	EXPECT_EQ(LinkSeatTable::SeatOf(70), -1);
	EXPECT_EQ(LinkSeatTable::SeatOf(60), 6);

	LinkSeatTable::Clear();
	for (uint32_t uid = 1; uid <= 7; uid++) {
		EXPECT_EQ(LinkSeatTable::SeatOf(uid * 10), -1);
		EXPECT_EQ(LinkSeatTable::Release(uid * 10), 0);
	}
	EXPECT_EQ(LinkSeatTable::Take(70), 0);
	EXPECT_EQ(LinkSeatTable::SeatOf(70), 1);
}

/* Four threads of two users each join and leave over and over: a user who got a seat
 * finds itself there, no seat holds two users, and at the end every seat is free. */
TEST_F(SeatTable, JoinsAndLeavesFromFourThreads)
{
	std::atomic<int> faults{0};
	std::vector<std::thread> threads;
	for (uint32_t t = 0; t < 4; t++) {
		threads.emplace_back([t, &faults] {
			const uint32_t users[2] = {1000 + t * 2, 1001 + t * 2};
			for (int i = 0; i < 2000; i++) {
				for (uint32_t uid : users) {
					/* Eight users, six seats: a join may find the table full. */
					const int32_t took = LinkSeatTable::Take(uid);
					const int32_t seat = LinkSeatTable::SeatOf(uid);
					if (took == 0 ? (seat < 1 || seat > 6) : (took != -2 || seat != -1))
						faults++;
				}
				for (uint32_t uid : users) {
					/* Only this thread moves its users; without a seat the answer
					 * is -2, or 0 when the whole table happens to be empty. */
					const bool seated = LinkSeatTable::SeatOf(uid) > 0;
					const int32_t r = LinkSeatTable::Release(uid);
					if (seated ? r != 0 : (r != -2 && r != 0))
						faults++;
				}
			}
		});
	}
	for (std::thread &th : threads)
		th.join();
	EXPECT_EQ(faults.load(), 0);
	for (uint32_t uid = 1000; uid < 1008; uid++)
		EXPECT_EQ(LinkSeatTable::SeatOf(uid), -1);
	/* All six seats are free again. */
	for (uint32_t uid = 1; uid <= 6; uid++)
		ASSERT_EQ(LinkSeatTable::Take(uid), 0);
	EXPECT_EQ(LinkSeatTable::Take(7), -2);
}

} // namespace
