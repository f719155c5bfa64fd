/* CNTV2Card and CNTV2DeviceScanner over the simulated cards. */
#include "aja-kit-card.h"
#include "aja-kit-sim.h"

using ajakit::SimCard;

namespace
{

constexpr ULWord kNotOpenDevice = DEVICE_ID_NOTFOUND;

// Channels are added to register numbers and used as array indexes, so an unchecked one would
// reach another register or run past an array.
bool valid(NTV2Channel ch)
{
	return ch < NTV2_MAX_NUM_CHANNELS;
}

std::string on(NTV2Channel ch)
{
	return " " + NTV2ChannelToString(ch, true);
}

} // namespace

CNTV2Card::CNTV2Card() = default;

// A constructor cannot report failure, so callers have to ask IsOpen() afterwards.
CNTV2Card::CNTV2Card(UWord index, const std::string &hostName)
{
	Open(index, hostName);
}

CNTV2Card::~CNTV2Card() = default;

bool CNTV2Card::Open(UWord index, const std::string &hostName)
{
	// The old card is let go first, so a failed Open() leaves the object closed. The index counts
	// the cards plugged in at this moment, and a host name is refused.
	card_.reset();
	auto cards = ajakit::plugged_cards();
	if (!hostName.empty() || index >= cards.size())
		return false;
	std::lock_guard<std::mutex> lock(cards[index]->mutex);
	if (cards[index]->open_fails)
		return false;
	card_ = cards[index];
	// Set only on success; after a failed Open() GetIndexNumber() still gives the earlier index.
	index_ = index;
	return true;
}

bool CNTV2Card::IsOpen() const
{
	// Tells only that a card is held. After the card is unplugged this stays true, while
	// GetDeviceID() reports that none is found.
	return card_ != nullptr;
}

bool CNTV2Card::Close()
{
	// Drops this object's reference only. A second Close() returns false.
	bool was = card_ != nullptr;
	card_.reset();
	return was;
}

UWord CNTV2Card::GetIndexNumber() const
{
	return index_;
}

NTV2DeviceID CNTV2Card::GetDeviceID()
{
	// The copy keeps the card alive while its own mutex is locked; the lock is declared later and
	// so is released before the reference.
	std::shared_ptr<SimCard> c = card_;
	if (!c)
		return NTV2DeviceID(kNotOpenDevice);
	std::lock_guard<std::mutex> lock(c->mutex);
	return c->plugged ? c->model->id : NTV2DeviceID(kNotOpenDevice);
}

std::string CNTV2Card::GetModelName()
{
	std::shared_ptr<SimCard> c = card_;
	if (!c)
		return "(Not Found)";
	std::lock_guard<std::mutex> lock(c->mutex);
	return c->plugged ? c->model->name : "(Not Found)";
}

bool CNTV2Card::GetSerialNumberString(std::string &serial)
{
	// An empty serial number counts as a failure and leaves the argument unchanged.
	WITH_CARD(if (c.serial.empty()) return false; serial = c.serial; return true);
}

std::string CNTV2Card::GetDescription()
{
	return GetModelName() + " - " + std::to_string(index_);
}

bool CNTV2Card::ReadRegister(ULWord reg, ULWord &value, ULWord mask, ULWord shift)
{
	// The mask is given in register position and applied before the shift: 0x350 with mask 0xF00
	// and shift 8 gives 3.
	WITH_CARD(value = (c.read(reg) & mask) >> shift; return true);
}

bool CNTV2Card::WriteRegister(ULWord reg, ULWord value, ULWord mask, ULWord shift)
{
	// Here the value is passed unshifted, along with its mask and shift, so setters and getters
	// can share the same pair of constants.
	WITH_CARD(c.write(reg, value, mask, shift); return true);
}

bool CNTV2Card::GetEveryFrameServices(NTV2EveryFrameTaskMode &mode)
{
	WITH_CARD(mode = NTV2EveryFrameTaskMode(c.read(kVRegEveryFrameTaskFilter)); return true);
}

bool CNTV2Card::SetEveryFrameServices(NTV2EveryFrameTaskMode mode)
{
	return WriteRegister(kVRegEveryFrameTaskFilter, mode);
}

