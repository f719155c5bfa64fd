/* Playout on a device instance: starting and stopping the card's output and keyer, and
 * copying the core's raw frames and audio to the card as they come. */
#include "decklink-instance.h"
#include "decklink-output.h"
#include "decklink-strings.h"

#include "media-io/audio-io.h"
#include "media-io/video-io.h"
#include "util/base.h"

#include <algorithm>
#include <cstring>

// Opens the card in steps: output interface, video, audio, keyer, and last the one frame that
// PlayVideoFrame reuses for each picture. The owner's width, height and keyerMode must be set
// before the call.
bool DeckLinkDeviceInstance::BeginOutput(DeckLinkDeviceMode *mode_)
{
	// An instance that already has a mode refuses a second start.
	if (mode != nullptr || mode_ == nullptr)
		return false;

	blog(LOG_INFO, "%s: Starting output...", DECKLINK_LOG_NAME);

	// An interface left from an earlier attempt is released before QueryOutput overwrites the
	// pointer.
	if (output) {
		output->Release();
		output = nullptr;
	}
	if (!device->QueryOutput(&output))
		return false;

	if (output->EnableVideoOutput(mode_->GetDisplayMode(), kOutputFlagDefault) != S_OK) {
		blog(LOG_ERROR, "%s: Failed to enable video output", DECKLINK_LOG_NAME);
		return false;
	}
	if (output->EnableAudioOutput(kAudioRate48kHz, kAudioSample16Bit, 2,
				      kAudioStreamTimestamped) != S_OK) {
		blog(LOG_ERROR, "%s: Failed to enable audio output", DECKLINK_LOG_NAME);
		return false;
	}

	mode = mode_;

	const int keyerMode = device->KeyerMode();
	IDeckLinkKeyer *keyer = nullptr;
	// Not every device has a keyer; without one this step is skipped and playout goes on.
	if (device->QueryKeyer(&keyer)) {
		if (keyerMode != 0) {
			// The argument selects external keying, so mode 1 passes true and mode 2 passes false
			// for internal. Level 255 is full opacity.
			keyer->Enable(keyerMode == 1);
			keyer->SetLevel(255);
		} else {
			// Turned off explicitly, so that keying set by an earlier run does not persist.
			keyer->Disable();
		}
		keyer->Release();
	}

	auto *owner = dynamic_cast<DeckLinkOutput *>(decklink);
	if (!owner)
		return false;

	const bool keying = owner->keyerMode != 0;
	// Bytes in a row without padding: a width of 1920 gives 7680 for BGRA and 3840 for UYVY.
	const long rowBytes = owner->width * (keying ? 4 : 2);
	if (decklinkOutputFrame) {
		decklinkOutputFrame->Release();
		decklinkOutputFrame = nullptr;
	}
	const HRESULT result = output->CreateVideoFrame(owner->width, owner->height, rowBytes,
							keying ? kPixel8BitBGRA : kPixel8BitYUV,
							kFrameFlagDefault, &decklinkOutputFrame);
	if (result != S_OK) {
		blog(LOG_ERROR, "failed to make frame 0x%X", (unsigned)result);
		return false;
	}
	return true;
}

bool DeckLinkDeviceInstance::EndOutput()
{
	// Does nothing when no output was started.
	if (mode == nullptr || output == nullptr)
		return false;

	blog(LOG_INFO, "%s: Stopping output of '%s'...", DECKLINK_LOG_NAME,
	     device->DisplayName().c_str());
	output->DisableVideoOutput();
	output->DisableAudioOutput();
	// PlayVideoFrame tests this pointer, so a null here also makes late frames a no-op.
	if (decklinkOutputFrame) {
		decklinkOutputFrame->Release();
		decklinkOutputFrame = nullptr;
	}
	return true;
}

// Copies the picture row by row into the single card frame and shows it. The caller holds the
// owner's device lock, which keeps EndOutput from freeing the frame during the copy.
void DeckLinkDeviceInstance::PlayVideoFrame(struct video_data *frame)
{
	if (!dynamic_cast<DeckLinkOutput *>(decklink) || !decklinkOutputFrame || !output)
		return;

	void *bytes = nullptr;
	if (decklinkOutputFrame->GetBytes(&bytes) != S_OK)
		return;

	/* The card frame's own geometry bounds the copy: another output on the same device
	 * may have changed the device's keyer mode since this frame was made. */
	const size_t rowBytes = (size_t)decklinkOutputFrame->GetRowBytes();
	const long height = decklinkOutputFrame->GetHeight();
	// The shorter of the two rows is copied, because the strides may differ. With a card row of
	// 3840 bytes and a source stride of 3872, 3840 bytes are copied and each side still advances
	// by its own stride.
	const size_t copy = std::min(rowBytes, (size_t)frame->linesize[0]);
	uint8_t *dst = static_cast<uint8_t *>(bytes);
	for (long y = 0; y < height; y++)
		memcpy(dst + (size_t)y * rowBytes, frame->data[0] + (size_t)y * frame->linesize[0],
		       copy);

	output->DisplayVideoFrameSync(decklinkOutputFrame);
}

void DeckLinkDeviceInstance::PlayAudio(struct audio_data *frames)
{
	if (!output)
		return;
	uint32_t written = 0;
	// The count is in sample frames, not bytes: one frame is a 16-bit left and right pair.
	output->WriteAudioSamplesSync(frames->data[0], frames->frames, &written);
}
