/* The core started once for a widget test program on the built OpenGL module (headless
 * Mesa) with the media module loaded, the configuration root in a folder of its own; and
 * clips made by ffmpeg. */
#pragma once

#include <string>
#include <vector>

/* The folder of the run's configuration root (removed at the end of the run). */
const std::string &media_core_root();

/* Makes name in folder with ffmpeg from the arguments; true when it was written. */
bool make_clip(const std::string &folder, const std::vector<std::string> &args,
	       const std::string &name);
