/* Card entries: opening and initialising a card, its identity, and the record of which
 * owner holds which of its channels. */
#include "aja-card-manager.h"
#include "aja-rules.h"

#include "util/base.h"

#include <unistd.h>

#include <chrono>
#include <thread>
#include <vector>

namespace aja
{
namespace
{

// Channel 3, enum value 2, gives 4. A value past the last channel gives 0, which matches no
// owner's mask.
uint32_t bit(NTV2Channel chan)
{
	return chan < NTV2_MAX_NUM_CHANNELS ? 1u << chan : 0;
}

std::vector<NTV2Channel> input_channels(IOSelection io)
{
	std::vector<NTV2Channel> out;
	for (NTV2InputSource s : InputSourcesOf(io))
		out.push_back(ChannelOf(s));
	return out;
}

std::vector<NTV2Channel> output_channels(IOSelection io)
{
	std::vector<NTV2Channel> out;
	for (NTV2OutputDestination d : OutputDestinationsOf(io))
		out.push_back(ChannelOf(d));
	return out;
}

std::string channel_name(NTV2Channel chan)
{
	return NTV2ChannelToString(chan);
}

/* Switches the vertical interrupt of the mode's direction (input for capture, output for
 * display) on or off, with the subscription to its event. */
void watch_vertical(CNTV2Card &card, NTV2Channel chan, NTV2Mode mode, bool on)
{
	// Any mode but capture takes the output branch, so a release must pass the mode of its
	// acquire; otherwise the wrong direction is switched off and the right one stays on.
	if (mode == NTV2_MODE_CAPTURE) {
		on ? card.EnableInputInterrupt(chan) : card.DisableInputInterrupt(chan);
		on ? card.SubscribeInputVerticalEvent(chan)
		   : card.UnsubscribeInputVerticalEvent(chan);
	} else {
		on ? card.EnableOutputInterrupt(chan) : card.DisableOutputInterrupt(chan);
		on ? card.SubscribeOutputVerticalEvent(chan)
		   : card.UnsubscribeOutputVerticalEvent(chan);
	}
}

/* True when every channel is ready for owner and there is at least one. */
bool all_ready(CardEntry &entry, const std::vector<NTV2Channel> &channels, const std::string &owner)
{
	// Without this check a selection that maps to no channel would pass as ready.
	if (channels.empty())
		return false;
	// ChannelReady locks for one channel at a time, so the answer can be outdated before the
	// caller uses it; AcquireChannel tests again under its own lock.
	for (NTV2Channel ch : channels)
		if (!entry.ChannelReady(ch, owner))
			return false;
	return true;
}

} // namespace

CardEntry::CardEntry(uint32_t cardIndex, const std::string &cardID)
    : mCardIndex(cardIndex), mCardID(cardID), mCard(new CNTV2Card(UWord(cardIndex), ""))
{
	// A card that did not open is dropped here, so a null mCard means there is no card to talk to.
	if (!mCard->IsOpen())
		mCard.reset();
}

CardEntry::~CardEntry()
{
	if (mCard)
		mCard->Close();
}

// Brings the card to a known idle state with no routing and with its frame stores stopped and
// disabled, so routing and enabling must come afterwards. The ownership records are not touched.
bool CardEntry::Initialize()
{
	if (!mCard) {
		blog(LOG_ERROR, "Invalid card instance %s!", mCardID.c_str());
		return false;
	}
	CNTV2Card &card = *mCard;
	const NTV2DeviceID id = card.GetDeviceID();

	// The starting value differs from standard tasks, so a query that leaves it unset still sends
	// the card through standard mode and the pause before OEM mode.
	NTV2EveryFrameTaskMode mode = NTV2_DISABLE_TASKS;
	card.GetEveryFrameServices(mode);
	if (mode != NTV2_STANDARD_TASKS) {
		card.SetEveryFrameServices(NTV2_STANDARD_TASKS);
		std::this_thread::sleep_for(std::chrono::milliseconds(100));
	}
	card.SetEveryFrameServices(NTV2_OEM_TASKS);

	card.AcquireStreamForApplicationWithReference(kAppCode, int32_t(getpid()));
	card.SetSuspendHostAudio(true);
	card.ClearRouting();
	if (NTV2DeviceCanDoMultiFormat(id))
		card.SetMultiFormatMode(true);
	card.SetReference(NTV2_REFERENCE_FREERUN);

	for (uint32_t a = 0; a < AudioSystemCount(id); a++)
		card.SetAudioLoopBack(NTV2_AUDIO_LOOPBACK_OFF, NTV2AudioSystem(a));

	const bool level_conversion = NTV2DeviceCanDo3GLevelConversion(id);
	for (uint32_t i = 0; i < NTV2DeviceGetNumVideoInputs(id); i++) {
		card.SetInputFrame(NTV2Channel(i), 0xFF);
		if (level_conversion)
			card.SetSDIInLevelBtoLevelAConversion(UWord(i), false);
	}

	// Outputs start as 3G level A with 6G, 12G and the level conversions off; a format that needs
	// one of these has to have it switched on later.
	for (uint32_t i = 0; i < NTV2DeviceGetNumVideoOutputs(id); i++) {
		NTV2Channel ch = NTV2Channel(i);
		if (NTV2DeviceCanDo3GOut(id, i)) {
			card.SetSDIOut3GEnable(ch, true);
			card.SetSDIOut3GbEnable(ch, false);
		}
		if (NTV2DeviceCanDo12GOut(id, i)) {
			card.SetSDIOut6GEnable(ch, false);
			card.SetSDIOut12GEnable(ch, false);
		}
		if (level_conversion) {
			card.SetSDIOutLevelAtoLevelBConversion(UWord(i), false);
			card.SetSDIOutRGBLevelAConversion(UWord(i), false);
		}
	}

	for (uint32_t i = 0; i < FrameStoreCount(id); i++) {
		NTV2Channel ch = NTV2Channel(i);
		// Streaming left running is aborted at once (true). ChannelInUse also answers true for an
		// unreadable status, so the stop is sent then too.
		if (ChannelInUse(ch))
			card.AutoCirculateStop(ch, true);
		card.SetVideoFormat(NTV2_FORMAT_1080p_5994_A, false, false, ch);
		card.SetFrameBufferFormat(ch, NTV2_FBF_8BIT_YCBCR);
		card.DisableChannel(ch);
	}

	blog(LOG_DEBUG, "NTV2 Card Initialized: %s", mCardID.c_str());
	return true;
}

uint32_t CardEntry::GetCardIndex() const
{
	return mCardIndex;
}

std::string CardEntry::GetCardID() const
{
	return mCardID;
}

std::string CardEntry::GetDisplayName()
{
	if (!mCard)
		return "Unknown";
	std::string name = std::to_string(mCard->GetIndexNumber()) + " - " + mCard->GetModelName();
	std::string serial = GetCardString();
	if (!serial.empty())
		name += " (" + serial + ")";
	return name;
}

std::string CardEntry::GetCardString()
{
	std::string serial;
	if (mCard)
		mCard->GetSerialNumberString(serial);
	return serial;
}

NTV2DeviceID CardEntry::GetDeviceID()
{
	return mCard ? mCard->GetDeviceID() : DEVICE_ID_NOTFOUND;
}

// The caller holds mMutex. A channel is in at most one owner's mask, so the first match decides.
// With masks A = 3 and B = 4, channel 3 (bit 4) is ready for B but not for A; channel 4 (bit 8) is
// ready for both.
bool CardEntry::channel_ready_locked(NTV2Channel chan, const std::string &owner) const
{
	for (const auto &record : mChannelOwners)
		if (record.second & bit(chan))
			return record.first == owner;
	return true;
}

bool CardEntry::ChannelReady(NTV2Channel chan, const std::string &owner)
{
	std::lock_guard<std::mutex> lock(mMutex);
	return channel_ready_locked(chan, owner);
}

bool CardEntry::AcquireChannel(NTV2Channel chan, NTV2Mode mode, const std::string &owner)
{
	// Test and claim share one lock, so two owners can't both find the channel free. Claims aren't
	// counted: an owner may acquire its channel again, and a single release frees it.
	std::lock_guard<std::mutex> lock(mMutex);
	if (!channel_ready_locked(chan, owner))
		return false;
	mChannelOwners[owner] |= bit(chan);
	if (mCard)
		watch_vertical(*mCard, chan, mode, true);
	return true;
}

bool CardEntry::ReleaseChannel(NTV2Channel chan, NTV2Mode mode, const std::string &owner)
{
	std::lock_guard<std::mutex> lock(mMutex);
	auto record = mChannelOwners.find(owner);
	if (record == mChannelOwners.end() || !(record->second & bit(chan)))
		return false;
	record->second &= ~bit(chan);
	if (mCard)
		watch_vertical(*mCard, chan, mode, false);
	return true;
}

bool CardEntry::InputSelectionReady(IOSelection io, NTV2DeviceID id, const std::string &owner)
{
	// On this device SDI1 is reported ready whoever holds its channel; AcquireInputSelection still
	// goes by the owner.
	if (id == DEVICE_ID_KONA1 && io == IOSelection::SDI1)
		return true;
	return all_ready(*this, input_channels(io), owner);
}

// Monitor outputs are booked under channel 4 instead of their destinations' channels. Readiness,
// acquire and release must all use this same test, or a channel would be checked or freed that was
// never taken.
bool CardEntry::monitor_output(IOSelection io, NTV2DeviceID id) const
{
	return (io == IOSelection::HDMIMonitorOut && HasHdmiMonitorOut(id)) ||
	       (io == IOSelection::SDI5 && IsIo4KFamily(id));
}

bool CardEntry::OutputSelectionReady(IOSelection io, NTV2DeviceID id, const std::string &owner)
{
	if (monitor_output(io, id))
		return ChannelReady(NTV2_CHANNEL4, owner);
	if (id == DEVICE_ID_KONA1 && io == IOSelection::SDI1)
		return true;
	return all_ready(*this, output_channels(io), owner);
}

namespace
{

/* Acquires every channel in order with its log lines; on a failure releases what was
 * taken.  True when all were acquired. */
bool acquire_all(CardEntry &entry, const std::vector<NTV2Channel> &channels, NTV2Mode mode,
		 const char *kind, const std::string &owner)
{
	// A refused channel doesn't end the loop. If 1, 2 and 3 are wanted and 2 belongs to another
	// owner, 1 and 3 are taken, the count 2 differs from 3, and both are given back.
	// AcquireChannel locks mMutex itself, so the caller must not hold it.
	std::vector<NTV2Channel> taken;
	for (NTV2Channel ch : channels) {
		if (entry.AcquireChannel(ch, mode, owner)) {
			blog(LOG_DEBUG, "%s %s acquired channel %s", kind, owner.c_str(),
			     channel_name(ch).c_str());
			taken.push_back(ch);
		} else {
			blog(LOG_DEBUG, "%s %s could not acquire channel %s", kind, owner.c_str(),
			     channel_name(ch).c_str());
		}
	}
	if (taken.size() == channels.size())
		return true;
	for (NTV2Channel ch : taken)
		entry.ReleaseChannel(ch, mode, owner);
	return false;
}

bool release_all(CardEntry &entry, const std::vector<NTV2Channel> &channels, NTV2Mode mode,
		 const std::string &owner)
{
	// A channel the owner doesn't hold makes the result false, but the others are still freed.
	size_t released = 0;
	for (NTV2Channel ch : channels) {
		if (entry.ReleaseChannel(ch, mode, owner)) {
			blog(LOG_DEBUG, "Released Channel %s", channel_name(ch).c_str());
			released++;
		}
	}
	return released == channels.size();
}

} // namespace

bool CardEntry::AcquireInputSelection(IOSelection io, NTV2DeviceID, const std::string &owner)
{
	return acquire_all(*this, input_channels(io), NTV2_MODE_CAPTURE, "Source", owner);
}

bool CardEntry::ReleaseInputSelection(IOSelection io, NTV2DeviceID, const std::string &owner)
{
	return release_all(*this, input_channels(io), NTV2_MODE_CAPTURE, owner);
}

bool CardEntry::AcquireOutputSelection(IOSelection io, NTV2DeviceID id, const std::string &owner)
{
	std::vector<NTV2Channel> channels =
	    monitor_output(io, id) ? std::vector<NTV2Channel>{NTV2_CHANNEL4} : output_channels(io);
	return acquire_all(*this, channels, NTV2_MODE_DISPLAY, "Output", owner);
}

bool CardEntry::ReleaseOutputSelection(IOSelection io, NTV2DeviceID id, const std::string &owner)
{
	std::vector<NTV2Channel> channels =
	    monitor_output(io, id) ? std::vector<NTV2Channel>{NTV2_CHANNEL4} : output_channels(io);
	return release_all(*this, channels, NTV2_MODE_DISPLAY, owner);
}

bool CardEntry::UpdateChannelOwnerName(const std::string &oldName, const std::string &newName)
{
	std::lock_guard<std::mutex> lock(mMutex);
	auto record = mChannelOwners.find(oldName);
	if (record == mChannelOwners.end())
		return false;
	// Copied out first because erasing the record invalidates the iterator. Interrupts stay as
	// they are, and later releases must use the new name.
	uint32_t channels = record->second;
	mChannelOwners.erase(record);
	mChannelOwners.emplace(newName, channels);
	return true;
}

// Asks the card, not the ownership records, so it also sees streaming that no owner here started.
bool CardEntry::ChannelInUse(NTV2Channel chan)
{
	if (!mCard)
		return false;
	AUTOCIRCULATE_STATUS status;
	if (!mCard->AutoCirculateGetStatus(chan, status))
		return true;
	// The disabled and stopping states fall to the default and count as free.
	switch (status.acState) {
	case NTV2_AUTOCIRCULATE_INIT:
	case NTV2_AUTOCIRCULATE_STARTING:
	case NTV2_AUTOCIRCULATE_PAUSED:
	case NTV2_AUTOCIRCULATE_RUNNING:
		return true;
	default:
		return false;
	}
}

} // namespace aja
