/* The texture encoder recording fixture over the Direct3D 11 module. */
#include "texture-encoder-core.h"

#include "d3d11-standin.h"
#include "key-relay-encoder.h"
#include "peer-process.h"
#include "zub-encoder.h"
#include "zub-encoder-internal.h"
#include "zub-module.h"
#include "zub-output.h"
#include "zub-video.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <sstream>
#include <thread>
#include <unistd.h>

namespace
{

// Runs a core on one scripted Direct3D 11 adapter, records a short FLV through a texture encoder
// and breaks the results down for the tests. StartCore has to come first, because Record uses the
// settings and the folder it makes, and TearDown gives both back. After a recording, CheckedSteps
// judges the order of the keyed-mutex steps, while ReadVideo asks ffprobe about the finished file
// through probe_output. Packets of the optional relay encoder are dropped, so the relay adds
// nothing to the file.
void drop_packet(void *, struct encoder_packet *) {}

} // namespace

// A failed ASSERT leaves this function but not its caller, so a test has to look for a fatal
// failure before it records. The adapter is scripted before the core starts and before video is
// reset on the Direct3D 11 module.
void texture_encoder_core::StartCore(
    uint32_t vendor, const std::vector<std::pair<std::string, std::string>> &modules)
{
	d3d11_standin_reset();
	struct d3d11_standin_adapter adapter;
	d3d11_standin_adapter_defaults(&adapter);
	adapter.vendor_id = vendor;
	d3d11_standin_add_adapter(&adapter);
	video_core_test::SetUp();
	for (const auto &m : modules) {
		zub_module_t *module = nullptr;
		ASSERT_EQ(zub_open_module(&module, m.first.c_str(), m.second.c_str()), 0)
		    << m.first;
		ASSERT_TRUE(zub_init_module(module)) << m.first;
	}
	register_key_relay_encoder();

	struct zub_video_info ovi = small_video(1280, 720);
	ovi.graphics_module = TAVI_GFX_D3D11_MODULE;
	ovi.fps_num = 30;
	ASSERT_EQ(zub_reset_video(&ovi), ZUB_VIDEO_SUCCESS);
	struct zub_audio_info ai = {48000, SPEAKERS_STEREO};
	ASSERT_TRUE(zub_reset_audio(&ai));
	// mkdtemp fills in the X's in place, hence a writable array. dir is set after it succeeded, so
	// an empty dir tells TearDown that there is no folder to remove.
	char tmpl[] = "/tmp/tavi-texenc-XXXXXX";
	ASSERT_NE(mkdtemp(tmpl), nullptr);
	dir = tmpl;
	settings = zub_data_create();
	zub_data_set_int(settings, "bitrate", 2500);
}

void texture_encoder_core::TearDown()
{
	zub_data_release(settings);
	video_core_test::TearDown();
	d3d11_standin_reset();
	if (!dir.empty()) {
		// rmdir removes empty folders only, so the recording has to go first.
		unlink(RecordingPath().c_str());
		rmdir(dir.c_str());
	}
}