bool CNTV2Card::AcquireStreamForApplicationWithReference(ULWord appCode, int32_t pid)
{
	// An application code of 0 means the card is free. The owner may acquire again, which only
	// raises the count, but another code or process is refused. The test and the writes happen in
	// one WITH_CARD body, so two applications cannot both find the card free.
	WITH_CARD({
		ULWord code = c.read(kVRegApplicationCode), owner = c.read(kVRegApplicationPID);
		if (code != 0 && (code != appCode || owner != ULWord(pid)))
			return false;
		if (code == 0) {
			c.write(kVRegApplicationCode, appCode);
			c.write(kVRegApplicationPID, ULWord(pid));
		}
		c.write(kVRegAcquireReferenceCount, c.read(kVRegAcquireReferenceCount) + 1);
		return true;
	});
}

bool CNTV2Card::ReleaseStreamForApplicationWithReference(ULWord appCode, int32_t pid)
{
	// Only the owner may release. With two references the first release leaves the owner in place
	// and the second clears it. A count already at 0 stays there rather than wrapping round to the
	// largest value.
	WITH_CARD({
		if (c.read(kVRegApplicationCode) != appCode ||
		    c.read(kVRegApplicationPID) != ULWord(pid))
			return false;
		ULWord refs = c.read(kVRegAcquireReferenceCount);
		c.write(kVRegAcquireReferenceCount, refs ? refs - 1 : 0);
		if (refs <= 1) {
			c.write(kVRegApplicationCode, 0);
			c.write(kVRegApplicationPID, 0);
		}
		return true;
	});
}

bool CNTV2Card::GetStreamingApplication(ULWord &appCode, int32_t &pid)
{
	WITH_CARD(appCode = c.read(kVRegApplicationCode);
		  pid = int32_t(c.read(kVRegApplicationPID)); return true);
}

bool CNTV2Card::SetSuspendHostAudio(bool suspend)
{
	return WriteRegister(kVRegSuspendSystemAudio, suspend ? 1 : 0);
}

bool CNTV2Card::ClearRouting()
{
	WITH_CARD(c.routes.clear(); c.note("ClearRouting"); return true);
}

bool CNTV2Card::Connect(NTV2InputCrosspointID input, NTV2OutputCrosspointID output)
{
	// Black stands for no connection, so it removes the route and is never stored by this call.
	// GetConnectedOutput() in turn reports a missing route as black.
	if (output == NTV2_XptBlack)
		return Disconnect(input);
	if (input >= NTV2_INPUT_CROSSPOINT_INVALID || output >= NTV2_OUTPUT_CROSSPOINT_INVALID)
		return false;
	// An input has one source, so a new connection replaces the old one, while the same output may
	// feed several inputs.
	WITH_CARD({
		c.routes[input] = output;
		c.note("Connect " + NTV2InputCrosspointIDToString(input) + " <- " +
		       NTV2OutputCrosspointIDToString(output));
		return true;
	});
}

bool CNTV2Card::Disconnect(NTV2InputCrosspointID input)
{
	if (input >= NTV2_INPUT_CROSSPOINT_INVALID)
		return false;
	// Disconnecting an input that has no route still succeeds and is noted.
	WITH_CARD({
		c.routes.erase(input);
		c.note("Disconnect " + NTV2InputCrosspointIDToString(input));
		return true;
	});
}

bool CNTV2Card::GetConnectedOutput(NTV2InputCrosspointID input, NTV2OutputCrosspointID &output)
{
	if (input >= NTV2_INPUT_CROSSPOINT_INVALID)
		return false;
	WITH_CARD({
		auto it = c.routes.find(input);
		output = it == c.routes.end() ? NTV2_XptBlack : it->second;
		return true;
	});
}

bool CNTV2Card::GetConnections(NTV2XptConnections &connections)
{
	WITH_CARD(connections = c.routes; return true);
}

