/* The process-wide command-line options and marker-file flags.  The entry writes them once
 * before anything reads them; afterwards the log handler, the global settings, the
 * single-instance name and the main window read them from any thread. */
#pragma once

#include <string>

struct StartupOptions {
	bool portable = false;
	bool multi = false;
	bool verbose = false;
	bool always_on_top = false;
	bool unfiltered_log = false;
	bool start_streaming = false;
	bool start_recording = false;
	bool start_replay_buffer = false;
	bool start_virtual_cam = false;
	bool minimize_to_tray = false;
	bool studio_mode = false;
	bool allow_opengl = false;
	bool disable_updater = false;
	bool disable_missing_files_check = false;
	bool disable_high_dpi_scaling = false;

	std::string collection; /* "--collection": the scene collection's name */
	std::string profile;    /* "--profile": the profile's name */
	std::string scene;      /* "--scene": the scene to make current */
};

/* The one record.  Written by the entry before other threads start (and by tests between
 * runs); read freely afterwards. */
StartupOptions &GetStartupOptions();
