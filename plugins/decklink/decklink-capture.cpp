/* Capture on a device instance: starting and stopping the card's input, following its
 * format detection, and handing frames, audio and captions to the owner's source. */
#include "decklink-input.h"
#include "decklink-instance.h"
#include "decklink-strings.h"

#include "media-io/video-matrices.h"
#include "util/base.h"
#include "util/bitstream.h"
#include "util/bmem.h"
#include "util/platform.h"
#include "zub-source-async.h"
#include "zub-source-audio.h"

namespace
{

/* Channels asked of the card and the repack mode, per speaker layout. */
struct AudioPlan {
	// Either 2 or 8: layouts of three to six channels are also captured as 8 and have a repack
	// mode.
	uint32_t channels;
	int repackMode; /* -1: none */
};

// Swap changes the plan of 4.1, 5.1 and 7.1 only; the other layouts ignore it.
AudioPlan audio_plan(int channelFormat, bool swap)
{
	switch (channelFormat) {
	case SPEAKERS_2POINT1:
		return {8, 0};
	case SPEAKERS_4POINT0:
		return {8, 1};
	case SPEAKERS_4POINT1:
		return {8, swap ? 4 : 2};
	case SPEAKERS_5POINT1:
		return {8, swap ? 5 : 3};
	case SPEAKERS_7POINT1:
		// 7.1 uses all eight channels, so without swap there is nothing to repack.
		return {8, swap ? 6 : -1};
	default:
		return {2, -1};
	}
}

DeckLinkInput *input_owner(DecklinkBase *base)
{
	// Gives null when the owner is not a capture source, which each caller checks before using it.
	return dynamic_cast<DeckLinkInput *>(base);
}

} // namespace

// Derives what depends on the mode and pixelFormat: the output format, the colour parameters and
// the conversion buffer. It must run after pixelFormat is chosen and again after a mode change.
void DeckLinkDeviceInstance::SetupVideoFormat(DeckLinkDeviceMode *mode_)
{
	if (!mode_)
		return;

	// 10-bit YUV also maps to UYVY, because HandleVideoFrame converts such frames to 8 bits before
	// output.
	currentFrame.format = pixelFormat == kPixel8BitBGRA ? VIDEO_FORMAT_BGRX : VIDEO_FORMAT_UYVY;

	const int spaceSetting = decklink->GetColorSpace();
	// A setting of zero leaves the choice to the mode's flags, with Rec. 709 tested first.
	if (spaceSetting != 0) {
		activeColorSpace = spaceSetting;
	} else {
		const uint32_t flags = mode_->GetDisplayModeFlags();
		if (flags & kModeFlagColorspaceRec709)
			activeColorSpace = VIDEO_CS_709;
		else if (flags & kModeFlagColorspaceRec601)
			activeColorSpace = VIDEO_CS_601;
		else
			activeColorSpace = VIDEO_CS_DEFAULT;
	}

	colorRange = decklink->GetColorRange();
	currentFrame.range = (enum video_range_type)colorRange;
	video_format_get_parameters_for_format(
	    (enum video_colorspace)activeColorSpace, currentFrame.range, currentFrame.format,
	    currentFrame.color_matrix, currentFrame.color_range_min, currentFrame.color_range_max);

	// One buffer, sized for the mode, is reused for every converted frame, so a new mode needs a
	// new buffer.
	convertFrame.reset(
	    new ZUBVideoFrame(mode_->GetWidth(), mode_->GetHeight(),
			      pixelFormat == kPixel8BitBGRA ? kPixel8BitBGRA : kPixel8BitYUV));
}