bool CNTV2Card::ApplySignalRoute(const NTV2XptConnections &connections, bool replace)
{
	// With replace the old routes go first, as otherwise inputs not named in the new set would
	// keep theirs. Each step takes the card's lock on its own, so another user of the card can see
	// a half-made routing.
	if (replace && !ClearRouting())
		return false;
	bool ok = true;
	for (const auto &conn : connections)
		ok = Connect(conn.first, conn.second) && ok;
	return ok;
}

bool CNTV2Card::RemoveConnections(const NTV2XptConnections &connections)
{
	bool ok = true;
	// A route is removed only if the input still has the listed output. An input that has since
	// been connected elsewhere is left alone, and that is not counted as a failure.
	for (const auto &conn : connections) {
		NTV2OutputCrosspointID now = NTV2_XptBlack;
		if (!GetConnectedOutput(conn.first, now))
			ok = false;
		else if (now == conn.second && now != NTV2_XptBlack)
			ok = Disconnect(conn.first) && ok;
	}
	return ok;
}

bool CNTV2Card::SetMultiFormatMode(bool enable)
{
	return WriteRegister(kRegGlobalControl2, enable ? 1 : 0, kRegMaskMultiFormatMode, 16);
}

bool CNTV2Card::GetMultiFormatMode(bool &enabled)
{
	// Starting from 0 means that a failed read reports the mode as off. The similar getters below
	// also write their result when they return false.
	ULWord v = 0;
	bool ok = ReadRegister(kRegGlobalControl2, v, kRegMaskMultiFormatMode, 16);
	enabled = v != 0;
	return ok;
}

bool CNTV2Card::SetReference(NTV2ReferenceSource source)
{
	return WriteRegister(kRegGlobalControl, source, kRegMaskReferenceSource, 0);
}

bool CNTV2Card::GetReference(NTV2ReferenceSource &source)
{
	ULWord v = 0;
	bool ok = ReadRegister(kRegGlobalControl, v, kRegMaskReferenceSource, 0);
	source = NTV2ReferenceSource(v);
	return ok;
}

bool CNTV2Card::SetAudioLoopBack(NTV2AudioLoopBack mode, NTV2AudioSystem system)
{
	// The control registers of the audio systems are addressed as consecutive, so the system
	// number is added to the first one and must be checked before.
	if (system >= NTV2_AUDIOSYSTEM_INVALID)
		return false;
	return WriteRegister(kRegAud1Control + system, mode, kRegMaskAudioLoopBack, 3);
}

bool CNTV2Card::SetHDMIOutAudioSource2Channel(NTV2AudioChannelPair pair, NTV2AudioSystem system)
{
	// The system lies above the four bits of the pair: system 1 with pair 2 is written as 0x12.
	return WriteRegister(kRegHDMIOutControl, (system << 4) | pair, kRegMaskHDMIOutAudioSource,
			     0);
}

bool CNTV2Card::SetInputFrame(NTV2Channel ch, ULWord frame)
{
	// The channel test stands first, so && skips the register access for a bad channel. The other
	// per-channel calls rely on the same order.
	return valid(ch) && WriteRegister(kRegCh1InputFrame + ch, frame);
}

bool CNTV2Card::GetInputFrame(NTV2Channel ch, ULWord &frame)
{
	return valid(ch) && ReadRegister(kRegCh1InputFrame + ch, frame);
}

bool CNTV2Card::SetOutputFrame(NTV2Channel ch, ULWord frame)
{
	return valid(ch) && WriteRegister(kRegCh1OutputFrame + ch, frame);
}

bool CNTV2Card::GetOutputFrame(NTV2Channel ch, ULWord &frame)
{
	return valid(ch) && ReadRegister(kRegCh1OutputFrame + ch, frame);
}

bool CNTV2Card::SetSDIInLevelBtoLevelAConversion(UWord index, bool enable)
{
	// This call takes a plain index rather than a channel, so the range 0 to 7 is tested here
	// instead of with valid().
	return index < 8 &&
	       WriteRegister(kRegSDIIn1Control + index, enable, kRegMaskSDIInLevelBtoA, 0);
}

