// Record probe: the core with its modules from the run tree records a moving colour
// picture and a sine through x264 (CBR, 1 s keyframes) and AAC into an FLV file with the
// "flv_output" type.  ffprobe then reads the file.
//
// Usage: tavi-record-probe OUTPUT.flv [seconds] [fail-at-frame]
//   seconds        length of the recording (default 5)
//   fail-at-frame  the video encode call that fails, ending the file with an encoder
//                  error (default 0: none)
// Prints "record-probe: frames <n> stop <code>" and exits 0 when the output ended as expected.
#include "record-session.h"

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char **argv)
{
	if (argc < 2) {
		fprintf(stderr, "usage: %s OUTPUT.flv [seconds] [fail-at-frame]\n", argv[0]);
		return 2;
	}
	RecordConfig config;
	const int seconds = argc > 2 ? atoi(argv[2]) : 5;
	config.fail_at_frame = argc > 3 ? atoi(argv[3]) : 0;

	RecordSession session;
	if (!session.start("en-US", run_tree_root()) || !session.open_media(config)) {
		fprintf(stderr, "core, modules or encoders failed to start\n");
		return 1;
	}

	zub_data_t *settings = zub_data_create();
	zub_data_set_string(settings, "path", argv[1]);
	zub_output_t *output = session.create_output("flv_output", "record probe", settings);
	zub_data_release(settings);
	if (!zub_output_start(output)) {
		fprintf(stderr, "flv_output failed to start: %s\n",
			zub_output_get_last_error(output) ? zub_output_get_last_error(output) : "");
		return 1;
	}

	const int frames = seconds * (int)config.fps;
	int pushed = 0;
	for (; pushed < frames && zub_output_active(output); pushed++) {
		if (!session.push_frames(1))
			break;
	}
	/* The encoder holds back a few dozen pictures; more pictures push them out. */
	for (int extra = 0; extra < 90 && zub_output_active(output) &&
			    zub_output_get_total_frames(output) < frames;
	     extra++)
		session.push_frames(1);

	const bool ended =
	    config.fail_at_frame ? session.wait_inactive(10000) : session.stop_and_wait(10000);
	printf("record-probe: frames %d stop %d\n", pushed, session.stop_code());
	if (!ended)
		return 1;
	const int expected = config.fail_at_frame ? ZUB_OUTPUT_ENCODE_ERROR : ZUB_OUTPUT_SUCCESS;
	return session.stop_code() == expected ? 0 : 1;
}
