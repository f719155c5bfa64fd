/* The link panel's widget-free pieces: the card grid of each link mode, the seat-table
 * walk, and the confirm and order-out sequences over a scripted service. */
#include "link-grid.h"
#include "link-seat-walk.h"
#include "user-voice-call.h"

#include <gtest/gtest.h>

namespace
{

// Writes down each ToId and Report call in order, so a test can compare the whole sequence,
// including calls that must not happen.
struct ScriptedService : LinkGuestService {
	std::string to_id = "enc-1";
	std::map<std::string, int> answers;
	std::vector<std::string> sent;

	// An empty to_id plays the service that has no encrypted id to give.
	std::string ToId(const std::string &user_id) override
	{
		sent.push_back("getXorTaviid " + user_id);
		return to_id;
	}
	std::string RoomId() override { return "9001"; }
	// A path without a scripted answer is created by the map with 0, so it counts as accepted with
	// an empty error. Any other code comes with the text "refused".
	int Report(const std::string &path, const std::string &room_id, const std::string &to,
		   int value, std::string &error) override
	{
		sent.push_back(path + " " + room_id + " " + to + " " + std::to_string(value));
		error = answers[path] ? "refused" : "";
		return answers[path];
	}
};

} // namespace

TEST(LinkGridTable, EachModeAsListed)
{
	// listed can be lower than rows * columns. Mode 20 has two cells but lists one and hides the
	// other, while mode 11 has nine cells, lists eight and does not hide the ninth. A mode without
	// a grid, such as 5 or -1, gives zeros but still has the mode row.
	struct Case {
		int mode, rows, columns, listed;
		bool hidden;
		int side, trailer, bottom;
		bool mode_row;
		int connection;
	};
	const Case cases[] = {
	    {20, 1, 2, 1, true, 104, 0, 0, false, 0}, {21, 1, 2, 2, false, 104, 0, 0, false, 0},
	    {6, 2, 3, 6, false, 66, 0, 0, true, 1},   {11, 3, 3, 8, false, 66, 12, 22, true, 2},
	    {5, 0, 0, 0, false, 0, 0, 0, true, 0},    {-1, 0, 0, 0, false, 0, 0, 0, true, 0},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.mode);
		const LinkGrid g = LinkGridOf(c.mode);
		EXPECT_EQ(g.rows, c.rows);
		EXPECT_EQ(g.columns, c.columns);
		EXPECT_EQ(g.listed, c.listed);
		EXPECT_EQ(g.hide_unlisted, c.hidden);
		EXPECT_EQ(g.min_side, c.side);
		EXPECT_EQ(g.row_trailer, c.trailer);
		EXPECT_EQ(g.bottom, c.bottom);
		EXPECT_EQ(g.mode_row, c.mode_row);
		EXPECT_EQ(g.connection, c.connection);
	}
}

TEST(LinkSeatWalk, SeatsFilledPerMode)
{
	// The keys are seat positions counted from 1, while the updates carry card indexes counted
	// from 0. Position 9 lies beyond the eight listed cards of mode 11, so it must not show up in
	// the result.
	std::map<int, LinkUserRecord> seats;
	seats[1] = {"4001", "av1", "one"};
	seats[3] = {"4003", "av3", "three"};
	seats[9] = {"4009", "av9", "nine"};
	// Receives the avatar field, not the user id: "av1" becomes the address that ends in
	// av1_S.jpg.
	auto url = [](const std::string &id) { return "https://img/" + id + "_S.jpg"; };

	// In modes 6 and 21 the seat table yields no updates at all, even with seats taken.
	EXPECT_TRUE(LinkSeatUpdates(6, seats, url).empty());
	EXPECT_TRUE(LinkSeatUpdates(21, seats, url).empty());

	const auto one = LinkSeatUpdates(20, seats, url);
	ASSERT_EQ(one.size(), 1u);
	EXPECT_EQ(one[0].index, 0);
	EXPECT_EQ(one[0].linked, 1);
	EXPECT_EQ(one[0].userid, "4001");
	EXPECT_EQ(one[0].avatar_url, "https://img/av1_S.jpg");
	EXPECT_EQ(one[0].nick, "one");

	// Every one of the eight cards gets an update, taken or not. The free ones come with linked 0
	// and empty texts, which is how a card whose guest has left can be cleared.
	const auto eight = LinkSeatUpdates(11, seats, url);
	ASSERT_EQ(eight.size(), 8u);
	for (int i = 0; i < 8; i++) {
		SCOPED_TRACE(i);
		EXPECT_EQ(eight[i].index, i);
		const bool taken = i == 0 || i == 2;
		EXPECT_EQ(eight[i].linked, taken ? 1 : 0);
		if (!taken) {
			EXPECT_TRUE(eight[i].userid.empty());
			EXPECT_TRUE(eight[i].avatar_url.empty());
			EXPECT_TRUE(eight[i].nick.empty());
		}
	}
	EXPECT_EQ(eight[2].userid, "4003");
}

