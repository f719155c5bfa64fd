/* Scoring of a pin's capabilities against a requested configuration. */
#include "closest-format.hpp"
#include "dshow-base.hpp"
#include "dshow-enum.hpp"
#include "dshow-formats.hpp"
#include "log.hpp"

#include <cstdlib>

namespace DShow
{

namespace
{

// Stands in for both ends of the interval range when a capability comes without a caps block. The
// unit is 100 ns, as in the caps: 10,000,000 / 166833 is about 59.94 frames a second.
constexpr long long defaultInterval = 166833;

// State that ScoreVideoMediaType keeps between calls, passed through a void pointer. config and
// type refer to the caller's objects, so a better candidate overwrites the caller's type at once.
// bestTotal means nothing until found is set.
struct ClosestVideoData {
	const VideoConfig &config;
	MediaType &type;
	long long bestTotal = 0;
	bool found = false;
};

// The audio counterpart, used by ScoreAudioMediaType in the same way.
struct ClosestAudioData {
	const AudioConfig &config;
	MediaType &type;
	long long bestTotal = 0;
	bool found = false;
};

/* How far value lies outside [low, high]; 0 inside, bounds included. */
long long Distance(long long value, long long low, long long high)
{
	// With the range 640 to 1280, a value of 1920 gives 640, 600 gives 40 and 1280 gives 0.
	if (value < low)
		return low - value;
	if (value > high)
		return value - high;
	return 0;
}

// The penalty is added to the distances, so it mainly decides between capabilities that fit about
// equally well. A preferred format that misses the size by more than the difference in penalty
// still loses.
long long FormatPenalty(VideoFormat format)
{
	int code = (int)format;
	if (code >= 200 && code < 300)
		return 0;
	if (code >= 300 && code < 400)
		return 5;
	if (format == VideoFormat::MJPEG)
		return 10;
	return 15;
}

// Runs once per capability and keeps the lowest total in the caller's type. Returns true to go on
// looking, also after a capability it passes over, and false once the total is 0, since no later
// one can be lower.
bool ScoreVideoMediaType(void *param, const AM_MEDIA_TYPE &offered, const BYTE *capsBlock)
{
	auto &data = *static_cast<ClosestVideoData *>(param);
	const VideoConfig &config = data.config;
	VideoFormat format;
	// Only FORMAT_VideoInfo passes, because the format block is later written through a
	// VIDEOINFOHEADER pointer.
	if (offered.formattype != FORMAT_VideoInfo || !VideoFormatFromMediaType(&offered, format))
		return true;
	const BITMAPINFOHEADER *bmi = GetBitmapInfoHeader(offered);
	if (!bmi)
		return true;

	int minCX, minCY, maxCX, maxCY, granX = 1, granY = 1;
	long long minInterval, maxInterval;
	if (capsBlock) {
		const auto *vscc = reinterpret_cast<const VIDEO_STREAM_CONFIG_CAPS *>(capsBlock);
		minCX = vscc->MinOutputSize.cx;
		minCY = vscc->MinOutputSize.cy;
		maxCX = vscc->MaxOutputSize.cx;
		maxCY = vscc->MaxOutputSize.cy;
		// One zero bound makes the whole size range unusable, so the size in the offered type
		// becomes the only one.
		if (!minCX || !minCY || !maxCX || !maxCY) {
			minCX = maxCX = bmi->biWidth;
			minCY = maxCY = bmi->biHeight;
		}
		// The granularities are divisors below, so 0 and negative values become 1.
		granX = vscc->OutputGranularityX > 1 ? vscc->OutputGranularityX : 1;
		granY = vscc->OutputGranularityY > 1 ? vscc->OutputGranularityY : 1;
		minInterval = vscc->MinFrameInterval;
		maxInterval = vscc->MaxFrameInterval;
	} else {
		minCX = maxCX = bmi->biWidth;
		minCY = maxCY = bmi->biHeight;
		minInterval = maxInterval = defaultInterval;
	}

	if (config.format != VideoFormat::Any && config.format != format)
		return true;

	long long widthDist = Distance(config.width, minCX, maxCX);
	// biHeight may be negative, where the sign gives the row order and not the size, so the bounds
	// are compared by magnitude.
	long long heightDist = Distance(config.height, std::abs(minCY), std::abs(maxCY));
	long long intervalDist = Distance(config.frameInterval, minInterval, maxInterval);
	// Pixels, 100 ns units and the penalty are summed unweighted, so an interval miss of 1 ms adds
	// 10,000 and easily outweighs a size miss. A request for 1920x1080 against a maximum of
	// 1280x720 in MJPEG, with the interval in range, scores 640 + 360 + 10 = 1010.
	long long total = widthDist + heightDist + intervalDist + FormatPenalty(format);

	// On a tie the earlier capability stays, so the device's own order decides.
	if (data.found && data.bestTotal <= total)
		return true;

	// The adjustments below go into a copy; the offered type stays as the device gave it.
	MediaType copy(offered);
	BITMAPINFOHEADER *bmiCopy = GetBitmapInfoHeader(*copy.Ptr());
	auto *vih = reinterpret_cast<VIDEOINFOHEADER *>(copy->pbFormat);
	if (!bmiCopy)
		return true;
	// Rounds down to a step the device offers, counted from the minimum: width 1000 with minimum
	// 640 and granularity 16 gives 1000 - (360 % 16) = 992. A width outside the range leaves the
	// offered one in place.
	if (widthDist == 0)
		bmiCopy->biWidth = config.width - ((config.width - minCX) % granX);
	if (heightDist == 0) {
		bmiCopy->biHeight = config.height - ((config.height - minCY) % granY);
		if (config.flipped)
			bmiCopy->biHeight = -bmiCopy->biHeight;
	}
	// A difference of 1 unit is taken as rounding, such as 333333 against 333334, and the device's
	// own value is kept.
	if (intervalDist == 0 && std::llabs(vih->AvgTimePerFrame - config.frameInterval) > 1)
		vih->AvgTimePerFrame = config.frameInterval;

	data.type = copy;
	data.bestTotal = total;
	data.found = true;
	return total != 0;
}

// Works like ScoreVideoMediaType, with sample rate and channel count as the distances and no
// penalty for the format.
bool ScoreAudioMediaType(void *param, const AM_MEDIA_TYPE &offered, const BYTE *capsBlock)
{
	auto &data = *static_cast<ClosestAudioData *>(param);
	const AudioConfig &config = data.config;
	if (offered.formattype != FORMAT_WaveFormatEx)
		return true;
	// The ranges come only from the caps block, so there is nothing to score without one.
	if (!offered.pbFormat || offered.cbFormat < sizeof(WAVEFORMATEX) || !capsBlock)
		return false;

	const auto *wfx = reinterpret_cast<const WAVEFORMATEX *>(offered.pbFormat);
	// The bit depth alone picks the format. A 24-bit type becomes Any, which passes the next test
	// only when config asks for Any as well.
	AudioFormat format = wfx->wBitsPerSample == 16   ? AudioFormat::PCM16
			     : wfx->wBitsPerSample == 32 ? AudioFormat::Float32
							 : AudioFormat::Any;
	if (config.format != AudioFormat::Any && config.format != format)
		return true;

	const auto *ascc = reinterpret_cast<const AUDIO_STREAM_CONFIG_CAPS *>(capsBlock);
	long long minRate = ascc->MinimumSampleFrequency, maxRate = ascc->MaximumSampleFrequency;
	long long minCh = ascc->MinimumChannels, maxCh = ascc->MaximumChannels;
	long long rateDist = Distance(config.sampleRate, minRate, maxRate);
	long long chDist = Distance(config.channels, minCh, maxCh);
	// One hertz weighs as much as one channel: 48000 Hz stereo against a maximum of 44100 Hz mono
	// scores 3900 + 1 = 3901.
	long long total = rateDist + chDist;

	if (data.found && data.bestTotal <= total)
		return true;

	MediaType copy(offered);
	auto *wfxCopy = reinterpret_cast<WAVEFORMATEX *>(copy->pbFormat);
	if (!wfxCopy)
		return true;
	// A granularity of 0 becomes 1, as both are divisors below.
	int chGran = ascc->ChannelsGranularity ? (int)ascc->ChannelsGranularity : 1;
	int rateGran = ascc->SampleFrequencyGranularity ? (int)ascc->SampleFrequencyGranularity : 1;
	if (chDist == 0) {
		wfxCopy->nChannels =
		    (uint16_t)(config.channels - ((config.channels - (int)minCh) % chGran));
		// The block size follows from the channel count and must change with it: 16 bits and 2
		// channels give 4 bytes.
		wfxCopy->nBlockAlign = (uint16_t)(wfxCopy->wBitsPerSample * wfxCopy->nChannels / 8);
	}
	if (rateDist == 0)
		wfxCopy->nSamplesPerSec =
		    (uint32_t)(config.sampleRate - ((config.sampleRate - (int)minRate) % rateGran));
	// Comes last because it depends on both values above: 4 bytes at 48000 Hz give 192000 bytes a
	// second.
	wfxCopy->nAvgBytesPerSec = wfxCopy->nBlockAlign * wfxCopy->nSamplesPerSec;

	data.type = copy;
	data.bestTotal = total;
	data.found = true;
	return total != 0;
}

} // namespace

// The scoring callback fills type, which stays untouched if no capability passes. In that case the
// result is false without an error in the log, unlike a missing pin or a failed enumeration.
bool GetClosestVideoMediaType(IBaseFilter *filter, const VideoConfig &config, MediaType &type)
{
	ComPtr<IPin> pin;
	if (!GetFilterPin(filter, MEDIATYPE_Video, PIN_CATEGORY_CAPTURE, PINDIR_OUTPUT,
			  pin.Assign())) {
		Error(L"GetClosestVideoMediaType: Could not get pin");
		return false;
	}
	ClosestVideoData data = {config, type};
	if (!EnumPinCaps(pin, ScoreVideoMediaType, &data)) {
		Error(L"GetClosestVideoMediaType: Could not enumerate caps");
		return false;
	}
	return data.found;
}

// Follows the same steps and failure rules as GetClosestVideoMediaType.
bool GetClosestAudioMediaType(IBaseFilter *filter, const AudioConfig &config, MediaType &type)
{
	ComPtr<IPin> pin;
	if (!GetFilterPin(filter, MEDIATYPE_Audio, PIN_CATEGORY_CAPTURE, PINDIR_OUTPUT,
			  pin.Assign())) {
		Error(L"GetClosestAudioMediaType: Could not get pin");
		return false;
	}
	ClosestAudioData data = {config, type};
	if (!EnumPinCaps(pin, ScoreAudioMediaType, &data)) {
		Error(L"GetClosestAudioMediaType: Could not enumerate caps");
		return false;
	}
	return data.found;
}

} // namespace DShow
