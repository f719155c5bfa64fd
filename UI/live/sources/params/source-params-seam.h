/* SourceParamsSeam: the record side of the main window's SourceDialogsSeam answered by the
 * source parameter records: every kind's CreateSource, the readers and writers of the edit
 * flow and the camera questions.  In this class the dialog operations keep the null
 * behaviour; SourceDialogs (UI/live/sources/dialogs/), derived from it and installed by the
 * program, adds them.  Interface thread. */
#pragma once

#include "source-dialogs-seam.h"

class SourceParamsSeam : public SourceDialogsSeam
{
      public:
	zub_source_t *CreateCameraSource(CameraSourceParam &param) override;
	zub_source_t *CreateTextSource(TextSourceParam &param) override;
	zub_source_t *CreateImageSource(ImageSourceParam &param) override;
	zub_source_t *CreateSlideshowSource(SlideshowParam &param) override;
	zub_source_t *CreateMediaSource(MediaSourceParam &param) override;
	zub_source_t *CreateWindowCaptureSource(WindowCaptureParam &param) override;
	zub_source_t *CreateMonitorCaptureSource(MonitorCaptureParam &param) override;
	bool ReadMediaSourceParam(zub_source_t *source, MediaSourceParam &param) override;
	bool UpdateMediaSource(zub_source_t *source, const MediaSourceParam &param) override;
	bool ReadTextSourceParam(zub_source_t *source, TextSourceParam &param) override;
	bool UpdateTextSource(zub_source_t *source, const TextSourceParam &param) override;
	/* False for a null source; a source without settings reads an empty object's keys. */
	bool ReadSlideshowParam(zub_source_t *source, SlideshowParam &param) override;
	bool UpdateSlideshowSource(zub_source_t *source, const SlideshowParam &param) override;
	bool ReadGameCaptureParam(zub_source_t *source, GameCaptureParam &param) override;
	bool UpdateGameCaptureSource(zub_source_t *source, const GameCaptureParam &param) override;
	/* IsCameraDeviceInUse. */
	bool GetUsedCameraDevices(const char *deviceId) override;
	void OpenCameraConfigDialog(zub_source_t *source) override;
};

/* Installs one process-wide SourceParamsSeam in the main window's slot (the program's
 * start-up, before the main window is built). */
void InstallSourceParams();