// Returns whether the output started; a failure to create any of the four objects also gives
// false. The relay has no say in the result.
bool texture_encoder_core::Record(const char *video_encoder_id, bool with_relay)
{
	zub_encoder_t *video =
	    zub_video_encoder_create(video_encoder_id, "video", settings, nullptr);
	zub_encoder_t *relay =
	    zub_video_encoder_create("key_relay_encoder", "relay", nullptr, nullptr);
	zub_encoder_t *audio = zub_audio_encoder_create("ffmpeg_aac", "aac", nullptr, 0, nullptr);
	zub_data_t *os = zub_data_create();
	zub_data_set_string(os, "path", RecordingPath().c_str());
	zub_output_t *output = zub_output_create("flv_output", "record", os, nullptr);
	zub_data_release(os);
	bool ran = false;
	if (video && relay && audio && output) {
		zub_encoder_set_video(video, zub_get_video());
		zub_encoder_set_video(relay, zub_get_video());
		zub_encoder_set_audio(audio, zub_get_audio());
		zub_output_set_video_encoder(output, video);
		zub_output_set_audio_encoder(output, audio, 0);
		d3d11_standin_journal_clear();
		ran = zub_output_start(output);
		// Preparing the relay waits until the output has started. Both the start and the stop
		// below depend on this one flag, so they stay paired.
		const bool relaying = ran && with_relay && encoder_prepare_instance(relay);
		if (relaying)
			zub_encoder_start(relay, drop_packet, nullptr);
		if (ran) {
			std::this_thread::sleep_for(std::chrono::seconds(5));
			if (relaying)
				zub_encoder_stop(relay, drop_packet, nullptr);
			zub_output_stop(output);
			// Polls for at most 200 x 50 ms = 10 s until the output is inactive, so that the file
			// can be finished before the releases.
			for (int i = 0; i < 200 && zub_output_active(output); i++)
				std::this_thread::sleep_for(std::chrono::milliseconds(50));
		}
	}
	zub_output_release(output);
	zub_encoder_release(video);
	zub_encoder_release(relay);
	zub_encoder_release(audio);
	return ran;
}

std::map<std::string, int>
texture_encoder_core::CheckedSteps(const std::vector<std::string> &allowed)
{
	std::map<std::string, int> steps;
	for (const auto &entry : keyed_handoffs()) {
		SCOPED_TRACE(entry.first);
		/* Until its audio pair arrives the video encoder leaves the pictures alone, and
		 * the core releases each again with the next key; the protocol holds from a
		 * texture's first return to the core (key 0) on. */
		const auto first = std::find(entry.second.begin(), entry.second.end(), "R0");
		// A texture that never returned with key 0 gives an empty run and adds no steps.
		const std::vector<std::string> run(first, entry.second.end());
		EXPECT_EQ(first_unexpected_step(run, allowed), "");
		// Counts neighbouring pairs: R0 A0 R1 A1 adds one each to "R0 A0", "A0 R1" and "R1 A1".
		// Starting at 1 also covers an empty run.
		for (size_t i = 1; i < run.size(); i++)
			steps[run[i - 1] + " " + run[i]]++;
	}
	return steps;
}

int texture_encoder_core::StepCount(const std::map<std::string, int> &steps, const char *step)
{
	auto found = steps.find(step);
	return found == steps.end() ? 0 : found->second;
}

// Keyframe times are appended, so the caller passes an empty vector, whereas the picture count
// starts again from 0. If ffprobe fails, the count is 0 and the returned string empty.
std::string texture_encoder_core::ReadVideo(std::vector<double> *keyframes, int *pictures) const
{
	std::istringstream frames(
	    probe_output({"-select_streams", "v", "-show_entries", "frame=key_frame,pts_time",
			  "-of", "csv=p=0", RecordingPath()}));
	*pictures = 0;
	// Each line counts as a picture, but "0,0.067" adds no time while "1,0.000" adds 0.
	for (std::string line; std::getline(frames, line); (*pictures)++) {
		int key = 0;
		double time = 0;
		/* ffprobe writes the fields in its own order: key_frame first. */
		if (sscanf(line.c_str(), "%d,%lf", &key, &time) == 2 && key)
			keyframes->push_back(time);
	}
	std::string stream =
	    probe_output({"-select_streams", "v", "-show_entries", "stream=codec_name,width,height",
			  "-of", "csv=p=0", RecordingPath()});
	while (!stream.empty() && stream.back() == '\n')
		stream.pop_back();
	return stream;
}

std::string probe_output(const std::vector<std::string> &args)
{
	std::vector<std::string> cmd = {"ffprobe", "-v", "error"};
	cmd.insert(cmd.end(), args.begin(), args.end());
	peer::Result r = peer::run(cmd, 120000);
	return r.ok() ? r.output : "";
}