// Starts capture in a fixed order: input, connectors, video, derived formats, audio, callback,
// streams. mode is set last, so failed starts leave it null, and a non-null mode makes a second
// call return false.
bool DeckLinkDeviceInstance::BeginCapture(DeckLinkDeviceMode *mode_, bool allow10Bit_,
					  int videoConnection_, int audioConnection_)
{
	if (mode != nullptr || mode_ == nullptr)
		return false;
	DeckLinkInput *owner = input_owner(decklink);
	if (!owner)
		return false;

	blog(LOG_INFO, "%s: Starting capture...", DECKLINK_LOG_NAME);

	// EndCapture keeps the input, so one from an earlier capture is released here before a new one
	// is queried.
	if (input) {
		input->Release();
		input = nullptr;
	}
	if (!device->QueryInput(&input))
		return false;

	IDeckLinkConfiguration *config = nullptr;
	// Without the configuration interface capture still goes on, only the connectors are not set.
	const HRESULT result = input->QueryInterface(IID_IDeckLinkConfiguration, (void **)&config);
	if (result != S_OK) {
		blog(LOG_ERROR, "%s: Could not obtain the IDeckLinkConfiguration interface: %08x\n",
		     DECKLINK_LOG_NAME, (unsigned)result);
	} else {
		// Zero or a negative value leaves the connector as it is.
		if (videoConnection_ > 0 &&
		    config->SetInt(kConfigVideoInputConnection, videoConnection_) != S_OK)
			blog(LOG_ERROR, "%s: Couldn't set input video port to %d\n\n",
			     DECKLINK_LOG_NAME, videoConnection_);
		if (audioConnection_ > 0 &&
		    config->SetInt(kConfigAudioInputConnection, audioConnection_) != S_OK)
			blog(LOG_ERROR, "%s: Couldn't set input audio port to %d\n\n",
			     DECKLINK_LOG_NAME, audioConnection_);
		config->Release();
	}
	videoConnection = videoConnection_;
	audioConnection = audioConnection_;

	uint32_t flags;
	// NTSC is just a mode to start with: with detection enabled, the card reports the real one to
	// VideoInputFormatChanged.
	if (mode_->GetName() == "Auto") {
		displayMode = kModeNTSC;
		pixelFormat = allow10Bit_ ? kPixel10BitYUV : kPixel8BitYUV;
		flags = kInputFlagEnableFormatDetection;
	} else {
		displayMode = mode_->GetDisplayMode();
		pixelFormat = (dl_code_t)decklink->GetPixelFormat();
		flags = kInputFlagDefault;
	}
	allow10Bit = allow10Bit_;

	if (input->EnableVideoInput(displayMode, pixelFormat, flags) != S_OK) {
		blog(LOG_ERROR, "%s: Failed to enable video input", DECKLINK_LOG_NAME);
		return false;
	}

	SetupVideoFormat(mode_);

	channelFormat = decklink->GetChannelFormat();
	swap = owner->GetSwap();
	colorSpace = decklink->GetColorSpace();
	currentPacket.speakers = (enum speaker_layout)channelFormat;

	// An unknown layout means capture without audio. FinalizeStream tests the same field to decide
	// whether audio must be disabled.
	if (channelFormat != SPEAKERS_UNKNOWN) {
		const AudioPlan plan = audio_plan(channelFormat, swap);
		if (input->EnableAudioInput(kAudioRate48kHz, kAudioSample16Bit, plan.channels) !=
		    S_OK)
			blog(LOG_WARNING, "%s: Failed to enable audio input; continuing...",
			     DECKLINK_LOG_NAME);
		if (plan.repackMode >= 0 && device->MaxAudioChannels() >= 8)
			audioRepacker.reset(new ChannelRepacker(plan.repackMode, 16));
	}

	// From here on, failures go through FinalizeStream, which takes back the callback and disables
	// the inputs.
	if (input->SetCallback(this) != S_OK) {
		blog(LOG_ERROR, "%s: Failed to set callback", DECKLINK_LOG_NAME);
		FinalizeStream();
		return false;
	}

	if (input->StartStreams() != S_OK) {
		blog(LOG_ERROR, "%s: Failed to start streams", DECKLINK_LOG_NAME);
		FinalizeStream();
		return false;
	}

	mode = mode_;
	return true;
}

// Undoes the setup of BeginCapture but does not stop streams, so a caller with running streams
// must do that first. The input itself is kept, and clearing mode allows the next BeginCapture.
void DeckLinkDeviceInstance::FinalizeStream()
{
	input->SetCallback(nullptr);
	input->DisableVideoInput();
	if (channelFormat != SPEAKERS_UNKNOWN)
		input->DisableAudioInput();
	audioRepacker.reset();
	mode = nullptr;
}

