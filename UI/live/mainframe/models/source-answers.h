/* The contract between the source dialogs' answers (settings objects) and the parameter
 * records, in both directions, and the media-log texts of an added source.  Widget-free:
 * the add and edit flows of the main window call these, tests call them directly.
 *
 * Answer keys: camera "camera", "resolution"; text "text", "font_name", "font_size",
 * "text_color", "text_alpha", "layout_v" (non-zero: vertical), "slode_speed"; slide show
 * "loop", "times" (seconds), "array_image"; local play list "local_file", "start_index",
 * "array_file"; network video "url"; window capture "cursor", "visible", "windows_des",
 * "windows_name", "method"; game capture "cursor", "hook", "windows_des", "windows_name".
 * A missing key reads as the settings' zero value. */
#pragma once

#include <zub-data.h>

#include <cstdint>
#include <string>

struct CameraSourceParam;
struct GameCaptureParam;
struct MediaSourceParam;
struct MonitorCaptureParam;
struct SlideshowParam;
struct TextSourceParam;
struct WindowCaptureParam;

/* The chooser's kinds. */
enum SourceKind : unsigned {
	kKindCamera = 0,
	kKindText = 1,
	kKindImage = 2,
	kKindSlideshow = 3,
	kKindLocalVideo = 4,
	kKindNetVideo = 5,
	kKindWindowCapture = 6,
	kKindScreenCapture = 7,
	kKindRegionCapture = 8,
};

/* The dialog class that answers a kind (1, 3, 4, 5, 6), null for the others. */
const char *SourceKindDialog(unsigned kind);

/* Answer into record: only the keys named above for each record are read. */
void FillCameraParam(zub_data_t *answer, CameraSourceParam &param);
void FillTextParam(zub_data_t *answer, TextSourceParam &param);
void FillSlideshowParam(zub_data_t *answer, SlideshowParam &param);
void FillLocalVideoParam(zub_data_t *answer, MediaSourceParam &param);
/* The network record as the add flow makes it: local off, edit on, "tavi" off, started at
 * now (seconds), "url" as the new address. */
void FillNetVideoParam(zub_data_t *answer, int64_t now, MediaSourceParam &param);
void FillWindowCaptureParam(zub_data_t *answer, WindowCaptureParam &param);
void FillGameCaptureParam(zub_data_t *answer, GameCaptureParam &param);

/* Record into the data an edit dialog is filled with (a new object with one reference):
 * text "text", "text_color", "text_alpha", "text_speed", "font_name", "font_size"; local
 * play list "array", "start_index"; network video "url" (the address read); slide show
 * "times", "array"; game capture "cursor", "hook", "windows_des". */
zub_data_t *TextDialogData(const TextSourceParam &param);
zub_data_t *LocalVideoDialogData(const MediaSourceParam &param);
zub_data_t *NetVideoDialogData(const MediaSourceParam &param);
zub_data_t *SlideshowDialogData(const SlideshowParam &param);
zub_data_t *GameCaptureDialogData(const GameCaptureParam &param);

/* The whole screen (kind 7) and a free region (kind 8) as monitor records: monitor 0,
 * cursor and compatibility on, the region's corner and size (none for the screen). */
MonitorCaptureParam ScreenCaptureParam();
MonitorCaptureParam RegionCaptureParam(int x, int y, int width, int height);

/* The media-log event of an added source. */
struct AddSourceEvent {
	std::string name;
	std::string text;
};

/* printf into a buffer of 1024 bytes: a longer text is cut to at most 1023 bytes at the
 * last whole UTF-8 character. */
std::string FormatMediaLogText(const char *format, ...)
#ifdef __GNUC__
    __attribute__((format(printf, 1, 2)))
#endif
    ;

/* The event of each kind, from the record that created the source.  The network
 * address's secrets (a stream key, credentials) are masked. */
AddSourceEvent CameraAddedEvent(const CameraSourceParam &param);
AddSourceEvent TextAddedEvent(const TextSourceParam &param);
AddSourceEvent ImageAddedEvent(const std::string &path);
AddSourceEvent SlideshowAddedEvent(const SlideshowParam &param);
AddSourceEvent LocalVideoAddedEvent(const MediaSourceParam &param);
AddSourceEvent NetVideoAddedEvent(const MediaSourceParam &param);
AddSourceEvent WindowCaptureAddedEvent(const WindowCaptureParam &param);
AddSourceEvent MonitorCaptureAddedEvent(const MonitorCaptureParam &param);
