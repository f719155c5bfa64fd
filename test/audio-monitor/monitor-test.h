/* Shared pieces of the audio monitoring tests: a core with 48 kHz stereo audio over the
 * scripted endpoint back end with one playback endpoint "spk" as the default, three
 * test source types (audio only, audio that must not monitor its own device, and audio
 * with asynchronous video), and pushes of planar blocks. */
#pragma once

#include "zub-internal.h"
#include "zub-source-internal.h"
#include "audio-monitor-internal.h"
#include "wasapi-script.h"
#include "log-capture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#define MONITOR_TEST_AUDIO "monitor_test_audio"
#define MONITOR_TEST_LOOPBACK "monitor_test_loopback"
#define MONITOR_TEST_AV "monitor_test_av"

class MonitorTest : public ::testing::Test
{
      protected:
	void SetUp() override;
	void TearDown() override;

	/* A public source of the type; device_id goes into its settings when given. */
	zub_source_t *make(const char *type, const char *device_id = nullptr);
	/* A stereo planar block of frames samples of value at ts. */
	void push(zub_source_t *source, uint32_t frames, float value, uint64_t ts);
	size_t monitors() const { return zub->audio.monitors.num; }

	LogCapture log_;
	std::vector<zub_source_t *> sources_;
};
