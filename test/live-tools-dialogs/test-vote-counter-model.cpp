/* The vote counter's state and rules without an application object: the state object's
 * defaults, the start values, the pause across a stop and a start, the choice locks, the
 * team fields per mode, the colour value and the buttons' object names. */
#include "vote-counter.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <set>

using namespace interact;

// Checks the vote counter's rules through VoteCounterState and a few free functions, with no
// QCoreApplication alive. The state tests build a fresh state object, drive it by toggles and
// setters, and read the outcome from its queries, its data object or the start arguments it puts
// together. Toggles flip whatever is there, so the order of calls within a test matters. The last
// test leaves the state aside and turns button names and field texts back into teams, amounts and
// numbers.
TEST(VoteCounterModel, DefaultsAndTheStartValues)
{
	ASSERT_EQ(QCoreApplication::instance(), nullptr);
	VoteCounterState state;
	zub_data_t *data = state.Data();
	EXPECT_FALSE(zub_data_get_bool(data, "game_status"));
	EXPECT_FALSE(zub_data_get_bool(data, "game_pause"));
	EXPECT_EQ(zub_data_get_int(data, "game_mode"), 4);
	EXPECT_EQ(zub_data_get_int(data, "game_type"), 1);
	EXPECT_FALSE(zub_data_get_bool(data, "game_timer"));
	EXPECT_EQ(zub_data_get_int(data, "noteColor"), 16777215);

	struct Case {
		bool timer;
		const char *duration;
		// With the timer off the duration text is ignored: "100" gives status 0 and time 0. With
		// it on, the same text gives 1 and 100, and an empty text gives 1 and 0.
		VoteStart start;
	} cases[] = {
	    {false, "100", {1, 4, 16777215, 0, 0}},
	    {true, "100", {1, 4, 16777215, 1, 100}},
	    {true, "", {1, 4, 16777215, 1, 0}},
	    {true, "9999", {1, 4, 16777215, 1, 9999}},
	};
	// The rows share one state, so the timer is toggled where a row differs from it, which happens
	// once, at the second row.
	for (const Case &c : cases) {
		if (state.TimerOn() != c.timer)
			state.ToggleTimer();
		const VoteStart start = state.StartArguments(QString::fromUtf8(c.duration));
		EXPECT_TRUE(start == c.start) << c.timer << " " << c.duration << ": "
					      << start.game_timer_status << " " << start.max_time;
	}

	state.SetTextVote(true);
	EXPECT_EQ(state.Type(), 2);
	// Red is the high byte: 1 * 65536 + 2 * 256 + 3 = 66051.
	EXPECT_EQ(state.SetNoteColor(1, 2, 3), 66051);
	EXPECT_EQ(state.SetNoteColor(255, 0, 0), 0xFF0000);
	EXPECT_EQ(state.StartArguments("7").text_color, 0xFF0000);
	EXPECT_EQ(state.StartArguments("7").plug_type, 2);
}

TEST(VoteCounterModel, APauseSurvivesAStopAndTheNextStart)
{
	VoteCounterState state;
	EXPECT_TRUE(state.TogglePause());
	EXPECT_TRUE(state.ToggleCounting());
	EXPECT_FALSE(state.ToggleCounting());
	EXPECT_TRUE(state.ToggleCounting());
	EXPECT_TRUE(state.Paused());
	EXPECT_FALSE(state.TogglePause());
}

TEST(VoteCounterModel, ChoicesLockWhileCountingAndFieldsFollowTheMode)
{
	VoteCounterState state;
	for (int type : {1, 2})
		EXPECT_TRUE(state.TypeCheckable(type));
	for (int mode = 2; mode <= 6; mode++)
		EXPECT_TRUE(state.ModeCheckable(mode));
	// Counting leaves just the current choice checkable, here the defaults: type 1 and mode 4.
	state.ToggleCounting();
	EXPECT_TRUE(state.TypeCheckable(1));
	EXPECT_FALSE(state.TypeCheckable(2));
	for (int mode = 2; mode <= 6; mode++)
		EXPECT_EQ(state.ModeCheckable(mode), mode == 4) << mode;

	/* Ticked radios (two to six teams) → mode, and the teams whose field is editable. */
	struct Case {
		bool ticked[5];
		int mode;
		std::set<int> enabled;
	} cases[] = {
	    {{true, false, false, false, false}, 2, {1, 2}},
	    {{false, true, false, false, false}, 3, {1, 2, 3}},
	    {{false, false, true, false, false}, 4, {1, 2, 3, 4}},
	    {{false, false, false, true, false}, 5, {1, 2, 3, 4, 5}},
	    {{false, false, false, false, true}, 6, {1, 2, 3, 4, 5, 6}},
	    {{false, false, false, false, false}, 2, {1, 2}},
	    /* More than one ticked: the most teams win. */
	    {{false, true, false, true, false}, 5, {1, 2, 3, 4, 5}},
	};
	for (const Case &c : cases) {
		// Counting is still on from above, yet the mode changes: the lock shows in the Checkable
		// answers and does not stop this setter.
		state.SetModeFromTicked(c.ticked);
		EXPECT_EQ(state.Mode(), c.mode);
		for (int team = 1; team <= kVoteTeams; team++)
			EXPECT_EQ(state.TeamFieldEnabled(team), c.enabled.count(team) == 1)
			    << "mode " << c.mode << " team " << team;
	}
}

TEST(VoteCounterModel, TheThirtySixButtonNamesGiveTeamAndAmount)
{
	std::set<QString> handleNames, ticketNames;
	for (int team = 1; team <= kVoteTeams; team++) {
		for (bool plus : {true, false}) {
			const QString name = HandleButtonName(team, plus);
			// Plus buttons have odd numbers and minus buttons even ones: team 3 has "5" and "6".
			EXPECT_EQ(name.toInt(), plus ? 2 * team - 1 : 2 * team);
			handleNames.insert(name);
			VoteTicket ticket;
			ASSERT_TRUE(HandleTicket(name, ticket));
			EXPECT_EQ(ticket.team, team);
			EXPECT_EQ(ticket.add, plus);
		}
		const int amounts[4] = {1, 10, 50, 100};
		for (int index = 0; index < 4; index++) {
			const QString name = TicketButtonName(team, index);
			// Four numbers per team: team 2 has "5" to "8". The same name therefore means
			// something else here than among the handle buttons, and needs its own parser.
			EXPECT_EQ(name.toInt(), 4 * team - 3 + index);
			ticketNames.insert(name);
			VoteTicket ticket;
			ASSERT_TRUE(TicketsTicket(name, ticket));
			EXPECT_EQ(ticket.team, team) << name.toStdString();
			EXPECT_EQ(ticket.amount, amounts[index]) << name.toStdString();
			EXPECT_TRUE(ticket.add);
		}
	}
	// A name used twice would make the sets smaller than 6 * 2 and 6 * 4.
	EXPECT_EQ(handleNames.size(), 12u);
	EXPECT_EQ(ticketNames.size(), 24u);

	/* Names that are no such button. */
	VoteTicket ticket;
	for (const char *name : {"", "0", "13", "-1", "x", "1.5"})
		EXPECT_FALSE(HandleTicket(name, ticket)) << name;
	for (const char *name : {"", "0", "25", "-3", "start_btn"})
		EXPECT_FALSE(TicketsTicket(name, ticket)) << name;

	struct Field {
		const char *text;
		int value;
	} fields[] = {{"", 0}, {"25", 25}, {"9999", 9999}, {"abc", 0}, {"0", 0}};
	for (const Field &f : fields)
		EXPECT_EQ(FieldValue(f.text), f.value) << f.text;
}