TEST(LinkGuestSequences, ConfirmAndOrderOut)
{
	// sent is the full list of calls expected, and answer is the code given to the first report of
	// the sequence. Without an encrypted id the sequence must end after the lookup.
	struct Case {
		const char *name;
		bool order_out;
		std::string to_id;
		int answer;
		std::vector<std::string> sent;
		LinkGuestResult result;
	};
	const Case cases[] = {
	    {"confirm",
	     false,
	     "enc-1",
	     0,
	     {"getXorTaviid 4001", "/zub/link/confirm 9001 enc-1 0"},
	     LinkGuestResult::Sent},
	    {"confirm refused",
	     false,
	     "enc-1",
	     70001,
	     {"getXorTaviid 4001", "/zub/link/confirm 9001 enc-1 0"},
	     LinkGuestResult::Sent},
	    {"confirm without toId", false, "", 0, {"getXorTaviid 4001"}, LinkGuestResult::NoToId},
	    {"order out",
	     true,
	     "enc-1",
	     0,
	     {"getXorTaviid 4001", "/m/zubpage/orderSlaveOut 9001 enc-1 0"},
	     LinkGuestResult::Sent},
	    {"order out answered 60102 closes",
	     true,
	     "enc-1",
	     60102,
	     {"getXorTaviid 4001", "/m/zubpage/orderSlaveOut 9001 enc-1 0",
	      "/m/zubpage/close 9001 enc-1 0"},
	     LinkGuestResult::Sent},
	    {"order out other failure",
	     true,
	     "enc-1",
	     60103,
	     {"getXorTaviid 4001", "/m/zubpage/orderSlaveOut 9001 enc-1 0"},
	     LinkGuestResult::Sent},
	    {"order out without toId", true, "", 0, {"getXorTaviid 4001"}, LinkGuestResult::NoToId},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		ScriptedService service;
		service.to_id = c.to_id;
		// Only the first report is scripted. The close that follows code 60102 is therefore
		// answered with 0.
		service.answers[c.order_out ? "/m/zubpage/orderSlaveOut" : "/zub/link/confirm"] =
		    c.answer;
		// No case answers -5, so the check of ec below proves that the call wrote it.
		int ec = -5;
		std::string error;
		const LinkGuestResult result =
		    c.order_out ? OrderLinkGuestOut(service, "4001")
				: ConfirmLinkApplicant(service, "4001", ec, error);
		// Sent means that the report went out, not that it was accepted: a confirmation refused
		// with 70001 is still Sent, and the refusal is told by ec and error.
		EXPECT_EQ(result, c.result);
		EXPECT_EQ(service.sent, c.sent);
		if (!c.order_out && result == LinkGuestResult::Sent) {
			EXPECT_EQ(ec, c.answer);
			EXPECT_EQ(error, c.answer ? "refused" : "");
		}
	}
}
