/* Graph utilities of the capture library: creation of the graph objects, pin lookups (by
 * name, by major type and category, by medium), filter lookup by medium, direct connection
 * of free pins, the graph's filter list in the log, and device path and device tree
 * lookups.  None keeps state; COM must be set up on the calling thread.  Every out
 * parameter receives one reference (or null on failure). */
#pragma once

#include "dshow-com.hpp"

#include <cstddef>
#include <string>

namespace DShow
{

/* The filter graph, a capture graph builder bound to it and the graph's media control.
 * False with an error line (and nothing handed out) when any step fails. */
bool CreateFilterGraph(IFilterGraph **graph, ICaptureGraphBuilder2 **builder,
		       IMediaControl **control);

/* The first pin of filter in direction dir whose name is name exactly (any name when name
 * is null). */
bool GetPinByName(IBaseFilter *filter, PIN_DIRECTION dir, const wchar_t *name, IPin **pin);

/* The first pin of filter that offers majorType (in its capabilities, else as its first
 * media type), has direction dir and is of category (pins without a category property
 * pass). */
bool GetFilterPin(IBaseFilter *filter, const GUID &majorType, const GUID &category,
		  PIN_DIRECTION dir, IPin **pin);

/* The pin's first medium that is not a standard one; false (medium cleared) when none. */
bool GetPinMedium(IPin *pin, KSPIN_MEDIUM &medium);

/* The first pin of filter whose medium (as GetPinMedium chooses it) is medium. */
bool GetPinByMedium(IBaseFilter *filter, const KSPIN_MEDIUM &medium, IPin **pin);

/* The first device of category with a pin of that medium; warnings name what failed. */
bool GetFilterByMedium(const CLSID &category, const KSPIN_MEDIUM &medium, IBaseFilter **filter);

/* Connects every free output pin of upstream to the first free input pin of downstream
 * that takes it.  True when at least one was connected. */
bool DirectConnectFilters(IFilterGraph *graph, IBaseFilter *upstream, IBaseFilter *downstream);

/* A string property of a device ("FriendlyName", "DevicePath") into value; false when it
 * cannot be read or is no string.  result, when given, receives the read's result. */
bool ReadPropertyString(IPropertyBag *bag, const wchar_t *name, std::wstring &value,
			HRESULT *result = nullptr);

/* Removes every filter from graph (each one's pins disconnected), stopping at a filter the
 * graph refuses to remove. */
void RemoveAllFilters(IFilterGraph *graph);

/* Debug lines: "Loaded filters:" and a tab-indented line per filter name. */
void LogFilters(IFilterGraph *graph);

/* The Plug and Play instance id of a device path (upper case, "\\?\" or "\??\" and the
 * interface part dropped, number signs made backslashes), cut to length characters with
 * its terminator.  E_POINTER for null arguments, E_INVALIDARG for a zero length, E_FAIL
 * for a path that is not a device path. */
HRESULT DevicePathToInstanceId(const wchar_t *path, wchar_t *id, size_t length);

/* The instance id of the parent of device node id; E_FAIL on any failure. */
HRESULT GetParentDeviceId(const wchar_t *id, wchar_t *parent, size_t length);

/* The friendly name of the device of category whose device path is path, cut to length;
 * the result of reading it, E_FAIL when no device has that path, E_POINTER for null
 * arguments. */
HRESULT GetFriendlyNameByPath(const CLSID &category, const wchar_t *path, wchar_t *name,
			      size_t length);

} // namespace DShow
