/* Shared fixture of the graphics-interface tests: a graphics object over the recording
 * backend, the backend's journal, and the log lines the interface wrote. */
#pragma once

#include "graphics/graphics-internal.h"
#include "log-capture.h"
#include "recording-backend.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

/* The recording backend as the tests open it themselves (dlopen), so its journal and
 * control record outlive each graphics object. */
struct RecordingBackend {
	void *handle = nullptr;
	rec_control_func control = nullptr;
	rec_reset_func reset = nullptr;
	rec_count_func count = nullptr;
	rec_line_func line = nullptr;
	rec_live_objects_func live_objects = nullptr;

	explicit RecordingBackend(const char *variant);
	~RecordingBackend();
	std::vector<std::string> journal() const;
	void clear_journal() const;
};

/* "<dir>/gfx-recording<suffix>.dll": the specified form of a module name. */
std::string backend_module(const char *suffix = "");

/* Formats a handle the way the journal does. */
std::string P(const void *ptr);

/* A graphics object over gfx-recording, entered on the test thread; the journal and the
 * log are cleared after creation.  TearDown checks that nothing leaked. */
class GraphicsTest : public ::testing::Test
{
      protected:
	void SetUp() override;
	void TearDown() override;

	/* Journal lines since the last clear that start with prefix. */
	std::vector<std::string> calls(const std::string &prefix = "") const;
	/* Device handle as the journal prints it. */
	std::string D() const { return P(graphics->device); }

	RecordingBackend backend{"gfx-recording"};
	LogCapture log;
	graphics_t *graphics = nullptr;
	long allocs_before = 0;
};
