/* The dialog answers read into the parameter records, the records handed to the edit
 * dialogs, and the media-log texts of added sources. */
#include "source-answers.h"

#include "source-params.h"
#include "zub-wrappers.h"

#include <util/redact.h>

#include <sys/types.h>

#include <cstdarg>
#include <cstdio>
#include <vector>

// The names are literals the caller must not free. Camera, image, both screen kinds and unknown
// numbers give null, so the result needs a check before use.
const char *SourceKindDialog(unsigned kind)
{
	switch (kind) {
	case kKindText:
		return "CWndSourceText";
	case kKindSlideshow:
		return "CWndSourceSlide";
	case kKindLocalVideo:
		return "CWndSourceLocalVideo";
	case kKindNetVideo:
		return "CWndSourceNetVideo";
	case kKindWindowCapture:
		return "CWndSourceCapWindows";
	default:
		return nullptr;
	}
}

static std::string StringOf(zub_data_t *data, const char *key)
{
	// A std::string must not be built from a null pointer, so a null value becomes the empty
	// string.
	const char *value = zub_data_get_string(data, key);
	return value ? value : "";
}

static DataArrayRef ArrayOf(zub_data_t *data, const char *key)
{
	// Adopt takes over the reference that the get call returns, so nothing is released here.
	return DataArrayRef::Adopt(zub_data_get_array(data, key));
}

void FillCameraParam(zub_data_t *answer, CameraSourceParam &param)
{
	param.device_id = StringOf(answer, "camera");
	param.resolution = StringOf(answer, "resolution");
}

void FillTextParam(zub_data_t *answer, TextSourceParam &param)
{
	param.text = StringOf(answer, "text");
	param.font_face = StringOf(answer, "font_name");
	param.font_size = (int32_t)zub_data_get_int(answer, "font_size");
	// The settings hold 64-bit integers and the cast keeps the low 32 bits, so a colour stored as
	// -1 reads as 0xFFFFFFFF, with all four bytes intact.
	param.color = (uint32_t)zub_data_get_int(answer, "text_color");
	param.transparency = (int32_t)zub_data_get_int(answer, "text_alpha");
	param.vertical = zub_data_get_int(answer, "layout_v") != 0;
	// The speed arrives as "slode_speed" but TextDialogData hands it back as "text_speed". The two
	// keys belong to different directions and are not interchangeable.
	param.slide_speed = (int32_t)zub_data_get_int(answer, "slode_speed");
}

void FillSlideshowParam(zub_data_t *answer, SlideshowParam &param)
{
	param.loop = zub_data_get_bool(answer, "loop");
	param.slide_seconds = zub_data_get_int(answer, "times");
	// The answer names the list "array_image", while SlideshowDialogData passes it back as
	// "array". The play list has the same split with "array_file".
	param.files = ArrayOf(answer, "array_image");
}

void FillLocalVideoParam(zub_data_t *answer, MediaSourceParam &param)
{
	param.is_local_file = zub_data_get_bool(answer, "local_file");
	param.index = (int32_t)zub_data_get_int(answer, "start_index");
	param.files = ArrayOf(answer, "array_file");
}

// Only the address comes from the answer; the other values are fixed or passed in. The clock is
// not read here, so the same arguments give the same record. Fields not assigned here keep what
// the record had.
void FillNetVideoParam(zub_data_t *answer, int64_t now, MediaSourceParam &param)
{
	param.is_local_file = false;
	param.edit = true;
	param.tavi = false;
	param.start_time = now;
	param.input = StringOf(answer, "url");
}

void FillWindowCaptureParam(zub_data_t *answer, WindowCaptureParam &param)
{
	param.cursor = zub_data_get_bool(answer, "cursor");
	param.visible = zub_data_get_bool(answer, "visible");
	// "windows_des" goes into window and "windows_name" into window_name; WindowCaptureAddedEvent
	// logs them in that same pairing, as wnd_des and wnd_name.
	param.window = StringOf(answer, "windows_des");
	param.window_name = StringOf(answer, "windows_name");
	param.method = (int32_t)zub_data_get_int(answer, "method");
}

void FillGameCaptureParam(zub_data_t *answer, GameCaptureParam &param)
{
	param.capture_cursor = zub_data_get_bool(answer, "cursor");
	param.anti_cheat_hook = zub_data_get_bool(answer, "hook");
	param.window = StringOf(answer, "windows_des");
	param.window_name = StringOf(answer, "windows_name");
}

zub_data_t *TextDialogData(const TextSourceParam &param)
{
	zub_data_t *data = zub_data_create();
	zub_data_set_string(data, "text", param.text.c_str());
	zub_data_set_int(data, "text_color", param.color);
	zub_data_set_int(data, "text_alpha", param.transparency);
	zub_data_set_int(data, "text_speed", param.slide_speed);
	zub_data_set_string(data, "font_name", param.font_face.c_str());
	zub_data_set_int(data, "font_size", param.font_size);
	return data;
}

zub_data_t *LocalVideoDialogData(const MediaSourceParam &param)
{
	zub_data_t *data = zub_data_create();
	zub_data_set_array(data, "array", param.files.get());
	zub_data_set_int(data, "start_index", param.index);
	return data;
}

