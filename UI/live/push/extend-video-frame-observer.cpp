// The master engine's camera frames, taken from the studio's frame queue.
#include "extend-video-frame-observer.h"

#include "video-frame-queue.h"

#include "util/base.h"

#include <cstring>

CExtendVideoFrameObserver::CExtendVideoFrameObserver() : buffer_(VideoFrameQueue::kBufferSize)
{
}

bool CExtendVideoFrameObserver::onCaptureVideoFrame(agora::media::VideoFrame &frame)
{
	int size = (int)buffer_.size();
	if (!VideoFrameQueue::Instance()->Pop(buffer_.data(), size))
		return false;
	const size_t luma = (size_t)frame.width * (size_t)frame.height;
	const size_t wanted = luma * 3 / 2;
	/* A queued frame of another size would be read past its end or copied misplaced. */
	if (frame.width <= 0 || frame.height <= 0 || (size_t)size != wanted) {
		if (!mismatch_logged_.exchange(true))
			blog(LOG_WARNING,
			     "CExtendVideoFrameObserver: queued frame of %d bytes, the engine's "
			     "frame %dx%d needs %zu; frames are skipped until they agree",
			     size, frame.width, frame.height, wanted);
		return false;
	}
	memcpy(frame.yBuffer, buffer_.data(), luma);
	memcpy(frame.uBuffer, buffer_.data() + luma, luma / 4);
	memcpy(frame.vBuffer, buffer_.data() + luma * 5 / 4, luma / 4);
	frame.yStride = frame.width;
	frame.uStride = frame.width / 2;
	frame.vStride = frame.width / 2;
	frame.type = 0;
	frame.rotation = 0;
	frame.renderTimeMs = 0;
	return true;
}
