// tavi-ftl-ingest: the test ingest as a program, for trying the FTL output by hand.
//
// Usage: tavi-ftl-ingest <stream key> <h264 file> [port]
// Runs until interrupted, then prints what it received.
#include "ftl-ingest.h"

#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char **argv)
{
	if (argc < 3) {
		fprintf(stderr, "usage: %s <stream key> <h264 file> [port]\n", argv[0]);
		return 2;
	}
	FtlIngestOptions options;
	options.key = argv[1];
	options.h264_path = argv[2];
	options.port = argc > 3 ? atoi(argv[3]) : 8084;

	sigset_t stop_signals;
	sigemptyset(&stop_signals);
	sigaddset(&stop_signals, SIGINT);
	sigaddset(&stop_signals, SIGTERM);
	pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

	FtlIngest ingest(options);
	if (!ingest.start()) {
		fprintf(stderr, "could not listen on 127.0.0.1:%d or write %s\n", options.port,
			argv[2]);
		return 1;
	}
	printf("listening on 127.0.0.1:%d\n", ingest.port());
	fflush(stdout);
	int sig = 0;
	sigwait(&stop_signals, &sig);
	ingest.stop();
	printf("sessions %d, refused keys %d, video frames %lld (%lld units), opus packets %lld\n",
	       ingest.sessions(), ingest.refused(), ingest.video_frames(), ingest.video_units(),
	       ingest.opus_packets());
	return 0;
}