bool DeckLinkDeviceInstance::EndCapture()
{
	// Nothing is running without a mode, so a repeated stop returns before touching the input.
	if (mode == nullptr || input == nullptr)
		return false;

	blog(LOG_INFO, "%s: Stopping capture of '%s'...", DECKLINK_LOG_NAME,
	     device->DisplayName().c_str());
	input->StopStreams();
	FinalizeStream();
	return true;
}

// Follows a change of the incoming signal. The colour event comes first because the pixel format
// it selects is used when video is enabled again for the new mode.
HRESULT DeckLinkDeviceInstance::VideoInputFormatChanged(uint32_t events,
							IDeckLinkDisplayMode *newMode,
							uint32_t detectedSignalFlags)
{
	if (events & kFormatEventColorspaceChanged) {
		if (detectedSignalFlags & kDetectedRGB444) {
			pixelFormat = kPixel8BitBGRA;
		} else if (detectedSignalFlags & kDetectedYCbCr422) {
			// A 10-bit signal is captured in 10 bits only if the owner allowed it. YCbCr with
			// neither depth flag keeps the current pixel format.
			if (detectedSignalFlags & kDetected10Bit)
				pixelFormat = allow10Bit ? kPixel10BitYUV : kPixel8BitYUV;
			else if (detectedSignalFlags & kDetected8Bit)
				pixelFormat = kPixel8BitYUV;
		}
	}

	if ((events & kFormatEventDisplayModeChanged) && mode) {
		// The streams pause while the input is set up anew; the flush below then drops what was
		// queued in the old format before they restart.
		input->PauseStreams();
		// Updates the mode object in place, as SetupVideoFormat reads the new size and colour
		// flags from it.
		mode->ReplaceDisplayMode(newMode);
		displayMode = mode->GetDisplayMode();

		if (input->EnableVideoInput(displayMode, pixelFormat,
					    kInputFlagEnableFormatDetection) != S_OK) {
			blog(LOG_ERROR, "%s: Failed to enable video input", DECKLINK_LOG_NAME);
			input->StopStreams();
			// Clears mode, so later mode changes are ignored and EndCapture returns false.
			FinalizeStream();
			return E_FAIL;
		}

		SetupVideoFormat(mode);
		input->FlushStreams();
		input->StartStreams();
	}
	return S_OK;
}

// Either argument may be null. Times are requested in units of a billionth of a second, so all
// stamps here are nanoseconds.
HRESULT DeckLinkDeviceInstance::VideoInputFrameArrived(IDeckLinkVideoInputFrame *videoFrame,
						       IDeckLinkAudioInputPacket *audioPacket)
{
	dl_time_t videoTS = 0, videoDur = 0, audioTS = 0;
	if (videoFrame) {
		videoFrame->GetStreamTime(&videoTS, &videoDur, 1000000000);
		lastVideoTS = (uint64_t)videoTS;
	}
	if (audioPacket) {
		dl_time_t packetTS = 0;
		audioPacket->GetPacketTime(&packetTS, 1000000000);
		// audioOffset carries the correction from packet to packet, and nextAudioTS is the
		// expected start that HandleAudioPacket computed from the previous packet.
		const int64_t shifted = audioOffset + packetTS;
		const int64_t diff = shifted - (int64_t)nextAudioTS;
		// More than 10 ms late closes the gap: with offset 0, a packet at 120000000 and 100000000
		// expected, diff is 20000000. The offset becomes -20000000, the packet is stamped
		// 100000000, and later packets are shifted alike.
		if (diff > 10000000) {
			audioOffset -= diff;
			audioTS = (dl_time_t)nextAudioTS;
		} else if (diff < -1000000) {
			// More than 1 ms early drops the correction, and the packet keeps its own time.
			audioOffset = 0;
			audioTS = packetTS;
		} else {
			// Deviations from -1 ms to 10 ms pass through uncorrected, apart from the offset
			// already in force.
			audioTS = shifted;
		}
	}

	// Negative times are dropped, since the cast to unsigned would turn them into huge stamps.
	if (videoFrame && videoTS >= 0)
		HandleVideoFrame(videoFrame, (uint64_t)videoTS);
	if (audioPacket && audioTS >= 0)
		HandleAudioPacket(audioPacket, (uint64_t)audioTS);
	return S_OK;
}

