/* The capture types' records (one file each) and what they share. */
#pragma once

#include "capture-source.h"

#include <zub-properties.h>
#include <zub-source.h>

/* "monitor_capture": a rectangle of the root ("x", "y", "width", "height"), or the whole
 * monitor "monitor" when the rectangle is empty; "capture_cursor"; "compatibility" is
 * stored only. */
extern const struct zub_source_info monitor_capture_info;
/* "window_capture": the window named by "window"; "cursor"; "method", "priority" and
 * "visible" are stored only. */
extern const struct zub_source_info window_capture_info;
/* "game_capture": the window named by "window"; "capture_cursor"; the game keys are
 * stored only. */
extern const struct zub_source_info game_capture_info;

/* Adds the "window" list: one string item per viewable top-level window (text the title,
 * value the list value), empty without a display. */
void AddWindowListProperty(zub_properties_t *props);

/* The instance's create and destroy over a settings reader, shared by the records. */
template<CaptureTarget (*Read)(zub_data_t *)> void *CreateCapture(zub_data_t *settings,
								    zub_source_t *source)
{
	return new X11CaptureSource(source, Read(settings));
}
template<CaptureTarget (*Read)(zub_data_t *)> void UpdateCapture(void *data, zub_data_t *settings)
{
	static_cast<X11CaptureSource *>(data)->SetTarget(Read(settings));
}
void DestroyCapture(void *data);
