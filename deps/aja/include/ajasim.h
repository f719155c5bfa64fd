/* Test control of the simulated cards: plug and unplug cards, script their AutoCirculate
 * state and open failures, drive their clocks, and read back their registers, interrupt
 * enables, event subscriptions and the journal of every change the kit made. */
#pragma once

#include "aja-kit-enums.h"

#include <cstdint>
#include <string>
#include <vector>

#define AJASIM_EXPORT __attribute__((visibility("default")))

namespace ajasim
{

/* Plugs a new card of the model ("KONA 5" or "Kona5") at the end of the scanner's list.
 * An empty serial means the card has no readable serial number.  Returns the card's
 * handle, stable for the process; -1 for an unknown model. */
AJASIM_EXPORT int add_card(const std::string &model, const std::string &serial);
/* Unplugs every card and forgets them (cards opened before keep answering "(Not Found)"). */
AJASIM_EXPORT void remove_all();
/* Unplugs or plugs a card again at its old place in the list. */
AJASIM_EXPORT void set_plugged(int card, bool plugged);
/* Makes opening the card fail (or work again). */
AJASIM_EXPORT void set_open_fails(int card, bool fails);
/* The card's index in the scanner's list; -1 when unplugged. */
AJASIM_EXPORT int scanner_index(int card);

AJASIM_EXPORT uint32_t read_register(int card, uint32_t reg);
AJASIM_EXPORT void write_register(int card, uint32_t reg, uint32_t value);

AJASIM_EXPORT void set_autocirculate(int card, NTV2Channel channel, NTV2AutoCirculateState state);
AJASIM_EXPORT NTV2AutoCirculateState autocirculate(int card, NTV2Channel channel);
/* Makes AutoCirculateGetStatus fail on the channel. */
AJASIM_EXPORT void set_autocirculate_status_fails(int card, NTV2Channel channel, bool fails);

AJASIM_EXPORT bool input_interrupt_enabled(int card, NTV2Channel channel);
AJASIM_EXPORT bool output_interrupt_enabled(int card, NTV2Channel channel);
AJASIM_EXPORT int input_subscriptions(int card, NTV2Channel channel);
AJASIM_EXPORT int output_subscriptions(int card, NTV2Channel channel);

/* One change the kit made on the card: "kRegGlobalControl2 = 0x00010000",
 * "ClearRouting", "EnableInputInterrupt Ch1", ...; ns is the monotonic time of the call. */
struct JournalEntry {
	std::string text;
	uint64_t ns;
};
AJASIM_EXPORT std::vector<JournalEntry> journal(int card);
AJASIM_EXPORT void clear_journal(int card);

/* Switches the card's clock to stepped time (starting where real time stood) or back to
 * real time; a stepped clock moves only by advance(). */
AJASIM_EXPORT void set_stepped_clock(int card, bool stepped);
AJASIM_EXPORT void advance(int card, uint64_t ns);

} // namespace ajasim
