/* What the stand-in records for tests: property sets made on device filters, buffer
 * suggestions, property frames, demultiplexer packet-id maps and rendered audio bytes;
 * and the InfoFrames that tests change while a device runs. */
#include "internal.h"

#include <atomic>
#include <map>
#include <mutex>

namespace
{

// Collects what the other code reports and hands out copies of it. The record functions append to
// lists under one mutex, the getters copy a list under the same mutex, and clear_records empties
// them together with the overrides and the byte count. Data also flows the other way:
// set_info_frame stores a frame by device path, which info_frame_of prefers to the scripted one.
// The rendered byte count is atomic and needs no lock.
std::mutex records_mutex;
std::vector<dshow_script::PropertySet> sets;
std::vector<dshow_script::BufferSuggestion> suggestions;
std::vector<dshow_script::PropertyFrame> frames;
std::vector<dshow_script::PidMapping> mappings;
std::map<std::wstring, std::vector<uint8_t>> info_frames;
std::atomic<uint64_t> rendered{0};

// The return value is copied before the guard is released, so a caller can walk its list while
// other threads append.
template <class T> std::vector<T> copy_of(const std::vector<T> &list)
{
	std::lock_guard<std::mutex> lock(records_mutex);
	return list;
}

std::wstring vendor_info(IUnknown *object)
{
	IBaseFilter *filter = nullptr;
	std::wstring path;
	// A null object, one that is no filter, or a filter without vendor info gives an empty path,
	// so the recorded paths stay in step with object_list.
	if (object && SUCCEEDED(object->QueryInterface(IID_IBaseFilter, (void **)&filter))) {
		wchar_t *info = nullptr;
		if (SUCCEEDED(filter->QueryVendorInfo(&info)) && info)
			path = info;
		CoTaskMemFree(info);
		filter->Release();
	}
	return path;
}

} // namespace

namespace dshow
{

void record_property_set(const dshow_script::PropertySet &set)
{
	std::lock_guard<std::mutex> lock(records_mutex);
	sets.push_back(set);
}

void record_buffer_suggestion(const dshow_script::BufferSuggestion &suggestion)
{
	std::lock_guard<std::mutex> lock(records_mutex);
	suggestions.push_back(suggestion);
}

void record_pid_mapping(const dshow_script::PidMapping &mapping)
{
	std::lock_guard<std::mutex> lock(records_mutex);
	mappings.push_back(mapping);
}

void count_rendered(size_t bytes)
{
	rendered += bytes;
}

std::vector<uint8_t> info_frame_of(const dshow_script::Device &device)
{
	std::lock_guard<std::mutex> lock(records_mutex);
	auto it = info_frames.find(device.path);
	// An override wins even when it is an empty frame; the device's own frame counts only if its
	// path has no entry.
	return it != info_frames.end() ? it->second : device.info_frame;
}

void clear_records()
{
	std::lock_guard<std::mutex> lock(records_mutex);
	sets.clear();
	suggestions.clear();
	frames.clear();
	mappings.clear();
	info_frames.clear();
	rendered = 0;
}

} // namespace dshow

namespace dshow_script
{

void set_info_frame(const std::wstring &path, const std::vector<uint8_t> &frame)
{
	std::lock_guard<std::mutex> lock(records_mutex);
	info_frames[path] = frame;
}

std::vector<PropertySet> property_sets()
{
	return copy_of(sets);
}

std::vector<BufferSuggestion> buffer_suggestions()
{
	return copy_of(suggestions);
}

std::vector<PropertyFrame> property_frames()
{
	return copy_of(frames);
}

std::vector<PidMapping> pid_mappings()
{
	return copy_of(mappings);
}

uint64_t rendered_bytes()
{
	return rendered;
}

} // namespace dshow_script

extern "C" HRESULT OleCreatePropertyFrame(HWND parent, UINT, UINT, const wchar_t *, ULONG objects,
					  IUnknown **object_list, ULONG pages, GUID *, DWORD, DWORD,
					  void *)
{
	if (objects && !object_list)
		return E_POINTER;
	dshow_script::PropertyFrame frame{parent, {}, pages};
	// Runs before the lock is taken, so calls into the objects do not happen under records_mutex.
	for (ULONG i = 0; i < objects; i++)
		frame.objects.push_back(vendor_info(object_list[i]));
	std::lock_guard<std::mutex> lock(records_mutex);
	frames.push_back(std::move(frame));
	return S_OK;
}
