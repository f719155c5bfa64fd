/* A stand-in for the parts of the core that the x264 encoder type calls: an encoder
 * object bound to a real raw video output, and settings forms that record what the type
 * builds.  Lets the type's record be driven without the core running. */
#pragma once

#include "zub-encoder.h"
#include "zub-properties.h"
#include "media-io/video-io.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

/* The encoder object the type's callbacks receive. */
struct zub_encoder {
	std::string name = "enc";
	video_t *video = nullptr;
	uint32_t width = 0;
	uint32_t height = 0;
	enum video_format preferred = VIDEO_FORMAT_NONE;
};

/* One recorded form control. */
struct zub_property {
	std::string name;
	std::string description;
	std::string kind; /* "bool", "int", "text", "list" */
	int min = 0, max = 0, step = 0;
	std::string suffix;
	bool visible = true;
	zub_property_modified_t modified = nullptr;
	std::vector<std::pair<std::string, std::string>> items; /* label, value */
};

struct zub_properties {
	std::vector<std::unique_ptr<zub_property>> list;
};
