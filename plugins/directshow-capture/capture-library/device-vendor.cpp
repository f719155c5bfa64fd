/* The vendor property sets of capture cards: HDMI InfoFrames, tonemappers and the IT9910
 * stream switch, and the wait around IT9910 encoders. */
#include "device-vendor.hpp"
#include "log.hpp"

#include <chrono>
#include <cstring>
#include <thread>

namespace DShow
{

namespace
{

/* Property sets and ids are fixed by the hardware. */
const GUID infoFrameSet = {
    0xD1E5209F, 0x68FD, 0x4529, {0xBE, 0xE0, 0x5E, 0x7A, 0x1F, 0x47, 0x92, 0x24}};
// The InfoFrame is read in two parts of 16 bytes, one under each id.
constexpr DWORD infoFrameFirstHalf = 720;
constexpr DWORD infoFrameSecondHalf = 721;

const GUID averMediaTonemapperSet = {
    0x8A80D56F, 0xFAC5, 0x4692, {0xA4, 0x16, 0xCF, 0x20, 0xD4, 0xA1, 0x8F, 0x47}};
constexpr DWORD averMediaTonemapperId = 2;

// Differs from infoFrameSet only in the last byte, 0x26 against 0x24.
const GUID elgatoTonemapperSet = {
    0xD1E5209F, 0x68FD, 0x4529, {0xBE, 0xE0, 0x5E, 0x7A, 0x1F, 0x47, 0x92, 0x26}};
constexpr DWORD elgatoTonemapperId = 722;

const GUID it9910Set = {
    0x99100000, 0xA330, 0x11E1, {0xA3, 0x80, 0x99, 0x10, 0x68, 0x64, 0x00, 0x00}};
constexpr DWORD it9910StreamSwitch = 0x9910E001;
// Sent twice in a request, in the instance data and in the property data.
constexpr uint32_t it9910Channel = 0x38384001;

/* InfoFrame layout: type, version, payload length, checksum, payload. */
constexpr size_t infoFrameSize = 32;
// Includes the checksum byte, so payload length plus this gives the number of bytes the checksum
// covers.
constexpr size_t infoFrameHeader = 4;
constexpr int dynamicRangeMastering = 7;

void Sleep(unsigned milliseconds)
{
	std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

// Never null: SetWaitProc puts Sleep back when given null, so Wait can call it unchecked.
WaitProc waitProc = Sleep;

// The result is empty for a null filter or one without the interface, and callers test for that.
ComPtr<IKsPropertySet> PropertySetOf(IBaseFilter *filter)
{
	ComPtr<IKsPropertySet> props;
	if (filter)
		QueryAs(filter, IID_IKsPropertySet, props);
	return props;
}

} // namespace

// The bytes of header, checksum and payload must add up to 0 modulo 256. The longest payload that
// fits is 28 bytes, as 28 + 4 = 32.
bool HDMI_IsInfoFrameValid(const uint8_t frame[32])
{
	size_t length = (size_t)frame[2] + infoFrameHeader;
	/* The length comes from the device: one that does not fit is no valid InfoFrame. */
	if (length > infoFrameSize)
		return false;
	// The 8-bit sum wraps by design: 0x87 + 0x01 + 0x1A + 0x5E with a zero payload is 256, which
	// becomes 0. An all-zero frame passes too, which IsHDRInput has to allow for.
	uint8_t sum = 0;
	for (size_t i = 0; i < length; i++)
		sum = (uint8_t)(sum + frame[i]);
	return sum == 0;
}

bool IsHDRInput(IKsPropertySet *props)
{
	if (!props)
		return false;
	// Zeroed first, so bytes the driver does not fill count as zero.
	uint8_t frame[infoFrameSize] = {};
	DWORD returned = 0;
	if (FAILED(
		props->Get(infoFrameSet, infoFrameFirstHalf, nullptr, 0, frame, 16, &returned)) ||
	    FAILED(props->Get(infoFrameSet, infoFrameSecondHalf, nullptr, 0, frame + 16, 16,
			      &returned)))
		return false;

	if (!HDMI_IsInfoFrameValid(frame)) {
		Warning(L"HDMI Metadata: HDMI_IsInfoFrameValid() returned error (checksum)!");
		return false;
	}
	// The top bit is not part of the type number compared here: 0x87 becomes 7.
	int type = frame[0] & 0x7F;
	// The low three bits of the first payload byte hold the transfer function, and 0 is SDR.
	if (type == dynamicRangeMastering)
		return (frame[4] & 0x07) != 0;

	// An all-zero buffer has a valid checksum and arrives here as type 0. It is told apart so that
	// it causes no warning.
	bool empty = true;
	for (uint8_t b : frame)
		empty = empty && b == 0;
	if (type != 0 || !empty)
		Warning(L"HDMI Metadata:  Wrong header type: %d", type);
	return false;
}

// Both vendors' properties are set without asking which card it is; a set that fails is simply
// passed over.
void SetTonemapper(IBaseFilter *filter, bool enable)
{
	ComPtr<IKsPropertySet> props = PropertySetOf(filter);
	if (!props)
		return;
	uint32_t value = enable ? 1 : 0;

	/* The AVerMedia instance data are the last 8 bytes of its property block. */
	uint8_t averMedia[32] = {};
	// The value fills bytes 24 to 27 and bytes 28 to 31 stay 0. Together they are the 8 bytes of
	// instance data passed below.
	memcpy(averMedia + 24, &value, sizeof(value));
	if (SUCCEEDED(props->Set(averMediaTonemapperSet, averMediaTonemapperId, averMedia + 24, 8,
				 averMedia, sizeof(averMedia))))
		Info(L"AVerMedia tonemapper Enable=%lu", (unsigned long)value);

	if (SUCCEEDED(props->Set(elgatoTonemapperSet, elgatoTonemapperId, nullptr, 0, &value,
				 sizeof(value))))
		Info(L"Elgato tonemapper Enable=%u", value);
}

bool EnableIT9910Encoder(IBaseFilter *filter, bool enable)
{
	ComPtr<IKsPropertySet> props = PropertySetOf(filter);
	if (!props)
		return false;
	uint32_t instance[2] = {it9910Channel, 0};
	// The first element equals the size of the block, seven values of 4 bytes, and the last one is
	// the switch.
	uint32_t data[7] = {28, 0, 0, 0, it9910Channel, 0, enable ? 1u : 0u};
	return SUCCEEDED(props->Set(it9910Set, it9910StreamSwitch, instance, sizeof(instance), data,
				    sizeof(data)));
}

void SetWaitProc(WaitProc wait)
{
	waitProc = wait ? wait : Sleep;
}

void Wait(unsigned milliseconds)
{
	waitProc(milliseconds);
}

} // namespace DShow
