/* The simulated cards: register file, journal, clock, the list of plugged cards read from
 * TAVI_AJA_SIM or made by tests, and the test control of ajasim.h. */
#include "aja-kit-sim.h"
#include "aja-kit-formats.h"

#include "util/base.h"

#include <jansson.h>

#include <chrono>
#include <cstdio>
#include <ctime>

namespace ajakit
{
namespace
{

// Guards all_cards and next_handle. Where both locks are held, this one is taken before a card's
// mutex, as in plugged_cards and remove_all; code holding a card's mutex must not take it, or the
// two orders can deadlock.
std::mutex list_mutex;
std::vector<std::shared_ptr<SimCard>> all_cards; /* every card added, in plug order */
// Never reset, not even by remove_all, so an old handle cannot reach a card added later.
int next_handle = 0;

uint64_t monotonic_ns()
{
	struct timespec ts;
	clock_gettime(CLOCK_MONOTONIC, &ts);
	return uint64_t(ts.tv_sec) * 1000000000ull + uint64_t(ts.tv_nsec);
}

// The caller holds list_mutex. An unknown model returns -1 and uses up no handle.
int add_locked(const std::string &model, const std::string &serial)
{
	const Model *m = find_model(model);
	if (!m)
		return -1;
	auto card = std::make_shared<SimCard>(next_handle++, m, serial);
	all_cards.push_back(card);
	return card->handle;
}

// Missing members and values that are not strings come back null from jansson, so a malformed item
// ends in the warning and the remaining items are still read. A missing serial becomes an empty
// string.
void add_from_json(json_t *item)
{
	const char *model = json_string_value(json_object_get(item, "model"));
	const char *serial = json_string_value(json_object_get(item, "serial"));
	if (!model || add_locked(model, serial ? serial : "") < 0)
		blog(LOG_WARNING, "[aja kit] TAVI_AJA_SIM: unknown card model '%s'",
		     model ? model : "");
}

void read_environment()
{
	const char *text = getenv("TAVI_AJA_SIM");
	if (!text || !*text)
		return;
	json_error_t error;
	json_t *root = json_loads(text, 0, &error);
	if (!root) {
		blog(LOG_WARNING, "[aja kit] TAVI_AJA_SIM is not JSON: %s", error.text);
		return;
	}
	std::lock_guard<std::mutex> lock(list_mutex);
	if (json_is_array(root)) {
		size_t i;
		json_t *item;
		json_array_foreach(root, i, item) add_from_json(item);
	} else {
		add_from_json(root);
	}
	json_decref(root);
}

// Runs f under the card's mutex, or not at all for an unknown handle, so callers set their default
// result beforehand. The list lock is already released here; the shared pointer keeps the card
// alive if remove_all runs meanwhile.
template <typename F> void with_card(int handle, F f)
{
	std::shared_ptr<SimCard> card = card_by_handle(handle);
	if (!card)
		return;
	std::lock_guard<std::mutex> lock(card->mutex);
	f(*card);
}

bool valid(NTV2Channel ch)
{
	return ch < NTV2_MAX_NUM_CHANNELS;
}

} // namespace

SimCard::SimCard(int handle_, const Model *model_, std::string serial_)
    : handle(handle_), model(model_), serial(std::move(serial_))
{
	// Registers are set directly instead of through write, so a new card starts with an empty
	// journal.
	for (uint32_t ch = 0; ch < NTV2_MAX_NUM_CHANNELS; ch++) {
		regs[kRegCh1VideoFormat + ch] = NTV2_FORMAT_1080p_5994_A;
		regs[kRegCh1Control + ch] = NTV2_FBF_8BIT_YCBCR << 8;
		set_rate(NTV2Channel(ch), NTV2_FORMAT_1080p_5994_A);
	}
	/* A card starts with its multi-view off. */
	if (model->multi_raster)
		regs[kRegMultiRasterControl] = kRegMaskMultiRasterBypass;
}

// A register never written reads as 0, and reading it adds no entry.
ULWord SimCard::read(ULWord reg) const
{
	auto it = regs.find(reg);
	return it == regs.end() ? 0 : it->second;
}

void SimCard::write(ULWord reg, ULWord value, ULWord mask, ULWord shift)
{
	// The mask is in register position, and bits outside it survive. With 0xFF00 stored, value 2,
	// mask 0x0F00 and shift 8 give 0xF000 | 0x0200 = 0xF200. The journal then records this whole
	// value, not just the field.
	ULWord v = (read(reg) & ~mask) | ((value << shift) & mask);
	regs[reg] = v;
	char text[96];
	snprintf(text, sizeof(text), "%s = 0x%08X", NTV2RegisterNumberToString(reg).c_str(), v);
	note(text);
}

void SimCard::note(const std::string &text)
{
	// Stamped with the real monotonic clock even while the card's own clock is stepped.
	journal.push_back({text, monotonic_ns()});
}

uint64_t SimCard::now_ns() const
{
	return stepped ? stepped_ns : monotonic_ns();
}

// Interrupts up to now: those counted at the last rebase plus whole periods since. With num 60000
// and den 1001, one second adds 59. The product needs 128 bits, since at that rate 64 bits would
// overflow after about three and a half days.
uint64_t SimCard::count(NTV2Channel ch, uint64_t now) const
{
	const Timebase &tb = timebase[ch];
	if (!tb.num || now <= tb.base_ns)
		return tb.base_count;
	unsigned __int128 elapsed = now - tb.base_ns;
	return tb.base_count +
	       uint64_t(elapsed * tb.num / (unsigned __int128)(tb.den * 1000000000ull));
}

uint64_t SimCard::time_of(NTV2Channel ch, uint64_t n) const
{
	const Timebase &tb = timebase[ch];
	if (n <= tb.base_count || !tb.num)
		return tb.base_ns;
	unsigned __int128 ticks = n - tb.base_count;
	unsigned __int128 scaled = ticks * tb.den * 1000000000ull;
	// Rounded up so that count at the returned time has really reached n. At 60000/1001 the first
	// tick falls at 16683333.3 ns; rounding down would still count 0 and make wait_count loop
	// again.
	return tb.base_ns + uint64_t((scaled + tb.num - 1) / tb.num);
}

void SimCard::set_rate(NTV2Channel ch, NTV2VideoFormat format)
{
	uint64_t now = now_ns();
	Timebase &tb = timebase[ch];
	// The count so far must be taken at the old rate before num and den change; this keeps the
	// count from jumping when the format changes. The unfinished part of a period is dropped.
	tb.base_count = count(ch, now);
	tb.base_ns = now;
	ULWord num, den;
	GetFramesPerSecond(GetNTV2FrameRateFromVideoFormat(format), num, den);
	// Field-based formats interrupt once per field, so 30000/1001 frames become 60000/1001 counts.
	tb.num = uint64_t(num) * (NTV2VideoFormatIsFieldBased(format) ? 2 : 1);
	tb.den = den;
}

// Entered and left with the lock held. Returns false if the card is unplugged, the channel has no
// rate, or a stepped clock is not advanced far enough in time.
bool SimCard::wait_count(std::unique_lock<std::mutex> &lock, NTV2Channel ch, uint64_t target)
{
	// Real time, and it limits only the wait on a stepped clock. Being one fixed deadline, it is
	// not extended by wake-ups that fall short of the target.
	const auto give_up = std::chrono::steady_clock::now() + std::chrono::milliseconds(250);
	for (;;) {
		if (!plugged)
			return false;
		uint64_t now = now_ns();
		if (count(ch, now) >= target)
			return true;
		if (stepped) {
			// The count is checked again after a timeout because an advance may have landed just
			// as the deadline passed.
			if (ticked.wait_until(lock, give_up) == std::cv_status::timeout &&
			    count(ch, now_ns()) < target)
				return false;
			continue;
		}
		if (!timebase[ch].num)
			return false;
		uint64_t at = time_of(ch, target);
		// The card stays usable by other threads during the sleep. Anything may change meanwhile,
		// so the loop starts over and checks the plug, the clock and the count again.
		lock.unlock();
		struct timespec ts = {time_t(at / 1000000000ull), long(at % 1000000000ull)};
		// The wake time is absolute, so a sleep cut short by a signal resumes without growing
		// longer.
		while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) != 0) {
		}
		lock.lock();
	}
}

