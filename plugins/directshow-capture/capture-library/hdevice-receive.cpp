/* Sample delivery of an HDevice on the sinks' streaming threads: raw samples handed to the
 * callbacks in place, encoded ones collected into whole frames between timestamped
 * samples; the StreamCam's rotation, the HDR watch and media type changes on the way. */
#include "device-vendor.hpp"
#include "hdevice.hpp"
#include "log.hpp"

namespace DShow
{

// A size equal to the limit still passes. Video and audio threads may both get here at once; the
// atomic exchange lets just one of them see the old false, so the warning comes out a single time.
bool HDevice::SizeAllowed(size_t size)
{
	if (size <= maxSampleBytes)
		return true;
	if (!sizeWarned.exchange(true))
		Warning(L"Dropped %zu bytes of a sample or frame larger than %zu bytes", size,
			maxSampleBytes);
	return false;
}

void HDevice::Receive(bool video, IMediaSample *sample)
{
	// Both tests rely on the order of the enumerators: formats from MJPEG on, and from AAC on, are
	// collected as encoded, and those before them go out sample by sample.
	bool encoded = video ? (int)videoConfig.deliveredFormat >= (int)VideoFormat::MJPEG
			     : (int)audioConfig.format >= (int)AudioFormat::AAC;
	const bool empty = video ? !videoConfig.callback : !audioConfig.callback;
	if (!sample || empty || reactivatePending)
		return;

	long rotation = 0;
	if (video) {
		if (streamCamRotation) {
			ComPtr<IAMCameraControl> camera;
			LONG roll = 0, flags = 0;
			if (SUCCEEDED(QueryAs(videoFilter.Get(), IID_IAMCameraControl, camera)) &&
			    SUCCEEDED(camera->Get(CameraControl_Roll, &roll, &flags)))
				rotation = roll;
		}
		ComPtr<IKsPropertySet> props;
		if (videoConfig.hdrChangedCallback &&
		    SUCCEEDED(QueryAs(videoFilter.Get(), IID_IKsPropertySet, props))) {
			bool hdr = IsHDRInput(props);
			// The new state is stored before the callback runs. The sample that revealed the
			// change is dropped, and reactivatePending then stops every later sample of both sides
			// at the top of Receive.
			if (hdr != hdrState) {
				hdrState = hdr;
				videoConfig.hdrChangedCallback();
				reactivatePending = true;
				return;
			}
		}
	}

	AM_MEDIA_TYPE *changed = nullptr;
	// GetMediaType gives S_OK only when the type differs from the previous sample's, and S_FALSE
	// otherwise. The change is applied before the data is sent, so a raw sample goes out under its
	// new type.
	if (sample->GetMediaType(&changed) == S_OK && changed) {
		if (video) {
			videoMediaType = *changed;
			VideoMediaTypeChanged();
		} else {
			audioMediaType = *changed;
			AudioMediaTypeChanged();
		}
		DeleteMediaType(changed);
	}

	LONG length = sample->GetActualDataLength();
	BYTE *data = nullptr;
	if (length <= 0 || FAILED(sample->GetPointer(&data)) || !data)
		return;
	size_t size = (size_t)length;
	REFERENCE_TIME startTime = 0, stopTime = 0;
	bool timed = SUCCEEDED(sample->GetTime(&startTime, &stopTime));
	if (!SizeAllowed(size))
		return;

	if (!encoded) {
		Send(video, data, size, startTime, stopTime, rotation);
		return;
	}

	EncodedData &frame = video ? encodedVideo : encodedAudio;
	// A timestamp marks the first piece of a new frame, so the collected bytes go out with the old
	// times before those are replaced. Pieces of 1000 (timed), 500 and 500 bytes leave as one
	// frame of 2000 when the next timed sample arrives.
	if (timed) {
		if (!frame.overflow)
			Send(video, frame.bytes.data(), frame.bytes.size(), frame.lastStartTime,
			     frame.lastStopTime, rotation);
		frame.bytes.clear();
		frame.overflow = false;
		frame.lastStartTime = startTime;
		frame.lastStopTime = stopTime;
	}
	if (frame.overflow)
		return;
	// A frame that would pass the limit is given up whole: its bytes go now, and the flag discards
	// its remaining pieces until a timed sample clears it.
	if (!SizeAllowed(frame.bytes.size() + size)) {
		frame.bytes.clear();
		frame.overflow = true;
		return;
	}
	frame.bytes.insert(frame.bytes.end(), data, data + size);
}

void HDevice::Send(bool video, unsigned char *data, size_t size, long long startTime,
		   long long stopTime, long rotation)
{
	// The first timed sample finds nothing collected yet; this keeps the callback from getting an
	// empty frame.
	if (!size)
		return;
	if (video)
		videoConfig.callback(videoConfig, data, size, startTime, stopTime, rotation);
	else
		audioConfig.callback(audioConfig, data, size, startTime, stopTime);
}

} // namespace DShow
