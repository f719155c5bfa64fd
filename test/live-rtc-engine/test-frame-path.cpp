/* Studio frames into the master engine: the two-buffer queue, the camera observer's
 * checks, and a picture through the stand-in's capture thread into the engine's planes. */
#include "rtc-engine-fixture.h"

#include "extend-video-frame-observer.h"
#include "media-log-fixture.h"
#include "video-frame-queue.h"

#include <vector>

namespace
{

// Fills an I420-sized buffer, luma plus two quarter planes. i * 7 alone repeats every 256 bytes; i
// / 4096 adds one per 4096 bytes, so byte 0 is seed and byte 4096 is seed + 1, and a block copied
// to the wrong place shows up. Different seeds differ at every byte.
std::vector<uint8_t> Picture(int width, int height, uint8_t seed)
{
	std::vector<uint8_t> bytes((size_t)width * height * 3 / 2);
	for (size_t i = 0; i < bytes.size(); i++)
		bytes[i] = (uint8_t)(i * 7 + seed + i / 4096);
	return bytes;
}

class FramePath : public ::testing::Test
{
      protected:
	void SetUp() override
	{
		/* The queue is process-wide: start each test empty. */
		queue()->SetFormat(64, 32);
		// As large as a queue buffer, because Pop keeps a frame that does not fit and a smaller
		// sink would leave it for the test.
		std::vector<uint8_t> sink(VideoFrameQueue::kBufferSize);
		int capacity = (int)sink.size();
		// Pop writes the frame size into capacity, so the full size is restored before each
		// further pop.
		while (queue()->Pop(sink.data(), capacity))
			capacity = (int)sink.size();
		// Tests count logged lines, so those from earlier tests have to go.
		ClearLoggedLines();
	}
	void TearDown() override { ReleaseMaster(); }
	static VideoFrameQueue *queue() { return VideoFrameQueue::Instance(); }
	/* Pops into a buffer of capacity bytes: the bytes, or empty with ok false. */
	static std::vector<uint8_t> pop(int &capacity, bool &ok)
	{
		// A negative capacity would turn into a huge size_t here; it becomes an empty buffer
		// instead.
		std::vector<uint8_t> out((size_t)std::max(capacity, 0));
		ok = queue()->Pop(out.data(), capacity);
		if (ok)
			out.resize((size_t)capacity);
		return ok ? out : std::vector<uint8_t>();
	}
};

/* An engine frame of width × height with planes the test owns. */
struct EngineFrame {
	std::vector<uint8_t> planes;
	agora::media::VideoFrame frame;
	// The planes start as 0xEE so that an untouched frame can be recognised. For 64x32, U starts
	// at byte 2048 and V at 2560 of 3072. The frame points into planes, so a copied EngineFrame
	// would still point at the original's bytes.
	EngineFrame(int width, int height) : planes((size_t)width * height * 3 / 2, 0xEE)
	{
		frame.width = width;
		frame.height = height;
		frame.yBuffer = planes.data();
		frame.uBuffer = planes.data() + (size_t)width * height;
		frame.vBuffer = planes.data() + (size_t)width * height * 5 / 4;
	}
};

} // namespace

TEST_F(FramePath, QueueKeepsTheTwoNewestFramesAndHoldsOnAShortDestination)
{
	const int size = queue()->SetFormat(64, 32);
	ASSERT_EQ(size, 64 * 32 * 3 / 2);
	bool ok = true;
	int capacity = size;
	pop(capacity, ok);
	EXPECT_FALSE(ok) << "no frame queued";

	const std::vector<uint8_t> a = Picture(64, 32, 1), b = Picture(64, 32, 2),
				   c = Picture(64, 32, 3);
	// Three pushes into two buffers: c takes the place of a, leaving b and c.
	queue()->Push(a.data(), a.size());
	queue()->Push(b.data(), b.size());
	queue()->Push(c.data(), c.size());

	// One byte short, 3071 of 3072: the pop fails, reports the needed size and leaves b queued.
	capacity = size - 1;
	pop(capacity, ok);
	EXPECT_FALSE(ok);
	EXPECT_EQ(capacity, size) << "a short destination learns the frame size";

	capacity = size;
	EXPECT_EQ(pop(capacity, ok), b) << "the oldest frame was dropped, the short pop kept b";
	capacity = size;
	EXPECT_EQ(pop(capacity, ok), c);
	capacity = size;
	pop(capacity, ok);
	EXPECT_FALSE(ok);

	/* Too long for a buffer: a zeroed frame takes its place. */
	std::vector<uint8_t> huge(VideoFrameQueue::kBufferSize + 1, 0x55);
	// The zeroed frame has the format's 3072 bytes, not the pushed length.
	queue()->Push(huge.data(), huge.size());
	capacity = size;
	EXPECT_EQ(pop(capacity, ok), std::vector<uint8_t>((size_t)size, 0));
}