bool SimCard::wait_media(std::unique_lock<std::mutex> &lock, NTV2Channel ch, uint64_t target)
{
	if (media.stall_ns[ch]) {
		const uint64_t now = now_ns();
		// Turns the stall from nanoseconds into this channel's counts: 100 ms at 50 a second moves
		// the target 5 later. It is cleared afterwards, so it delays one wait only.
		target += count(ch, now + media.stall_ns[ch]) - count(ch, now);
		media.stall_ns[ch] = 0;
	}
	media.waiting[ch]++;
	const bool reached = wait_count(lock, ch, target);
	media.waiting[ch]--;
	if (!reached)
		return false;
	// Still under the lock, so the caller finds the media already brought up to the interrupt it
	// waited for.
	sync_media(*this);
	return true;
}

// Must be called before list_mutex is taken, because the first call reads the environment and
// locks that mutex itself.
void first_use()
{
	static std::once_flag once;
	std::call_once(once, [] {
		blog(LOG_INFO, "[aja kit] stand-in AJA kit: every card is simulated in this "
			       "process; no card driver is used");
		read_environment();
	});
}

std::vector<std::shared_ptr<SimCard>> plugged_cards()
{
	first_use();
	std::lock_guard<std::mutex> lock(list_mutex);
	std::vector<std::shared_ptr<SimCard>> out;
	for (const auto &card : all_cards) {
		std::lock_guard<std::mutex> card_lock(card->mutex);
		if (card->plugged)
			out.push_back(card);
	}
	return out;
}

