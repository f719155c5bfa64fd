// The simulated card's output vertical interrupts at 60000/1001 Hz beside ffmpeg's
// real-time pacing of a test source at the same rate, in the same run: the spread of the
// intervals at which each hands a frame to its reader.
//   bench-aja-clock [frames]   (default 3600, one minute per side)
#include "aja-kit.h"
#include "ajasim.h"
#include "peer-process.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

namespace
{

double now_us()
{
	struct timespec ts;
	clock_gettime(CLOCK_MONOTONIC, &ts);
	return ts.tv_sec * 1e6 + ts.tv_nsec / 1e3;
}

struct Spread {
	double mean = 0, stddev = 0;
	int late = 0; /* intervals over one and a half nominal frames */
};

constexpr double kNominalUs = 1e6 * 1001.0 / 60000.0;

Spread spread(const std::vector<double> &times)
{
	Spread s;
	if (times.size() < 3)
		return s;
	std::vector<double> d;
	for (size_t i = 1; i < times.size(); i++)
		d.push_back(times[i] - times[i - 1]);
	for (double v : d)
		s.mean += v;
	s.mean /= double(d.size());
	for (double v : d) {
		s.stddev += (v - s.mean) * (v - s.mean);
		s.late += v > 1.5 * kNominalUs;
	}
	s.stddev = std::sqrt(s.stddev / double(d.size() - 1));
	return s;
}

/* Times at which the card's output interrupt woke a waiting reader. */
std::vector<double> card_times(int frames)
{
	ajasim::add_card("KONA 5", "BENCH");
	CNTV2Card card(0);
	card.SetVideoFormat(NTV2_FORMAT_1080p_5994_A, false, false, NTV2_CHANNEL1);
	card.WaitForOutputVerticalInterrupt(NTV2_CHANNEL1);
	std::vector<double> times;
	for (int i = 0; i <= frames; i++) {
		if (!card.WaitForOutputVerticalInterrupt(NTV2_CHANNEL1))
			break;
		times.push_back(now_us());
	}
	return times;
}

/* Times at which ffmpeg -re handed a whole 320x240 RGB frame to a reader. */
std::vector<double> ffmpeg_times(int frames)
{
	char dir[] = "/tmp/tavi-aja-clock-XXXXXX";
	if (!mkdtemp(dir))
		return {};
	const std::string fifo = std::string(dir) + "/frames";
	mkfifo(fifo.c_str(), 0600);
	peer::Options options;
	options.timeout_ms = (frames / 50 + 60) * 1000;
	options.stdout_path = fifo;
	peer::Result result;
	std::thread runner([&] {
		result = peer::run({"ffmpeg", "-v", "error", "-re", "-f", "lavfi", "-i",
				    "testsrc2=r=60000/1001:s=320x240", "-frames:v",
				    std::to_string(frames + 1), "-pix_fmt", "rgb24", "-f",
				    "rawvideo", "-"},
				   options);
	});
	std::vector<double> times;
	int fd = open(fifo.c_str(), O_RDONLY);
	const size_t frame_size = 320 * 240 * 3;
	std::vector<char> buf(frame_size);
	size_t have = 0;
	while (fd >= 0) {
		ssize_t n = read(fd, buf.data() + have, frame_size - have);
		if (n <= 0)
			break;
		have += size_t(n);
		if (have == frame_size) {
			times.push_back(now_us());
			have = 0;
		}
	}
	if (fd >= 0)
		close(fd);
	runner.join();
	unlink(fifo.c_str());
	rmdir(dir);
	if (!result.ok())
		fprintf(stderr, "ffmpeg failed (exit %d)\n", result.exit_status);
	return times;
}

} // namespace

int main(int argc, char **argv)
{
	const int frames = argc > 1 ? atoi(argv[1]) : 3600;
	printf("%d output vertical interrupts at 60000/1001 Hz (nominal interval %.1f us)\n",
	       frames, kNominalUs);
	std::vector<double> card = card_times(frames);
	std::vector<double> ff = ffmpeg_times(frames);
	Spread c = spread(card), f = spread(ff);
	printf("simulated card: %zu intervals, mean %.1f us, standard deviation %.1f us, %d late\n",
	       card.size() ? card.size() - 1 : 0, c.mean, c.stddev, c.late);
	printf("ffmpeg -re:     %zu intervals, mean %.1f us, standard deviation %.1f us, %d late\n",
	       ff.size() ? ff.size() - 1 : 0, f.mean, f.stddev, f.late);
	if (f.stddev > 0)
		printf("ratio (card / ffmpeg standard deviation): %.3f\n", c.stddev / f.stddev);
	return card.size() > 2 && ff.size() > 2 ? 0 : 1;
}