zub_data_t *NetVideoDialogData(const MediaSourceParam &param)
{
	zub_data_t *data = zub_data_create();
	zub_data_set_string(data, "url", param.url.c_str());
	return data;
}

zub_data_t *SlideshowDialogData(const SlideshowParam &param)
{
	zub_data_t *data = zub_data_create();
	zub_data_set_int(data, "times", param.slide_seconds);
	zub_data_set_array(data, "array", param.files.get());
	return data;
}

zub_data_t *GameCaptureDialogData(const GameCaptureParam &param)
{
	zub_data_t *data = zub_data_create();
	zub_data_set_bool(data, "cursor", param.capture_cursor);
	zub_data_set_bool(data, "hook", param.anti_cheat_hook);
	zub_data_set_string(data, "windows_des", param.window.c_str());
	return data;
}

MonitorCaptureParam ScreenCaptureParam()
{
	// Position and size stay at the record's own defaults, and IsRegion later tells the two kinds
	// apart when the event is built.
	MonitorCaptureParam param;
	param.monitor = 0;
	param.capture_cursor = true;
	param.compatibility = true;
	return param;
}

MonitorCaptureParam RegionCaptureParam(int x, int y, int width, int height)
{
	// Starting from the screen record keeps monitor, cursor and compatibility the same for both
	// kinds; a change there reaches regions too.
	MonitorCaptureParam param = ScreenCaptureParam();
	param.x = x;
	param.y = y;
	param.width = width;
	param.height = height;
	return param;
}

std::string FormatMediaLogText(const char *format, ...)
{
	constexpr size_t kBufferSize = 1024;
	va_list args;
	va_start(args, format);
	// A va_list cannot be walked twice, so the measuring pass uses a copy and the writing pass the
	// original. Each needs its own va_end, on the failure path as well.
	va_list copy;
	va_copy(copy, args);
	const int needed = vsnprintf(nullptr, 0, format, copy);
	va_end(copy);
	if (needed < 0) {
		va_end(args);
		return std::string();
	}
	// vsnprintf returns the length without the terminator, hence the extra byte.
	std::vector<char> text((size_t)needed + 1);
	vsnprintf(text.data(), text.size(), format, args);
	va_end(args);

	size_t length = (size_t)needed;
	if (length >= kBufferSize) {
		/* A cut inside a character would send half of it: back off to where the
		 * character the cut falls in begins. */
		length = kBufferSize - 1;
		// text[length] is the first byte dropped. While it is a UTF-8 continuation byte
		// (10xxxxxx), its character began earlier, so the cut moves back to the lead byte, which
		// is dropped too. Example: a three-byte character at 1022 to 1024 moves the cut from 1023
		// to 1022.
		while (length > 0 && ((unsigned char)text[length] & 0xC0) == 0x80)
			length--;
	}
	return std::string(text.data(), length);
}

AddSourceEvent CameraAddedEvent(const CameraSourceParam &param)
{
	return {"add_camera", FormatMediaLogText("name:%s, res:%s", param.device_id.c_str(),
						 param.resolution.c_str())};
}

AddSourceEvent TextAddedEvent(const TextSourceParam &param)
{
	// The text comes first, so a long one pushes the rest out: with 2000 ASCII bytes the result is
	// "text:" and 1018 of them, without font or size.
	return {"add_text", FormatMediaLogText("text:%s, font:%s, size:%d", param.text.c_str(),
					       param.font_face.c_str(), (int)param.font_size)};
}

AddSourceEvent ImageAddedEvent(const std::string &path)
{
	return {"add_image", FormatMediaLogText("path:%s", path.c_str())};
}

AddSourceEvent SlideshowAddedEvent(const SlideshowParam &param)
{
	// %zd expects a signed size, hence the cast of the count.
	return {"add_slide", FormatMediaLogText("num:%zd", (ssize_t)param.files.size())};
}

AddSourceEvent LocalVideoAddedEvent(const MediaSourceParam &param)
{
	return {"add_loacal_video", FormatMediaLogText("name:%d, size:%zd", (int)param.looping,
						       (ssize_t)param.files.size())};
}

AddSourceEvent NetVideoAddedEvent(const MediaSourceParam &param)
{
	// The log gets only the redacted copy, never param.input itself. BmemPtr owns that copy until
	// the text has been formatted, and a null result is logged as an empty address.
	BmemPtr redacted(zub_redact_url(param.input.c_str()));
	return {"add_net_video", FormatMediaLogText("url:%s", redacted.get() ? redacted.as<char>() : "")};
}

AddSourceEvent WindowCaptureAddedEvent(const WindowCaptureParam &param)
{
	return {"add_capture_wnd",
		FormatMediaLogText("mouse:%d, wnd_name:%s, wnd_des:%s", (int)param.cursor,
				   param.window_name.c_str(), param.window.c_str())};
}

AddSourceEvent MonitorCaptureAddedEvent(const MonitorCaptureParam &param)
{
	// A whole-screen capture has no figures to report, so its text is empty. A region at 10, 20 of
	// 300 by 200 gives "x:10 y:20 w:300 h:200 ", trailing space included.
	if (!param.IsRegion())
		return {"add_capture_screen", std::string()};
	return {"add_capture_region",
		FormatMediaLogText("x:%d y:%d w:%zd h:%zd ", (int)param.x, (int)param.y,
				   (ssize_t)param.width, (ssize_t)param.height)};
}