// Finds unplugged cards too, which is what lets set_plugged bring one back.
std::shared_ptr<SimCard> card_by_handle(int handle)
{
	std::lock_guard<std::mutex> lock(list_mutex);
	for (const auto &card : all_cards)
		if (card->handle == handle)
			return card;
	return nullptr;
}

} // namespace ajakit

std::string NTV2RegisterNumberToString(ULWord reg)
{
	static const struct {
		ULWord first;
		const char *name;
	} singles[] = {
	    {kRegGlobalControl, "kRegGlobalControl"},
	    {kRegGlobalControl2, "kRegGlobalControl2"},
	    {kRegRasterizerControl, "kRegRasterizerControl"},
	    {kRegHDMIOutControl, "kRegHDMIOutControl"},
	    {kRegSDITransmitControl, "kRegSDITransmitControl"},
	    {kRegMultiRasterControl, "kRegMultiRasterControl"},
	    {kRegAudioMixerMainInput, "kRegAudioMixerMainInput"},
	    {kRegAudioMixerMainMute, "kRegAudioMixerMainMute"},
	    {kRegAudioMixerAux1Mute, "kRegAudioMixerAux1Mute"},
	    {kRegAudioMixerAux2Mute, "kRegAudioMixerAux2Mute"},
	    {kRegAudioMonitorSource, "kRegAudioMonitorSource"},
	    {kRegHDMIOutAudioControl, "kRegHDMIOutAudioControl"},
	    {kVRegEveryFrameTaskFilter, "kVRegEveryFrameTaskFilter"},
	    {kVRegApplicationCode, "kVRegApplicationCode"},
	    {kVRegApplicationPID, "kVRegApplicationPID"},
	    {kVRegAcquireReferenceCount, "kVRegAcquireReferenceCount"},
	    {kVRegSuspendSystemAudio, "kVRegSuspendSystemAudio"},
	};
	static const struct {
		ULWord first;
		const char *prefix, *suffix;
	} families[] = {
	    {kRegCh1Control, "kRegCh", "Control"},
	    {kRegCh1InputFrame, "kRegCh", "InputFrame"},
	    {kRegCh1OutputFrame, "kRegCh", "OutputFrame"},
	    {kRegCh1VideoFormat, "kRegCh", "VideoFormat"},
	    {kRegAud1Control, "kRegAud", "Control"},
	    {kRegSDIOut1Control, "kRegSDIOut", "Control"},
	    {kRegSDIIn1Control, "kRegSDIIn", "Control"},
	};
	for (const auto &s : singles)
		if (s.first == reg)
			return s.name;
	// Each family spans eight consecutive registers: kRegCh1Control + 2 becomes "kRegCh3Control".
	// Numbers in neither table fall through to "reg" and the number.
	for (const auto &f : families)
		if (reg >= f.first && reg < f.first + 8)
			return f.prefix + std::to_string(reg - f.first + 1) + f.suffix;
	return "reg" + std::to_string(reg);
}

using ajakit::SimCard;

