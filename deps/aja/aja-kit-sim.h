/* One simulated card: its register file, application ownership, AutoCirculate states,
 * interrupt enables and event subscriptions, the journal of changes and its clock; and the
 * process-wide list of plugged cards. */
#pragma once

#include "aja-kit-enums.h"
#include "aja-kit-media.h"
#include "aja-kit-models.h"
#include "aja-kit-xpt.h"
#include "ajasim.h"

#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace ajakit
{

struct SimCard {
	SimCard(int handle, const Model *model, std::string serial);

	const int handle;
	const Model *const model;
	const std::string serial;

	/* Guards everything below. */
	std::mutex mutex;
	std::condition_variable ticked; /* a stepped clock moved */
	bool plugged = true;
	bool open_fails = false;
	std::map<ULWord, ULWord> regs;
	NTV2XptConnections routes; /* the crosspoint matrix: inputs not fed black */
	std::vector<ajasim::JournalEntry> journal;
	NTV2AutoCirculateState ac_state[NTV2_MAX_NUM_CHANNELS] = {};
	bool ac_status_fails[NTV2_MAX_NUM_CHANNELS] = {};
	bool in_irq[NTV2_MAX_NUM_CHANNELS] = {}, out_irq[NTV2_MAX_NUM_CHANNELS] = {};
	int in_subs[NTV2_MAX_NUM_CHANNELS] = {}, out_subs[NTV2_MAX_NUM_CHANNELS] = {};

	/* Clock: interrupts of a channel are counted from a base (count, time) at the rate of
	 * its video format, in interrupts per second as num/den. */
	struct Timebase {
		uint64_t base_count = 0, base_ns = 0, num = 0, den = 1;
	};
	Timebase timebase[NTV2_MAX_NUM_CHANNELS];
	Media media;
	bool stepped = false;
	uint64_t stepped_ns = 0;

	/* Callers hold the mutex. */
	ULWord read(ULWord reg) const;
	void write(ULWord reg, ULWord value, ULWord mask = 0xFFFFFFFF, ULWord shift = 0);
	void note(const std::string &text);
	uint64_t now_ns() const;
	uint64_t count(NTV2Channel ch, uint64_t now) const;
	/* Time at which the channel's interrupt number n happens. */
	uint64_t time_of(NTV2Channel ch, uint64_t n) const;
	void set_rate(NTV2Channel ch, NTV2VideoFormat format);
	/* Waits until the channel's count reaches target; false when the card went away or a
	 * stepped clock did not get there in time. */
	bool wait_count(std::unique_lock<std::mutex> &lock, NTV2Channel ch, uint64_t target);
	/* wait_count for an input or output interrupt, late by a stall the test asked for,
	 * then the media brought up to the clock. */
	bool wait_media(std::unique_lock<std::mutex> &lock, NTV2Channel ch, uint64_t target);
};

/* Announces the stand-in once and reads TAVI_AJA_SIM on first use. */
void first_use();
/* The plugged cards in scanner order. */
std::vector<std::shared_ptr<SimCard>> plugged_cards();
/* A card by handle; null when unknown. */
std::shared_ptr<SimCard> card_by_handle(int handle);

} // namespace ajakit

/* Runs the body of a CNTV2Card call on the card under its lock; the call returns false when
 * no card is open or it is unplugged.  WITH_CHANNEL also refuses an invalid channel. */
#define WITH_CARD(...)                                                                             \
	do {                                                                                       \
		std::shared_ptr<SimCard> c_ = card_;                                               \
		if (!c_)                                                                           \
			return false;                                                              \
		std::unique_lock<std::mutex> lock(c_->mutex);                                      \
		if (!c_->plugged)                                                                  \
			return false;                                                              \
		SimCard &c = *c_;                                                                  \
		(void)c;                                                                           \
		__VA_ARGS__;                                                                       \
	} while (0)

#define WITH_CHANNEL(ch, ...)                                                                      \
	WITH_CARD(if ((ch) >= NTV2_MAX_NUM_CHANNELS) return false; __VA_ARGS__)
