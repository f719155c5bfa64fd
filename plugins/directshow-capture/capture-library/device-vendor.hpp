/* Vendor property sets of capture cards: the HDMI InfoFrame that tells HDR from SDR, the
 * AVerMedia and Elgato tonemappers, the stream switch of IT9910 encoders, and the wait
 * those encoders need around starting and stopping (an interval tests can replace). */
#pragma once

#include "dshow-com.hpp"

#include <cstdint>

namespace DShow
{

/* Whether the input is HDR: a valid Dynamic Range and Mastering InfoFrame whose transfer
 * function is not SDR.  Reads of the property set that fail, invalid InfoFrames (with a
 * warning) and other InfoFrame types (with a warning, except an all-zero buffer) are SDR.
 * Any thread. */
bool IsHDRInput(IKsPropertySet *props);

/* Whether the 32-byte InfoFrame's checksum holds over its header and payload; a payload
 * length that does not fit the buffer is invalid. */
bool HDMI_IsInfoFrameValid(const uint8_t frame[32]);

/* Switches the card's HDR-to-SDR tonemapping (AVerMedia and Elgato sets); silent when the
 * filter has no property set or the card does not know them, an info line per set made. */
void SetTonemapper(IBaseFilter *filter, bool enable);

/* Switches the stream of an IT9910 encoder filter; false without a property set or when
 * the set fails. */
bool EnableIT9910Encoder(IBaseFilter *filter, bool enable);

/* How long an IT9910 encoder needs before its graph starts and after it stopped. */
constexpr unsigned encoderWaitMilliseconds = 5000;

/* Waits milliseconds.  Tests replace it (null restores sleeping); set it while no device
 * exists. */
typedef void (*WaitProc)(unsigned milliseconds);
void SetWaitProc(WaitProc wait);
void Wait(unsigned milliseconds);

} // namespace DShow
