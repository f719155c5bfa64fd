/* The vote counter's state and rules without widgets: the game state object with its
 * defaults, the toggles of the start, pause and count-down buttons, the choice locks, the
 * team and amount that a vote button's object name stands for, and the arguments of the
 * start signal.  DlgInteractivePlugInSetting drives it.  Any thread, one at a time. */
#pragma once

#include <zub-data.h>

#include <QString>

namespace interact
{

/* The number of teams the counter knows, and the vote field range. */
constexpr int kVoteTeams = 6;
constexpr int kVoteFieldMin = 1;
constexpr int kVoteFieldMax = 9999;

/* The five values of a start, in signal order. */
struct VoteStart {
	int plug_type = 0;
	int plug_mode = 0;
	int text_color = 0;
	int game_timer_status = 0;
	int max_time = 0;
	bool operator==(const VoteStart &o) const
	{
		return plug_type == o.plug_type && plug_mode == o.plug_mode &&
		       text_color == o.text_color && game_timer_status == o.game_timer_status &&
		       max_time == o.max_time;
	}
};

/* What one vote button asks for: add (true) or subtract that team's amount. */
struct VoteTicket {
	int team = 0;
	int amount = 0;
	bool add = true;
};

class VoteCounterState
{
      public:
	/* The state object with "game_status" false, "game_pause" false, "game_mode" 4,
	 * "game_type" 1, "game_timer" false, "noteColor" 0xFFFFFF. */
	VoteCounterState();
	~VoteCounterState();
	VoteCounterState(const VoteCounterState &) = delete;
	VoteCounterState &operator=(const VoteCounterState &) = delete;

	/* The state object (owned by this). */
	zub_data_t *Data() const { return data_; }

	bool Counting() const;
	bool Paused() const;
	bool TimerOn() const;
	int Mode() const;
	int Type() const;
	int NoteColor() const;

	/* Each flips its flag, stores and returns the new value. */
	bool ToggleCounting();
	bool TogglePause();
	bool ToggleTimer();

	/* "game_type": 2 when the text vote is ticked, else 1. */
	void SetTextVote(bool text_ticked);
	/* "game_mode" from the ticked mode radios (index 0 for two teams to 4 for six):
	 * the first ticked of six, five, four, three, else 2. */
	void SetModeFromTicked(const bool ticked[5]);
	/* Stores red × 65536 + green × 256 + blue (each kept to 0..255) and returns it. */
	int SetNoteColor(int red, int green, int blue);

	/* Whether the type or mode radio for that value may be ticked: the chosen one
	 * always, the others only while stopped. */
	bool TypeCheckable(int type) const;
	bool ModeCheckable(int mode) const;
	/* The team's vote field is editable: teams 1 and 2 always, others up to the mode. */
	bool TeamFieldEnabled(int team) const;

	/* The start signal's values, the duration field's text read as its count-down. */
	VoteStart StartArguments(const QString &duration) const;

      private:
	zub_data_t *data_;
};

/* A field's whole number: 0 when it is empty or not a number. */
int FieldValue(const QString &text);

/* The object names of a team's buttons: plus 2t − 1, minus 2t, and "+1", "+10", "+50",
 * "+100" 4t − 3 to 4t (index 0 to 3). */
QString HandleButtonName(int team, bool plus);
QString TicketButtonName(int team, int index);
/* The amounts of the four ticket buttons. */
int TicketButtonAmount(int index);

/* The team and direction of a plus or minus button's object name (the amount is the
 * caller's: that team's field); false for a name that is no such button. */
bool HandleTicket(const QString &object_name, VoteTicket &ticket);
/* The team and amount of a "+1" … "+100" button's object name; false for another name. */
bool TicketsTicket(const QString &object_name, VoteTicket &ticket);

} // namespace interact
