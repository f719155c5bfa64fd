/* The picture and slide show records written into "image_source" and "slideshow" sources
 * and read back. */
#include "picture-source-params.h"
#include "param-settings.h"

// Writers gather their keys in a fresh settings object and pass it to zub_source_update, while the
// slide show reader fills its record straight from the source's settings.
static constexpr char kImageType[] = "image_source";
static constexpr char kSlideshowType[] = "slideshow";

zub_source_t *ImageSourceParam::CreateSource()
{
	zub_source_t *source = CreateRecordSource(kImageType, name);
	if (!source)
		return nullptr;
	DataPtr settings(zub_data_create());
	zub_data_set_string(settings.get(), "file", file.c_str());
	zub_source_update(source, settings.get());
	return source;
}

zub_source_t *SlideshowParam::CreateSource()
{
	return CreateAndWrite(kSlideshowType, *this, UpdateSlideshowSource);
}

bool UpdateSlideshowSource(zub_source_t *source, SlideshowParam param)
{
	DataPtr settings(zub_data_create());
	zub_data_t *s = settings.get();
	zub_data_set_string(s, "playback_behavior", "always_play");
	zub_data_set_string(s, "transition", "fade");
	zub_data_set_bool(s, "loop", param.loop);
	zub_data_set_bool(s, "hide", false);
	// Seconds become milliseconds here: 5 is stored as 5000. The reader does not divide again, so
	// a record just read holds 5000 and needs its seconds put back before it is written.
	zub_data_set_int(s, "slide_time", param.slide_seconds * 1000);
	zub_data_set_int(s, "transition_speed", 1000);
	zub_data_set_array(s, "files", param.files.get());
	zub_source_update(source, s);
	return true;
}

void ReadSlideshowParam(zub_source_t *source, SlideshowParam &param)
{
	DataPtr settings = SourceSettings(source);
	param.loop = zub_data_get_bool(settings.get(), "loop");
	param.slide_seconds = zub_data_get_int(settings.get(), "slide_time");
	// Adopt takes over the reference the getter returned; Share would add a second one that nobody
	// releases.
	param.files = DataArrayRef::Adopt(zub_data_get_array(settings.get(), "files"));
}