// Handles captions first, so they go out even when the picture later fails to convert. Then it
// brings the frame into the output format if needed and passes it to the source.
void DeckLinkDeviceInstance::HandleVideoFrame(IDeckLinkVideoInputFrame *videoFrame,
					      uint64_t timestamp)
{
	DeckLinkInput *owner = input_owner(decklink);
	if (!owner)
		return;

	IDeckLinkVideoFrameAncillaryPackets *packets = nullptr;
	if (videoFrame->QueryInterface(IID_IDeckLinkVideoFrameAncillaryPackets,
				       (void **)&packets) == S_OK) {
		IDeckLinkAncillaryPacketIterator *iterator = nullptr;
		if (packets->GetPacketIterator(&iterator) == S_OK) {
			IDeckLinkAncillaryPacket *packet = nullptr;
			if (iterator->Next(&packet) == S_OK && packet) {
				// This id pair marks a CEA-708 caption packet.
				if (packet->GetDID() == 0x61 && packet->GetSDID() == 0x01)
					HandleCaptionPacket(packet, timestamp);
				packet->Release();
			}
			iterator->Release();
		}
		packets->Release();
	}

	IDeckLinkVideoFrame *frame = videoFrame;
	// A frame already in the buffer's format is passed on directly, without conversion.
	if (convertFrame && videoFrame->GetPixelFormat() != convertFrame->GetPixelFormat()) {
		IDeckLinkVideoConversion *conversion = nullptr;
		if (decklink_create_instance(CLSID_CDeckLinkVideoConversion,
					     IID_IDeckLinkVideoConversion,
					     (void **)&conversion) != S_OK) {
			blog(LOG_WARNING, "%s: Failed to convert video frame", DECKLINK_LOG_NAME);
			return;
		}
		// The conversion object lives for this one frame and is released before the result is
		// tested, so both outcomes free it.
		const HRESULT converted = conversion->ConvertFrame(videoFrame, convertFrame.get());
		conversion->Release();
		if (converted != S_OK) {
			blog(LOG_WARNING, "%s: Failed to convert video frame", DECKLINK_LOG_NAME);
			return;
		}
		frame = convertFrame.get();
	}

	void *bytes = nullptr;
	if (frame->GetBytes(&bytes) != S_OK) {
		blog(LOG_WARNING, "%s: Failed to get video frame data", DECKLINK_LOG_NAME);
		return;
	}

	// Points into the captured frame or convertFrame without copying, so the output call must come
	// while that memory is valid.
	currentFrame.data[0] = static_cast<uint8_t *>(bytes);
	currentFrame.linesize[0] = (uint32_t)frame->GetRowBytes();
	currentFrame.width = (uint32_t)frame->GetWidth();
	currentFrame.height = (uint32_t)frame->GetHeight();
	currentFrame.timestamp = timestamp;
	zub_source_output_video2(owner->GetSource(), &currentFrame);
}