bool CNTV2Card::GetSDIInput3GbPresent(bool &present, NTV2Channel ch)
{
	ULWord v = 0;
	// The flag is bit 1 of the register whose bit 0 is the level B to A switch, so the mask is
	// needed to tell them apart.
	bool ok = valid(ch) && ReadRegister(kRegSDIIn1Control + ch, v, kRegMaskSDIIn3GbPresent, 1);
	present = v != 0;
	return ok;
}

// Each use defines a setter for one bit of the output's control register; enable becomes 0 or 1
// and is moved by the shift.
#define SDI_OUT_BIT(name, mask, shift)                                                             \
	bool CNTV2Card::name(NTV2Channel ch, bool enable)                                          \
	{                                                                                          \
		return valid(ch) && WriteRegister(kRegSDIOut1Control + ch, enable, mask, shift);   \
	}

// The four rates are separate bits, so setting one does not clear another. A caller changing from
// 6G to 12G has to switch the old bit off itself.
SDI_OUT_BIT(SetSDIOut3GEnable, kRegMaskSDIOut3G, 24)
SDI_OUT_BIT(SetSDIOut3GbEnable, kRegMaskSDIOut3Gb, 25)
SDI_OUT_BIT(SetSDIOut6GEnable, kRegMaskSDIOut6G, 16)
SDI_OUT_BIT(SetSDIOut12GEnable, kRegMaskSDIOut12G, 17)

bool CNTV2Card::SetSDIOutLevelAtoLevelBConversion(UWord index, bool enable)
{
	return SDIOutBit(index, enable, kRegMaskSDIOutLevelAtoB, 23);
}

bool CNTV2Card::SetSDIOutRGBLevelAConversion(UWord index, bool enable)
{
	return SDIOutBit(index, enable, kRegMaskSDIOutRGBLevelAConvert, 22);
}

bool CNTV2Card::SetSDITransmitEnable(NTV2Channel ch, bool enable)
{
	// All channels share this one register, one bit each. Channel index 2 uses mask 4 and shift 2,
	// which leaves the other outputs as they are.
	return valid(ch) && WriteRegister(kRegSDITransmitControl, enable, 1u << ch, ch);
}

bool CNTV2Card::GetSDITransmitEnable(NTV2Channel ch, bool &enabled)
{
	ULWord v = 0;
	bool ok = valid(ch) && ReadRegister(kRegSDITransmitControl, v, 1u << ch, ch);
	enabled = v != 0;
	return ok;
}

bool CNTV2Card::SDIOutBit(UWord index, bool enable, ULWord mask, ULWord shift)
{
	// Reaches the same registers as the SDI_OUT_BIT setters, but for the calls that take a plain
	// index.
	return index < 8 && WriteRegister(kRegSDIOut1Control + index, enable, mask, shift);
}

bool CNTV2Card::AutoCirculateStop(NTV2Channel ch, bool abort)
{
	// The state becomes disabled whatever it was before; abort changes only the text of the note.
	WITH_CHANNEL(ch, {
		c.ac_state[ch] = NTV2_AUTOCIRCULATE_DISABLED;
		c.note("AutoCirculateStop" + on(ch) + (abort ? " abort" : ""));
		return true;
	});
}

bool CNTV2Card::AutoCirculateGetStatus(NTV2Channel ch, AUTOCIRCULATE_STATUS &status)
{
	WITH_CHANNEL(ch, {
		if (c.ac_status_fails[ch])
			return false;
		status.acState = c.ac_state[ch];
		status.acChannel = ch;
		return true;
	});
}

bool CNTV2Card::SetVideoFormat(NTV2VideoFormat format, bool, bool, NTV2Channel ch)
{
	// The format and the rate change within one WITH_CHANNEL body, so that the channel's timing
	// follows its new format.
	WITH_CHANNEL(ch, {
		c.write(kRegCh1VideoFormat + ch, format);
		c.set_rate(ch, format);
		return true;
	});
}

bool CNTV2Card::GetVideoFormat(NTV2VideoFormat &format, NTV2Channel ch)
{
	ULWord v = 0;
	bool ok = valid(ch) && ReadRegister(kRegCh1VideoFormat + ch, v);
	format = NTV2VideoFormat(v);
	return ok;
}

