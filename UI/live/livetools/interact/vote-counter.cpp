/* The vote counter's state and rules. */
#include "vote-counter.h"

#include <algorithm>

namespace interact
{

VoteCounterState::VoteCounterState() : data_(zub_data_create())
{
	zub_data_set_bool(data_, "game_status", false);
	zub_data_set_bool(data_, "game_pause", false);
	zub_data_set_int(data_, "game_mode", 4);
	zub_data_set_int(data_, "game_type", 1);
	zub_data_set_bool(data_, "game_timer", false);
	zub_data_set_int(data_, "noteColor", 0xFFFFFF);
}

VoteCounterState::~VoteCounterState()
{
	zub_data_release(data_);
}

bool VoteCounterState::Counting() const
{
	return zub_data_get_bool(data_, "game_status");
}

bool VoteCounterState::Paused() const
{
	return zub_data_get_bool(data_, "game_pause");
}

bool VoteCounterState::TimerOn() const
{
	return zub_data_get_bool(data_, "game_timer");
}

int VoteCounterState::Mode() const
{
	return (int)zub_data_get_int(data_, "game_mode");
}

int VoteCounterState::Type() const
{
	return (int)zub_data_get_int(data_, "game_type");
}

int VoteCounterState::NoteColor() const
{
	return (int)zub_data_get_int(data_, "noteColor");
}

// The flag is kept only in the data object, so the getters see the new value at once. Reading and
// writing are two separate steps, which is why callers must not overlap.
static bool Toggle(zub_data_t *data, const char *name)
{
	const bool value = !zub_data_get_bool(data, name);
	zub_data_set_bool(data, name, value);
	return value;
}

bool VoteCounterState::ToggleCounting()
{
	return Toggle(data_, "game_status");
}

bool VoteCounterState::TogglePause()
{
	return Toggle(data_, "game_pause");
}

bool VoteCounterState::ToggleTimer()
{
	return Toggle(data_, "game_timer");
}

void VoteCounterState::SetTextVote(bool text_ticked)
{
	zub_data_set_int(data_, "game_type", text_ticked ? 2 : 1);
}

void VoteCounterState::SetModeFromTicked(const bool ticked[5])
{
	// Searches from six teams downwards, so the highest ticked radio wins; six teams is ticked[4].
	// ticked[0] is not read, because 2 is also the result when nothing is ticked.
	int mode = 2;
	for (int teams = 6; teams >= 3; teams--) {
		if (ticked[teams - 2]) {
			mode = teams;
			break;
		}
	}
	zub_data_set_int(data_, "game_mode", mode);
}

int VoteCounterState::SetNoteColor(int red, int green, int blue)
{
	// Without the clamp a channel above 255 would spill into its neighbour. For example 255, 128,
	// 0 gives 16711680 + 32768 = 16744448.
	auto channel = [](int v) { return std::min(255, std::max(0, v)); };
	const int value = channel(red) * 65536 + channel(green) * 256 + channel(blue);
	zub_data_set_int(data_, "noteColor", value);
	return value;
}

bool VoteCounterState::TypeCheckable(int type) const
{
	// Compares stored values, not radio indexes: types are 1 and 2, modes 2 to 6.
	return type == Type() || !Counting();
}

bool VoteCounterState::ModeCheckable(int mode) const
{
	return mode == Mode() || !Counting();
}

bool VoteCounterState::TeamFieldEnabled(int team) const
{
	// With mode 4, teams 3 and 4 are enabled, 5 and 6 are not.
	return team <= 2 || team <= Mode();
}

VoteStart VoteCounterState::StartArguments(const QString &duration) const
{
	VoteStart start;
	start.plug_type = Type();
	start.plug_mode = Mode();
	start.text_color = NoteColor();
	start.game_timer_status = TimerOn() ? 1 : 0;
	// While the count-down is off the duration text is ignored, so a leftover number is not sent.
	start.max_time = TimerOn() ? FieldValue(duration) : 0;
	return start;
}

int FieldValue(const QString &text)
{
	bool ok = false;
	// Text beyond the range of int fails as well and gives 0.
	const int value = text.toInt(&ok);
	return ok ? value : 0;
}

QString HandleButtonName(int team, bool plus)
{
	// Team 3 has "5" for plus and "6" for minus; HandleTicket reverses this.
	return QString::number(plus ? 2 * team - 1 : 2 * team);
}

QString TicketButtonName(int team, int index)
{
	// Team 2 has "5" to "8"; TicketsTicket reverses this. These numbers overlap with those of
	// HandleButtonName, so the caller must pick the parser by the kind of button.
	return QString::number(4 * team - 3 + index);
}

int TicketButtonAmount(int index)
{
	static const int amounts[4] = {1, 10, 50, 100};
	// An index outside the table yields 0 instead of a read past its end.
	return index >= 0 && index < 4 ? amounts[index] : 0;
}

/* The whole number of a button's object name within 1..last; 0 otherwise. */
static int ButtonNumber(const QString &name, int last)
{
	bool ok = false;
	const int n = name.toInt(&ok);
	// Button numbers start at 1, which leaves 0 free to mean failure.
	return ok && n >= 1 && n <= last ? n : 0;
}

bool HandleTicket(const QString &object_name, VoteTicket &ticket)
{
	const int n = ButtonNumber(object_name, 2 * kVoteTeams);
	if (!n)
		return false;
	// Integer division pairs the numbers: 5 and 6 both give team 3. Odd numbers are plus buttons.
	ticket.team = (n + 1) / 2;
	ticket.add = n % 2 == 1;
	// Cleared so that an amount left in a reused ticket is not taken for the field's value.
	ticket.amount = 0;
	return true;
}

bool TicketsTicket(const QString &object_name, VoteTicket &ticket)
{
	const int n = ButtonNumber(object_name, 4 * kVoteTeams);
	if (!n)
		return false;
	// For "6": (6 + 3) / 4 is team 2, and 9 % 4 is index 1, the amount 10.
	ticket.team = (n + 3) / 4;
	ticket.add = true;
	/* n modulo 4 of 1, 2, 3, 0 is the button of index 0 to 3. */
	ticket.amount = TicketButtonAmount((n + 3) % 4);
	return true;
}

} // namespace interact