// Walks the caption packet in order: header, optional time code, then the caption triplets. Unused
// fields must be read too, because reading is what moves the position.
void DeckLinkDeviceInstance::HandleCaptionPacket(IDeckLinkAncillaryPacket *packet,
						 uint64_t timestamp)
{
	const void *data = nullptr;
	uint32_t size = 0;
	if (packet->GetBytes(kAncillaryFormat8Bit, &data, &size) != S_OK || !data)
		return;

	struct bitstream_reader reader;
	bitstream_reader_init(&reader, static_cast<const uint8_t *>(data), size);

	/* cdp_identifier, cdp_length, cdp_frame_rate and four reserved bits */
	bitstream_reader_r8(&reader);
	bitstream_reader_r8(&reader);
	bitstream_reader_r8(&reader);
	bitstream_reader_read_bits(&reader, 4);
	bitstream_reader_read_bits(&reader, 4);

	const bool timeCodePresent = bitstream_reader_read_bits(&reader, 1);
	bitstream_reader_read_bits(&reader, 1); /* ccdata_present */
	bitstream_reader_read_bits(&reader, 1); /* svcinfo_present */
	bitstream_reader_read_bits(&reader, 1); /* svc_info_start */
	bitstream_reader_read_bits(&reader, 1); /* svc_info_change */
	bitstream_reader_read_bits(&reader, 1); /* svc_info_complete */
	const bool captionServiceActive = bitstream_reader_read_bits(&reader, 1);
	bitstream_reader_read_bits(&reader, 1); /* reserved */

	bitstream_reader_r16(&reader); /* cdp_hdr_sequence_cntr */

	if (timeCodePresent) {
		/* time_code_section: its id, then hours, minutes, seconds and frames in 32
		 * bits, the tens of frames being 2 bits wide */
		static const int fields[] = {2, 2, 4, 1, 3, 4, 1, 3, 4, 1, 1, 2, 4};
		// The id byte and the 32 bits of fields make five bytes, which leaves the reader on a byte
		// boundary for the caption section.
		bitstream_reader_r8(&reader);
		for (int bits : fields)
			bitstream_reader_read_bits(&reader, bits);
	}

	if (!captionServiceActive)
		return;

	bitstream_reader_r8(&reader); /* ccdata_id */
	// Three single bits precede the 5-bit count and complete its byte.
	bitstream_reader_read_bits(&reader, 1);
	bitstream_reader_read_bits(&reader, 1);
	bitstream_reader_read_bits(&reader, 1);
	// Five bits allow at most 31 triplets, or 93 bytes.
	const uint8_t ccCount = bitstream_reader_read_bits(&reader, 5);
	const size_t bytes = (size_t)ccCount * 3;

	/* A count that claims more triplets than the packet holds drops the packet. */
	if (reader.pos > size || size - reader.pos < bytes)
		return;

	// A count of zero still allocates one byte, so the request is never for zero bytes.
	uint8_t *captions = static_cast<uint8_t *>(bzalloc(bytes ? bytes : 1));
	for (size_t i = 0; i < bytes; i++)
		captions[i] = bitstream_reader_r8(&reader);

	currentCaptions.data = captions;
	currentCaptions.packets = ccCount;
	currentCaptions.timestamp = timestamp;
	if (DeckLinkInput *owner = input_owner(decklink))
		zub_source_output_cea708(owner->GetSource(), &currentCaptions);
	bfree(captions);
}

// Stamps the packet, repacks it if the layout needs that, and predicts where the next one should
// start. The prediction is what VideoInputFrameArrived measures the next packet against.
void DeckLinkDeviceInstance::HandleAudioPacket(IDeckLinkAudioInputPacket *audioPacket,
					       uint64_t timestamp)
{
	DeckLinkInput *owner = input_owner(decklink);
	if (!owner)
		return;

	void *bytes = nullptr;
	if (audioPacket->GetBytes(&bytes) != S_OK) {
		blog(LOG_WARNING, "%s: Failed to get audio packet data", DECKLINK_LOG_NAME);
		return;
	}

	const int frameCount = (int)audioPacket->GetSampleFrameCount();
	currentPacket.frames = (uint32_t)frameCount;
	currentPacket.timestamp = timestamp;

	if (!owner->GetBuffering()) {
		// Without buffering the stream time gives way to the system clock, less the packet's
		// duration, so the stamp marks its first sample. At 48000 samples a second, 480 frames
		// take off 10000000 ns.
		currentPacket.timestamp = os_gettime_ns();
		currentPacket.timestamp -=
		    (uint64_t)frameCount * 1000000000ULL / currentPacket.samples_per_sec;
	}

	if (audioRepacker) {
		// Repacks into the repacker's own buffer; on failure the packet is dropped and nextAudioTS
		// keeps its old value.
		if (audioRepacker->Repack(static_cast<uint8_t *>(bytes), (uint32_t)frameCount) <
		    0) {
			blog(LOG_ERROR, "%s: Failed to convert audio packet data",
			     DECKLINK_LOG_NAME);
			return;
		}
		currentPacket.data[0] = audioRepacker->GetPackedBuffer();
	} else {
		currentPacket.data[0] = static_cast<uint8_t *>(bytes);
	}

	// Uses the stream timestamp even without buffering, because it is compared with stream times.
	// 480 frames from timestamp 0 give 10000001.
	nextAudioTS = timestamp + (uint64_t)frameCount * 1000000000ULL / 48000ULL + 1;

	zub_source_output_audio(owner->GetSource(), &currentPacket);
}
