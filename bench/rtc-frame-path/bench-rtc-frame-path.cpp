/* bench-rtc-frame-path [frames]: moves studio frames through VideoFrameQueue into
 * CExtendVideoFrameObserver's camera callback (push, pop into the capture buffer, copy of
 * the three planes into the engine's frame), and copies the same bytes with one plain
 * memcpy per frame into a buffer of the same size, alternating rounds in one run.  Prints
 * nanoseconds per frame for both and their ratio, per picture size. */
#include "extend-video-frame-observer.h"
#include "video-frame-queue.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace
{

using Clock = std::chrono::steady_clock;

double NsPerFrame(Clock::duration d, int frames)
{
	return (double)std::chrono::duration_cast<std::chrono::nanoseconds>(d).count() / frames;
}

void Run(int width, int height, int frames)
{
	const size_t size = (size_t)width * height * 3 / 2;
	std::vector<uint8_t> studio(size);
	for (size_t i = 0; i < size; i++)
		studio[i] = (uint8_t)(i * 13 + i / 977);
	std::vector<uint8_t> planes(size), copy(size);
	agora::media::VideoFrame frame;
	frame.width = width;
	frame.height = height;
	frame.yBuffer = planes.data();
	frame.uBuffer = planes.data() + (size_t)width * height;
	frame.vBuffer = planes.data() + (size_t)width * height * 5 / 4;

	VideoFrameQueue *queue = VideoFrameQueue::Instance();
	queue->SetFormat(width, height);
	CExtendVideoFrameObserver observer;

	std::vector<double> ours, plain;
	int failures = 0;
	for (int round = 0; round < 5; round++) {
		const auto a = Clock::now();
		for (int i = 0; i < frames; i++) {
			queue->Push(studio.data(), size);
			failures += !observer.onCaptureVideoFrame(frame);
		}
		const auto b = Clock::now();
		for (int i = 0; i < frames; i++) {
			memcpy(copy.data(), studio.data(), size);
			__asm__ __volatile__("" : : "r"(copy.data()) : "memory");
		}
		const auto c = Clock::now();
		ours.push_back(NsPerFrame(b - a, frames));
		plain.push_back(NsPerFrame(c - b, frames));
	}
	std::sort(ours.begin(), ours.end());
	std::sort(plain.begin(), plain.end());
	const bool same = memcmp(planes.data(), studio.data(), size) == 0;
	printf("%dx%d: queue+callback %.0f ns/frame, memcpy %.0f ns/frame, ratio %.2f%s\n", width,
	       height, ours[2], plain[2], ours[2] / plain[2],
	       failures || !same ? " (FRAMES LOST OR DIFFERENT)" : "");
}

} // namespace

int main(int argc, char **argv)
{
	const int frames = argc > 1 ? std::max(1, atoi(argv[1])) : 500;
	printf("bench-rtc-frame-path: %d frames per round, median of 5 rounds\n", frames);
	Run(640, 360, frames);
	Run(1280, 720, frames);
	return 0;
}