namespace ajasim
{

int add_card(const std::string &model, const std::string &serial)
{
	ajakit::first_use();
	std::lock_guard<std::mutex> lock(ajakit::list_mutex);
	return ajakit::add_locked(model, serial);
}

void remove_all()
{
	ajakit::first_use();
	std::lock_guard<std::mutex> lock(ajakit::list_mutex);
	// Unplugging and waking come before the list is cleared, so threads waiting on a stepped clock
	// give up at once. A thread sleeping on the running clock notices when its sleep ends.
	for (const auto &card : ajakit::all_cards) {
		std::lock_guard<std::mutex> card_lock(card->mutex);
		card->plugged = false;
		card->ticked.notify_all();
	}
	ajakit::all_cards.clear();
}

void set_plugged(int card, bool plugged)
{
	ajakit::with_card(card, [&](SimCard &c) {
		c.plugged = plugged;
		c.ticked.notify_all();
	});
}

void set_open_fails(int card, bool fails)
{
	ajakit::with_card(card, [&](SimCard &c) { c.open_fails = fails; });
}

// Position among plugged cards only, so it shifts when an earlier card is unplugged, while the
// handle stays the same.
int scanner_index(int card)
{
	auto cards = ajakit::plugged_cards();
	for (size_t i = 0; i < cards.size(); i++)
		if (cards[i]->handle == card)
			return int(i);
	return -1;
}

uint32_t read_register(int card, uint32_t reg)
{
	uint32_t v = 0;
	ajakit::with_card(card, [&](SimCard &c) { v = c.read(reg); });
	return v;
}

void write_register(int card, uint32_t reg, uint32_t value)
{
	// Replaces the whole register without a journal entry, so the journal keeps only what went
	// through write and note.
	ajakit::with_card(card, [&](SimCard &c) { c.regs[reg] = value; });
}

void set_autocirculate(int card, NTV2Channel ch, NTV2AutoCirculateState state)
{
	ajakit::with_card(card, [&](SimCard &c) {
		if (ajakit::valid(ch))
			c.ac_state[ch] = state;
	});
}

NTV2AutoCirculateState autocirculate(int card, NTV2Channel ch)
{
	NTV2AutoCirculateState s = NTV2_AUTOCIRCULATE_INVALID;
	ajakit::with_card(card, [&](SimCard &c) {
		if (ajakit::valid(ch))
			s = c.ac_state[ch];
	});
	return s;
}

void set_autocirculate_status_fails(int card, NTV2Channel ch, bool fails)
{
	ajakit::with_card(card, [&](SimCard &c) {
		if (ajakit::valid(ch))
			c.ac_status_fails[ch] = fails;
	});
}

// An unknown card or a channel out of range yields the type's default, false or 0. The expression
// may use c and ch and is evaluated under the card's mutex.
#define CHANNEL_QUERY(type, name, expr)                                                            \
	type name(int card, NTV2Channel ch)                                                        \
	{                                                                                          \
		type v = type();                                                                   \
		ajakit::with_card(card, [&](SimCard &c) {                                          \
			if (ajakit::valid(ch))                                                     \
				v = expr;                                                          \
		});                                                                                \
		return v;                                                                          \
	}

CHANNEL_QUERY(bool, input_interrupt_enabled, c.in_irq[ch])
CHANNEL_QUERY(bool, output_interrupt_enabled, c.out_irq[ch])
CHANNEL_QUERY(int, input_subscriptions, c.in_subs[ch])
CHANNEL_QUERY(int, output_subscriptions, c.out_subs[ch])

std::vector<JournalEntry> journal(int card)
{
	std::vector<JournalEntry> out;
	ajakit::with_card(card, [&](SimCard &c) { out = c.journal; });
	return out;
}

void clear_journal(int card)
{
	ajakit::with_card(card, [&](SimCard &c) { c.journal.clear(); });
}

void set_stepped_clock(int card, bool stepped)
{
	ajakit::with_card(card, [&](SimCard &c) {
		if (c.stepped == stepped)
			return;
		uint64_t was = c.now_ns();
		uint64_t now = stepped ? was : ajakit::monotonic_ns();
		// Each channel is rebased while the old clock still applies, so counts carry on unchanged
		// even though real time may be far from the stepped time. Switching c.stepped first would
		// make now_ns answer from the wrong clock.
		for (uint32_t ch = 0; ch < NTV2_MAX_NUM_CHANNELS; ch++) {
			auto &tb = c.timebase[ch];
			tb.base_count = c.count(NTV2Channel(ch), was);
			tb.base_ns = now;
		}
		c.stepped = stepped;
		c.stepped_ns = now;
		c.ticked.notify_all();
	});
}

void advance(int card, uint64_t ns)
{
	ajakit::with_card(card, [&](SimCard &c) {
		// A running clock cannot be advanced; the call is ignored.
		if (!c.stepped)
			return;
		c.stepped_ns += ns;
		c.ticked.notify_all();
	});
}

} // namespace ajasim
