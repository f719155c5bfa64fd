/* The records' answers to the main window's source seam. */
#include "source-params-seam.h"

#include "source-params.h"

// Passes the main window's calls on to the parameter records: creation goes to the record's own
// CreateSource, reading and writing to the free helper for that kind. Several helpers bear the
// same name as the method that calls them, so the leading :: is what keeps such a method from
// calling itself. Some methods test for a null source first. InstallSourceParams makes the one
// object that the main window reaches through its slot.
zub_source_t *SourceParamsSeam::CreateCameraSource(CameraSourceParam &param)
{
	return param.CreateSource();
}
zub_source_t *SourceParamsSeam::CreateTextSource(TextSourceParam &param)
{
	return param.CreateSource();
}
zub_source_t *SourceParamsSeam::CreateImageSource(ImageSourceParam &param)
{
	return param.CreateSource();
}
zub_source_t *SourceParamsSeam::CreateSlideshowSource(SlideshowParam &param)
{
	return param.CreateSource();
}
zub_source_t *SourceParamsSeam::CreateMediaSource(MediaSourceParam &param)
{
	return param.CreateSource();
}
zub_source_t *SourceParamsSeam::CreateWindowCaptureSource(WindowCaptureParam &param)
{
	return param.CreateSource();
}
zub_source_t *SourceParamsSeam::CreateMonitorCaptureSource(MonitorCaptureParam &param)
{
	return param.CreateSource();
}

// The null test belongs here because the helper answers true even for a null source, leaving the
// record as it was.
bool SourceParamsSeam::ReadMediaSourceParam(zub_source_t *source, MediaSourceParam &param)
{
	return source && ::ReadMediaSourceParam(source, param);
}
bool SourceParamsSeam::UpdateMediaSource(zub_source_t *source, const MediaSourceParam &param)
{
	return ::UpdateMediaSource(source, param);
}
bool SourceParamsSeam::ReadTextSourceParam(zub_source_t *source, TextSourceParam &param)
{
	return ::ReadTextSourceParam(source, param);
}
bool SourceParamsSeam::UpdateTextSource(zub_source_t *source, const TextSourceParam &param)
{
	return source && ::UpdateTextSource(source, param);
}
bool SourceParamsSeam::ReadSlideshowParam(zub_source_t *source, SlideshowParam &param)
{
	if (!source)
		return false;
	::ReadSlideshowParam(source, param);
	return true;
}
// The helper takes its record by value, so this call copies param; the copy shares the picture
// array by reference count and the caller's record stays whole.
bool SourceParamsSeam::UpdateSlideshowSource(zub_source_t *source, const SlideshowParam &param)
{
	return source && ::UpdateSlideshowSource(source, param);
}
bool SourceParamsSeam::ReadGameCaptureParam(zub_source_t *source, GameCaptureParam &param)
{
	return ::ReadGameCaptureParam(source, param);
}
bool SourceParamsSeam::UpdateGameCaptureSource(zub_source_t *source,
					       const GameCaptureParam &param)
{
	return source && ::UpdateGameCaptureSource(source, param);
}

bool SourceParamsSeam::GetUsedCameraDevices(const char *deviceId)
{
	return deviceId && IsCameraDeviceInUse(deviceId);
}
void SourceParamsSeam::OpenCameraConfigDialog(zub_source_t *source)
{
	::OpenCameraConfigDialog(source);
}

void InstallSourceParams()
{
	// Static because the slot is given only a pointer: the object has to outlive this call, and a
	// repeated call installs the same one.
	static SourceParamsSeam seam;
	SourceDialogsSeamSlot::Install(&seam);
}
