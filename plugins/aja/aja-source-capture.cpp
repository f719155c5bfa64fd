/* The capture side of an AJA source: its thread, which reads each frame and the new audio
 * from the card at the input's vertical interrupts and hands them to the core, the
 * detection of what arrives on the wire, and the black frames sent without a signal. */
#include "aja-source.h"
#include "aja-pattern.h"
#include "aja-waits.h"

#include "media-io/video-matrices.h"
#include "util/base.h"
#include "util/platform.h"
#include "zub.h"
#include "zub-source-audio.h"

#include <chrono>
#include <cstdlib>
#include <cstring>

namespace aja
{
namespace
{

constexpr size_t kPage = 4096;

// Both bounds belong to the range. OutputFrame gives these formats the BT.601 matrix and
// everything else BT.709.
bool IsSDFormat(NTV2VideoFormat format)
{
	return format >= 32 && format <= 37;
}

// The wait is loaded afresh on each call, so a changed value applies from the next retry on.
// EndCaptureThread may have to sit this sleep out, since its join lasts until the thread tests
// mRunning again.
void sleep_retry()
{
	std::this_thread::sleep_for(std::chrono::milliseconds(GetWaits().retryMs.load()));
}

} // namespace

bool PageBuffer::Allocate(size_t size)
{
	// The old bytes go first, so a zero size or a failed allocation leaves the buffer empty with
	// Size() 0, which the capture loop tests before reading a frame.
	Free();
	if (!size)
		return false;
	// aligned_alloc wants a multiple of the alignment. The audio buffer's 0x64400 (410624) bytes
	// are 100.25 pages, so 101 pages or 413696 bytes are allocated and zeroed.
	const size_t rounded = (size + kPage - 1) / kPage * kPage;
	mData = static_cast<uint8_t *>(aligned_alloc(kPage, rounded));
	if (!mData)
		return false;
	memset(mData, 0, rounded);
	// Keeps the requested size, not the rounded one: the capture loop uses it as the length of the
	// frame's DMA transfer.
	mSize = size;
	return true;
}

void PageBuffer::Free()
{
	free(mData);
	mData = nullptr;
	mSize = 0;
}

std::atomic<bool> &RouteConfigured()
{
	static std::atomic<bool> configured{false};
	return configured;
}

void AJASource::LaunchCaptureThread(bool start)
{
	if (!mThreadCreated) {
		mThreadCreated = true;
		blog(LOG_INFO, "AJASource::CaptureThread: Created!");
	}
	if (!start)
		return;
	{
		std::lock_guard<std::mutex> lock(mMutex);
		// Must be set before the thread exists: the loop tests the flag on its first pass and
		// would leave at once if it were still false.
		mRunning = true;
	}
	// A thread whose function has returned stays joinable, so a new one starts only after
	// EndCaptureThread has joined or detached the old one.
	if (!mThread.joinable()) {
		/* The name is the thread's own copy: a save may rename the source meanwhile. */
		mThread = std::thread(&AJASource::CaptureThread, this, mSourceName);
		blog(LOG_INFO, "AJASource::CaptureThread: Started!");
	}
}

void AJASource::EndCaptureThread()
{
	{
		std::lock_guard<std::mutex> lock(mMutex);
		// The lock ends before the join below. The loop takes mMutex on each pass to read this
		// flag, so joining while holding it would deadlock.
		mRunning = false;
	}
	if (mThread.joinable()) {
		/* The thread itself may run an update that ends it: it cannot wait for itself,
		 * so it lets itself go and the update relaunches a new one. */
		if (mThread.get_id() == std::this_thread::get_id())
			mThread.detach();
		else
			mThread.join();
		blog(LOG_INFO, "AJASource::CaptureThread: Stopped!");
	}
	if (mThreadCreated) {
		mThreadCreated = false;
		blog(LOG_INFO, "AJASource::CaptureThread: Destroyed!");
	}
}

bool AJASource::CaptureRunning()
{
	std::lock_guard<std::mutex> lock(mMutex);
	return mRunning && mThread.joinable();
}

void AJASource::ResetVideoBuffer(NTV2VideoFormat videoFormat, NTV2FrameBufferFormat pixelFormat)
{
	if (videoFormat == NTV2_FORMAT_UNKNOWN)
		return;
	const ULWord size = GetVideoWriteSize(videoFormat, pixelFormat);
	mVideoBuffer.Allocate(size);
	blog(LOG_INFO,
	     "AJASource::ResetVideoBuffer: Video Format: %s | Pixel Format: %s | Buffer Size: %d",
	     NTV2VideoFormatToLongString(videoFormat).c_str(),
	     NTV2FrameBufferFormatToString(pixelFormat, true).c_str(), int(size));
}

void AJASource::OutputFrame(const uint8_t *data, NTV2VideoFormat frameFormat,
			    NTV2VideoFormat colourFormat, NTV2FrameBufferFormat pixelFormat,
			    uint64_t timestamp)
{
	// The raster and the row length come from frameFormat, the matrix further down from
	// colourFormat. They differ for level B signals and may differ for test patterns.
	NTV2FormatDescriptor fd(frameFormat, pixelFormat);
	struct zub_source_frame2 frame = {};
	frame.data[0] = const_cast<uint8_t *>(data);
	frame.linesize[0] = fd.GetBytesPerRow();
	frame.width = fd.GetRasterWidth();
	frame.height = fd.GetRasterHeight();
	frame.format = CoreVideoFormatFor(pixelFormat);
	frame.timestamp = timestamp;
	frame.range = VIDEO_RANGE_PARTIAL;
	video_format_get_parameters_for_format(
	    IsSDFormat(colourFormat) ? VIDEO_CS_601 : VIDEO_CS_709, VIDEO_RANGE_PARTIAL,
	    frame.format, frame.color_matrix, frame.color_range_min, frame.color_range_max);
	zub_source_output_video2(mSource, &frame);
}

void AJASource::GenerateTestPattern(NTV2VideoFormat videoFormat, NTV2FrameBufferFormat pixelFormat,
				    NTV2TestPatternSelect pattern)
{
	NTV2VideoFormat fmt = videoFormat;
	NTV2FrameBufferFormat pix = pixelFormat;
	// DrawTestPattern works on the copies fmt and pix, which then describe the drawn raster, while
	// videoFormat still holds the settings' value for the colour choice.
	if (!DrawTestPattern("AJASource::GenerateTestPattern", fmt, pix, pattern, mTestPattern))
		return;
	/* The colour follows the settings' format: BT.709 also without one. */
	OutputFrame(mTestPattern.data(), fmt, videoFormat, pix, os_gettime_ns());
	blog(LOG_DEBUG, "AJASource::GenerateTestPattern: Black");
}

// Results are added to what the caller passes in: vpids is appended to, and pixelFormat keeps its
// value when no input tells one. The update therefore starts with an empty list and
// NTV2_FBF_INVALID.
bool AJASource::ReadWireFormats(NTV2DeviceID id, IOSelection io, NTV2VideoFormat &videoFormat,
				NTV2FrameBufferFormat &pixelFormat, std::vector<VpidInfo> &vpids)
{
	const InputSources sources = InputSourcesOf(io);
	if (sources.empty()) {
		blog(LOG_INFO,
		     "AJASource::ReadWireFormats: No NTV2InputSources found for IOSelection %s",
		     IOSelectionName(io).c_str());
		return false;
	}
	for (NTV2InputSource src : sources) {
		const NTV2Channel ch = ChannelOf(src);
		mCard->EnableChannel(ch);
		if (src >= NTV2_INPUTSOURCE_SDI1 && src <= NTV2_INPUTSOURCE_SDI8) {
			// A bidirectional connector has to be switched to receive before its identifier can be
			// read; the read then waits for the next input interrupt.
			if (NTV2DeviceHasBiDirectionalSDI(id))
				mCard->SetSDITransmitEnable(ch, false);
			mCard->WaitForInputVerticalInterrupt(ch);
			VpidInfo info;
			if (mCard->ReadSDIInVPID(ch, info.vpidA, info.vpidB)) {
				info.Decode();
				vpids.push_back(info);
			}
		} else if (src >= NTV2_INPUTSOURCE_HDMI1 && src <= NTV2_INPUTSOURCE_HDMI4) {
			mCard->WaitForInputVerticalInterrupt(ch);
			NTV2HDMIColorSpace cs = NTV2_HDMIColorSpaceYCbCr;
			// HDMI version 1 is taken as YCbCr without asking for the colour space. With several
			// HDMI inputs the last one read decides the pixel format.
			if (NTV2DeviceGetHDMIVersion(id) == 1) {
				pixelFormat = NTV2_FBF_8BIT_YCBCR;
			} else if (mCard->GetHDMIInputColor(cs, ch)) {
				pixelFormat = cs == NTV2_HDMIColorSpaceRGB ? NTV2_FBF_24BIT_BGR
									   : NTV2_FBF_8BIT_YCBCR;
			}
		}
	}
	const NTV2InputSource first = *sources.begin();
	const NTV2Channel ch = ChannelOf(first);
	mCard->WaitForInputVerticalInterrupt(ch);
	videoFormat = mCard->GetInputVideoFormat(first, InputIsLevelB(mCard, ch));
	// vpids[0] belongs to the first input whose identifier could be read. Samplings other than
	// these two leave pixelFormat as it was.
	if (first >= NTV2_INPUTSOURCE_SDI1 && first <= NTV2_INPUTSOURCE_SDI8 && !vpids.empty()) {
		if (vpids[0].samplingA == VPIDSampling_YUV_422)
			pixelFormat = NTV2_FBF_8BIT_YCBCR;
		else if (vpids[0].samplingA == VPIDSampling_GBR_444)
			pixelFormat = NTV2_FBF_24BIT_BGR;
		if (vpids[0].samplingA == VPIDSampling_YUV_422 ||
		    vpids[0].samplingA == VPIDSampling_GBR_444)
			blog(LOG_INFO, "AJASource::ReadWireFormats - Detected pixel format %s",
			     NTV2FrameBufferFormatToString(pixelFormat, true).c_str());
	}
	// The capture loop normalizes each format it reads in the same way before comparing it with
	// the settings; a different mapping here would look like a format change there.
	videoFormat = NormalizeDetectedFormat(io, videoFormat, id);
	blog(LOG_INFO, "AJASource::ReadWireFormats - Detected video format %s",
	     NTV2VideoFormatToString(videoFormat).c_str());
	// True says that the inputs were read, not that a signal was found: videoFormat may still be
	// unknown, and the caller checks it.
	return true;
}

void AJASource::CaptureThread(std::string name)
{
	if (!mCard) {
		blog(LOG_ERROR, "AJASource::CaptureThread: Card instance is null!");
		return;
	}
	blog(LOG_INFO, "AJASource::CaptureThread: Starting capture thread for AJA source %s",
	     name.c_str());
	// The loop works on its own copy. Changed settings reach capture when the update ends this
	// thread and launches another.
	const SourceSettings props = mSourceProps;
	ResetVideoBuffer(props.videoFormat, props.pixelFormat);

	const NTV2Channel ch = props.Channel();
	const NTV2AudioSystem audioSystem = props.AudioSystem();
	mCard->WaitForInputFieldID(NTV2_FIELD0, ch);
	// Each channel owns two card frames: channel index 2 has 4 and 5. Flipping the lowest bit on
	// each pass switches between them, so 5 is read first, then 4.
	ULWord frameIndex = ULWord(ch) * 2;
	mCard->SetInputFrame(ch, frameIndex + 1);

	ULWord ringSize = 0, start = 0;
	mCard->GetAudioReadOffset(start, audioSystem);
	mCard->GetAudioWrapAddress(ringSize, audioSystem);
	// last and p are card addresses between start and end, whereas the position the card reports
	// counts from the ring's beginning and needs start added.
	const ULWord end = start + ringSize;
	ULWord last = start;

	zub_data_t *settings = zub_source_get_settings(mSource);
	bool reconfigure = false;
	for (;;) {
		{
			std::lock_guard<std::mutex> lock(mMutex);
			if (!mRunning)
				break;
		}
		if (mCard->GetModelName() == "(Not Found)") {
			reconfigure = true;
			break;
		}
		// A failed wait goes back to the top, where the running flag and the card are tested
		// again, before the frame index is flipped.
		if (!mCard->WaitForInputFieldID(NTV2_FIELD0, ch))
			continue;
		/* The frame's audio and video carry the time the card had them: stamped after
		 * their reads, the video came a whole frame or more after its audio on a busy
		 * machine (the 1080p frame's read alone takes milliseconds). */
		const uint64_t captured = os_gettime_ns();
		frameIndex ^= 1;

		const bool levelB = InputIsLevelB(mCard, ch);
		NTV2VideoFormat format =
		    mCard->GetInputVideoFormat(props.FirstInputSource(), levelB);
		if (format == NTV2_FORMAT_UNKNOWN) {
			blog(LOG_DEBUG, "AJASource::CaptureThread: Video format unknown!");
			GenerateTestPattern(props.videoFormat, props.pixelFormat,
					    NTV2_TestPatt_Black);
			sleep_retry();
			continue;
		}
		format = NormalizeDetectedFormat(props.ioSelect, format, props.deviceID);
		if (props.autoDetect && format != props.videoFormat) {
			blog(LOG_INFO, "AJASource::CaptureThread: New Video Format detected! "
				       "Triggering 'aja_source_update' callback and returning...");
			blog(LOG_INFO,
			     "AJASource::CaptureThread: Current Video Format: %s, | Want Video "
			     "Format: %s",
			     NTV2VideoFormatToString(props.videoFormat, true).c_str(),
			     NTV2VideoFormatToString(format, true).c_str());
			reconfigure = true;
			break;
		}

		ULWord lastIn = 0;
		mCard->ReadAudioLastIn(lastIn, audioSystem);
		// Rounds the card's position down to a whole 32-bit word: 1026 becomes 1024.
		const ULWord p = (lastIn & ~3u) + start;
		ULWord bytes = 0, part1 = 0;
		bool overrun = false;
		// The card has wrapped since the last pass, so the new audio lies in two pieces. With
		// start 0, ring size 1024, last 960 and p 64, part1 is 64 bytes, 64 more follow from
		// start, and bytes is 128.
		if (p < last) {
			part1 = end - last;
			if (part1 > kAudioBufferSize) {
				blog(LOG_DEBUG,
				     "AJASource::CaptureThread: Audio overrun (1)! Buffer Size: "
				     "%d, Bytes Captured: %d",
				     int(kAudioBufferSize), int(part1));
				overrun = true;
			} else if (part1 + (p - start) > kAudioBufferSize) {
				blog(LOG_DEBUG,
				     "AJASource::CaptureThread: Audio overrun (2)! Buffer Size: "
				     "%d, Bytes Captured: %d",
				     int(kAudioBufferSize), int(part1 + (p - start)));
				overrun = true;
			} else {
				mCard->DMAReadAudio(audioSystem, mAudioBuffer.Words(), last, part1);
				mCard->DMAReadAudio(
				    audioSystem,
				    reinterpret_cast<ULWord *>(mAudioBuffer.Data() + part1), start,
				    p - start);
				bytes = part1 + (p - start);
			}
		} else if (p - last > kAudioBufferSize) {
			blog(LOG_DEBUG,
			     "AJASource::CaptureThread: Audio overrun (3)! Buffer Size: %d, Bytes "
			     "Captured: %d",
			     int(kAudioBufferSize), int(p - last));
			overrun = true;
		} else {
			bytes = p - last;
			mCard->DMAReadAudio(audioSystem, mAudioBuffer.Words(), last, bytes);
		}
		if (overrun) {
			// Nothing is sent for this pass; the next one reads from the start of the ring up to
			// the card's position.
			mCard->GetAudioReadOffset(start, audioSystem);
			last = start;
		} else if (bytes) {
			last = p;
			struct zub_source_audio audio = {};
			audio.data[0] = mAudioBuffer.Data();
			// One sample frame is 8 channels of 4 bytes, in step with the speaker layout and
			// format below; 51200 bytes make 1600 frames.
			audio.frames = bytes / 32;
			audio.speakers = SPEAKERS_7POINT1;
			audio.format = AUDIO_FORMAT_32BIT;
			audio.samples_per_sec = 48000;
			audio.timestamp = captured;
			zub_source_output_audio(mSource, &audio);
		}

		if (mVideoBuffer.Size()) {
			mCard->DMAReadFrame(frameIndex, mVideoBuffer.Words(),
					    ULWord(mVideoBuffer.Size()));
			const NTV2VideoFormat geometry =
			    levelB ? LevelBToLevelA(props.videoFormat) : props.videoFormat;
			OutputFrame(mVideoBuffer.Data(), geometry, props.videoFormat,
				    props.pixelFormat, captured);
			mCard->SetInputFrame(ch, frameIndex);
		} else {
			blog(LOG_DEBUG, "AJASource::CaptureThread: 0 bytes in video buffer! "
					"Something went wrong!");
		}
	}
	if (reconfigure) {
		// The loop has been left and mMutex is free here, which matters because the update may run
		// on this thread and call EndCaptureThread, which locks it.
		sleep_retry();
		zub_source_update(mSource, settings);
	}
	blog(LOG_INFO, "AJASource::Capturethread: Thread loop stopped");
	GenerateTestPattern(props.videoFormat, props.pixelFormat, NTV2_TestPatt_Black);
	// Gives back the reference taken before the loop. Each way out of the loop passes here, and
	// the early return for a null card comes before it is taken.
	zub_data_release(settings);
}

} // namespace aja
