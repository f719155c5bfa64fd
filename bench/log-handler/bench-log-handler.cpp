/* The log handler under load: four threads write 250,000 formatted lines each through
 * HandleLogMessage into the run's log file (every line written: "--unfiltered_log", so
 * nothing is collapsed), beside four threads writing the same lines with a time prefix by
 * fprintf, flushed per line like the handler's, under one mutex to a plain file.  Best of
 * three rounds each; prints lines per second and the ratio.
 * Usage: bench-log-handler [work folder] (default: bench-log-handler.work in the current
 * folder; removed afterwards). */
#include "log-handler.h"
#include "startup-options.h"

#include <util/base.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

static const int threads = 4;
static const int lines_per_thread = 250000;
static const char *const line_format = "output %d: sent frame %d, %d bytes, %.3f ms";

static void log_to(std::fstream *stream, const char *format, ...)
{
	va_list args;
	va_start(args, format);
	HandleLogMessage(LOG_INFO, format, args, stream);
	va_end(args);
}

template <typename Work> static double run_threads(Work work)
{
	auto start = std::chrono::steady_clock::now();
	std::vector<std::thread> pool;
	for (int t = 0; t < threads; t++)
		pool.emplace_back([&work, t] {
			for (int i = 0; i < lines_per_thread; i++)
				work(t, i);
		});
	for (std::thread &thread : pool)
		thread.join();
	return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

int main(int argc, char **argv)
{
	fs::path work = fs::absolute(argc > 1 ? argv[1] : "bench-log-handler.work");
	fs::remove_all(work);
	fs::create_directories(work / "tavi/logs");
	setenv("TAVI_CONFIG_ROOT", work.c_str(), 1);
	GetStartupOptions().unfiltered_log = true;

	double best_handler = 1e9, best_fprintf = 1e9;
	for (int round = 0; round < 3; round++) {
		std::fstream stream;
		CreateLogFile(stream);
		if (!stream.is_open()) {
			fprintf(stderr, "could not open the log file\n");
			return 1;
		}
		/* A million lines pass a log file's size limit; the figure is of writing them. */
		SetLogFileSizeLimit(UINT64_MAX);
		best_handler =
		    std::min(best_handler, run_threads([&](int t, int i) {
				     log_to(&stream, line_format, t, i, 1000 + i % 5000, i * 0.016);
			     }));
		base_set_log_handler(nullptr, nullptr);
		stream.close();
		fs::remove(work / "tavi/logs" / CurrentLogFileName());

		FILE *file = fopen((work / "plain.txt").c_str(), "w");
		std::mutex mutex;
		best_fprintf =
		    std::min(best_fprintf, run_threads([&](int t, int i) {
				     std::string time = TimeWithMilliseconds();
				     std::lock_guard<std::mutex> lock(mutex);
				     fprintf(file, "%s: ", time.c_str());
				     fprintf(file, line_format, t, i, 1000 + i % 5000, i * 0.016);
				     fputc('\n', file);
				     fflush(file);
			     }));
		fclose(file);
	}
	fs::remove_all(work);

	double lines = (double)threads * lines_per_thread;
	printf("HandleLogMessage, 4 threads: %.0f lines/s (%.3f s)\n", lines / best_handler,
	       best_handler);
	printf("fprintf under one mutex, 4 threads: %.0f lines/s (%.3f s)\n", lines / best_fprintf,
	       best_fprintf);
	printf("ratio HandleLogMessage / fprintf (lines per second): %.2f\n",
	       best_fprintf / best_handler);
	return 0;
}