bool CNTV2Card::SetFrameBufferFormat(NTV2Channel ch, NTV2FrameBufferFormat fbf)
{
	// The channel's control register also holds its mode, VANC, disable, Tsi, squares and
	// quad-quad fields. Writing without the mask would wipe them.
	return valid(ch) && WriteRegister(kRegCh1Control + ch, fbf, kRegMaskFrameBufferFormat, 8);
}

bool CNTV2Card::GetFrameBufferFormat(NTV2Channel ch, NTV2FrameBufferFormat &fbf)
{
	ULWord v = 0;
	bool ok = valid(ch) && ReadRegister(kRegCh1Control + ch, v, kRegMaskFrameBufferFormat, 8);
	fbf = NTV2FrameBufferFormat(v);
	return ok;
}

bool CNTV2Card::EnableChannel(NTV2Channel ch)
{
	// The stored bit means disabled, so enabling writes 0, and a register that holds 0 counts as
	// an enabled channel.
	return valid(ch) && WriteRegister(kRegCh1Control + ch, 0, kRegMaskChannelDisable, 7);
}

bool CNTV2Card::DisableChannel(NTV2Channel ch)
{
	return valid(ch) && WriteRegister(kRegCh1Control + ch, 1, kRegMaskChannelDisable, 7);
}

bool CNTV2Card::IsChannelEnabled(NTV2Channel ch, bool &enabled)
{
	// Starts at 1, the disabled value, so a bad channel or a failed read reports the channel as
	// not enabled.
	ULWord v = 1;
	bool ok = valid(ch) && ReadRegister(kRegCh1Control + ch, v, kRegMaskChannelDisable, 7);
	enabled = v == 0;
	return ok;
}

bool CNTV2Card::SetMode(NTV2Channel ch, NTV2Mode mode)
{
	return valid(ch) && mode != NTV2_MODE_INVALID &&
	       WriteRegister(kRegCh1Control + ch, mode, kRegMaskChannelMode, 0);
}

bool CNTV2Card::SetVANCMode(NTV2VANCMode mode, NTV2Channel ch)
{
	return valid(ch) && mode < NTV2_VANCMODE_INVALID &&
	       WriteRegister(kRegCh1Control + ch, mode, kRegMaskVANCMode, 4);
}

bool CNTV2Card::SetTsiFrameEnable(bool enable, NTV2Channel ch)
{
	return valid(ch) && WriteRegister(kRegCh1Control + ch, enable, kRegMaskTsiFrame, 18);
}

bool CNTV2Card::Set4kSquaresEnable(bool enable, NTV2Channel ch)
{
	return valid(ch) && WriteRegister(kRegCh1Control + ch, enable, kRegMask4KSquares, 16);
}

bool CNTV2Card::SetQuadQuadFrameEnable(bool enable, NTV2Channel ch)
{
	return valid(ch) && WriteRegister(kRegCh1Control + ch, enable, kRegMaskQuadQuad, 17);
}

