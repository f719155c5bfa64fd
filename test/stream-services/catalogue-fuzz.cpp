// Fuzz entry: the catalogue reader and every lookup the common service makes in it.
#include "catalogue.h"

#include <cstddef>
#include <cstdint>
#include <string>

// Turns arbitrary bytes into a catalogue and runs the lookups on each entry of the result, ending
// early when the parser rejects the text.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	// The copy supplies the terminating zero; a zero byte inside the input ends the text early.
	std::string text(reinterpret_cast<const char *>(data), size);
	json_t *services = catalogue_parse(text.c_str());
	if (!services)
		return 0;

	// The last format has a zero denominator, which reaches the rate comparison.
	static const services_video_format formats[] = {
	    {30, 1, 1280, 720}, {30000, 1001, 1920, 1080}, {60, 1, 1920, 1080}, {1, 0, 0, 0}};
	size_t i;
	json_t *service;
	json_array_foreach(services, i, service)
	{
		const char *new_name = nullptr;
		const char *name = catalogue_string(service, "name");
		catalogue_find_service(services, name ? name : "Twitch", &new_name);
		json_t *recommended = json_object_get(service, "recommended");
		catalogue_resolutions(recommended);
		for (const services_video_format &format : formats)
			catalogue_video_cap(recommended, &format);
		catalogue_int(recommended, "max fps", 0);
	}
	json_decref(services);
	return 0;
}