TEST_F(FramePath, CameraCallbackAnswersFalseWithoutAFrameOrWithAnotherSize)
{
	CExtendVideoFrameObserver observer;
	EngineFrame engine(64, 32);
	EXPECT_FALSE(observer.onCaptureVideoFrame(engine.frame));

	/* The queued frame is smaller than the engine's: nothing is copied. */
	queue()->SetFormat(32, 16);
	const std::vector<uint8_t> small = Picture(32, 16, 9);
	// Two mismatches in a row, since a single one could not tell logging once from logging per
	// frame.
	for (int i = 0; i < 2; i++) {
		queue()->Push(small.data(), small.size());
		EXPECT_FALSE(observer.onCaptureVideoFrame(engine.frame));
	}
	EXPECT_EQ(engine.planes, std::vector<uint8_t>(engine.planes.size(), 0xEE));
	EXPECT_EQ(LinesWith("frames are skipped until they agree").size(), 1u)
	    << "the mismatch is logged once";

	// The same observer must recover once the sizes agree: an earlier mismatch may not block later
	// frames.
	queue()->SetFormat(64, 32);
	const std::vector<uint8_t> fits = Picture(64, 32, 4);
	queue()->Push(fits.data(), fits.size());
	ASSERT_TRUE(observer.onCaptureVideoFrame(engine.frame));
	EXPECT_EQ(engine.planes, fits);
	// EngineFrame leaves the strides alone, so these values come from the callback: the luma
	// width, and half of it for each chroma plane.
	EXPECT_EQ(engine.frame.yStride, 64);
	EXPECT_EQ(engine.frame.uStride, 32);
	EXPECT_EQ(engine.frame.vStride, 32);
	EXPECT_EQ(engine.frame.type, 0);
}

TEST_F(FramePath, PushedPictureReachesTheEnginesPlanesByteForByte)
{
	CAgoraObject *object = CAgoraObject::GetAgoraObject(kTestAppId);
	agora::rtc::IRtcEngine *engine = object->GetEngine();
	ASSERT_NE(engine, nullptr);
	ASSERT_TRUE(object->SetVideoEncoderConfiguration(640, 360, 800));
	ASSERT_TRUE(object->SetCameraIndexParam(true));

	queue()->SetFormat(640, 360);
	const std::vector<uint8_t> picture = Picture(640, 360, 42);
	queue()->Push(picture.data(), picture.size());
	// The capture thread fills the planes on its own schedule, so the test waits for a filled
	// frame rather than a fixed time.
	ASSERT_TRUE(process_events_until([&] { return rtc_test::last_capture(engine).filled >= 1; }));
	const rtc_test::CaptureRecord capture = rtc_test::last_capture(engine);
	EXPECT_EQ(capture.width, 640);
	EXPECT_EQ(capture.height, 360);
	EXPECT_TRUE(capture.i420 == picture) << "the engine's planes differ from the picture";

	/* Switched off, the engine stops asking. */
	ASSERT_TRUE(object->SetCameraIndexParam(false));
	// Read only after the switch-off, so requests made before it are not counted against the
	// engine.
	const int asked = rtc_test::last_capture(engine).asked;
	queue()->Push(picture.data(), picture.size());
	QElapsedTimer t;
	t.start();
	// The condition is just elapsed time: events run for about 200 ms with a frame waiting in the
	// queue, and a single further request would raise asked.
	process_events_until([&] { return t.elapsed() > 200; });
	EXPECT_EQ(rtc_test::last_capture(engine).asked, asked);
}