// The value is expanded inside the body, where c and ch are known, so it may be built from the old
// state, as the subscription counters do. The method's name also becomes the text of the note.
#define FLAG_CALL(name, member, value)                                                             \
	bool CNTV2Card::name(NTV2Channel ch)                                                       \
	{                                                                                          \
		WITH_CHANNEL(ch, c.member[ch] = value; c.note(#name + on(ch)); return true);       \
	}

// Interrupts are plain switches, while subscriptions are counted. Unsubscribing at 0 stays at 0
// and still succeeds.
FLAG_CALL(EnableInputInterrupt, in_irq, true)
FLAG_CALL(DisableInputInterrupt, in_irq, false)
FLAG_CALL(EnableOutputInterrupt, out_irq, true)
FLAG_CALL(DisableOutputInterrupt, out_irq, false)
FLAG_CALL(SubscribeInputVerticalEvent, in_subs, c.in_subs[ch] + 1)
FLAG_CALL(UnsubscribeInputVerticalEvent, in_subs, c.in_subs[ch] > 0 ? c.in_subs[ch] - 1 : 0)
FLAG_CALL(SubscribeOutputVerticalEvent, out_subs, c.out_subs[ch] + 1)
FLAG_CALL(UnsubscribeOutputVerticalEvent, out_subs, c.out_subs[ch] > 0 ? c.out_subs[ch] - 1 : 0)

bool CNTV2Card::GetInputVerticalInterruptCount(ULWord &count, NTV2Channel ch)
{
	// The count is worked out from the card's clock at the time of the call, after the media has
	// been brought up to that time.
	WITH_CHANNEL(ch, ajakit::sync_media(c); count = ULWord(c.count(ch, c.now_ns()));
		     return true);
}

bool CNTV2Card::GetOutputVerticalInterruptCount(ULWord &count, NTV2Channel ch)
{
	// Input and output of a channel run on the same count, so the output calls here simply forward
	// to the input ones.
	return GetInputVerticalInterruptCount(count, ch);
}

bool CNTV2Card::GetInputFieldID(NTV2Channel ch, NTV2FieldID &field)
{
	ULWord count = 0;
	bool ok = GetInputVerticalInterruptCount(count, ch);
	// The lowest bit of the count is the field: count 6 gives field 0 and count 7 gives field 1.
	// If the count cannot be read, the field is 0 and the result false.
	field = NTV2FieldID(count & 1);
	return ok;
}

bool CNTV2Card::GetOutputFieldID(NTV2Channel ch, NTV2FieldID &field)
{
	return GetInputFieldID(ch, field);
}

bool CNTV2Card::WaitForInputVerticalInterrupt(NTV2Channel ch, UWord repeatCount)
{
	// The target is an absolute count, the present one plus repeatCount, so an interrupt that
	// arrives before the wait begins is not lost. The lock already held on the card is handed to
	// wait_media().
	WITH_CHANNEL(ch, return c.wait_media(lock, ch, c.count(ch, c.now_ns()) + repeatCount));
}

bool CNTV2Card::WaitForOutputVerticalInterrupt(NTV2Channel ch, UWord repeatCount)
{
	return WaitForInputVerticalInterrupt(ch, repeatCount);
}

bool CNTV2Card::WaitForInputFieldID(NTV2FieldID field, NTV2Channel ch)
{
	// Waits for at least the next interrupt, and for one more if that has the wrong parity. At
	// count 6, field 1 waits for 7 and field 0 for 8. A channel whose timebase is unset skips the
	// parity step.
	WITH_CHANNEL(ch, {
		uint64_t next = c.count(ch, c.now_ns()) + 1;
		/* A progressive format's every interrupt starts a frame. */
		if (c.timebase[ch].num && (next & 1) != field &&
		    NTV2VideoFormatIsFieldBased(NTV2VideoFormat(c.read(kRegCh1VideoFormat + ch))))
			next++;
		return c.wait_media(lock, ch, next);
	});
}

bool CNTV2Card::WaitForOutputFieldID(NTV2FieldID field, NTV2Channel ch)
{
	return WaitForInputFieldID(field, ch);
}

CNTV2DeviceScanner::CNTV2DeviceScanner(bool scanNow)
{
	if (scanNow)
		ScanHardware();
}

void CNTV2DeviceScanner::ScanHardware()
{
	// Clearing first makes a repeated scan replace the list rather than add to it.
	devices_.clear();
	auto cards = ajakit::plugged_cards();
	for (size_t i = 0; i < cards.size(); i++) {
		NTV2DeviceInfo info;
		// The position in the list of plugged cards is also what Open() takes, so the number holds
		// only until a card is plugged in or removed.
		info.deviceIndex = ULWord(i);
		info.deviceID = cards[i]->model->id;
		info.serialNumber = cards[i]->serial;
		devices_.push_back(info);
	}
}

size_t CNTV2DeviceScanner::GetNumDevices() const
{
	return devices_.size();
}

const std::vector<NTV2DeviceInfo> &CNTV2DeviceScanner::GetDeviceInfoList() const
{
	// This refers to the scanner's own list, so it must not outlive the scanner, and the next
	// ScanHardware() changes what it shows.
	return devices_;
}
