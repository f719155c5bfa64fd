/* What the parts of the capture-graph stand-in share: the current script, failure rules,
 * media-type helpers over task memory, and the constructors of the objects that class ids
 * and monikers make. */
#pragma once

#include "dshow-script.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace dshow
{

/* The script in force (the TAVI_DSHOW_SCRIPT one when none was set). */
std::shared_ptr<const dshow_script::Script> current_script();

/* S_OK, or the result a failure rule gives this call. */
HRESULT injected(const char *call);

/* The stand-in's one log line, at its first device enumerator. */
void log_once();

/* Media types: a task-memory copy (block included), a deep copy into dst, clearing. */
AM_MEDIA_TYPE *task_media_type(const AM_MEDIA_TYPE &type);
void copy_media_type(AM_MEDIA_TYPE &dst, const AM_MEDIA_TYPE &src);
void clear_media_type(AM_MEDIA_TYPE &type);
void delete_task_media_type(AM_MEDIA_TYPE *type);
/* A scripted type as a platform media type (block copied; free with clear_media_type). */
AM_MEDIA_TYPE to_media_type(const dshow_script::MediaType &type);
/* A task-memory copy of text. */
wchar_t *task_string(const std::wstring &text);
/* Copies text into a fixed field of count characters, cut and terminated. */
void copy_name(wchar_t *field, size_t count, const std::wstring &text);

/* A shared hold of one reference to a COM object, dropped with the last copy. */
template <class T> std::shared_ptr<T> hold(T *object)
{
	object->AddRef();
	return std::shared_ptr<T>(object, [](T *p) { p->Release(); });
}

/* An enumerator over a list: Next hands out list.item(i) (a new reference, null when it
 * cannot be made), Skip moves on, Reset goes back, Clone keeps the position.  List is a
 * copyable value with size() and item(i). */
template <class I, IID ID, class Item, class List> class ListEnumerator : public ComObject<I, ID>
{
      public:
	explicit ListEnumerator(List list, size_t pos = 0) : list_(std::move(list)), pos_(pos) {}

	HRESULT Next(ULONG count, Item **items, ULONG *fetched) override
	{
		if (!items)
			return E_POINTER;
		ULONG n = 0;
		while (n < count && pos_ < list_.size()) {
			items[n] = list_.item(pos_);
			if (!items[n])
				break;
			n++;
			pos_++;
		}
		if (fetched)
			*fetched = n;
		return n == count ? S_OK : S_FALSE;
	}
	HRESULT Skip(ULONG count) override
	{
		pos_ += count;
		return pos_ <= list_.size() ? S_OK : S_FALSE;
	}
	HRESULT Reset() override
	{
		pos_ = 0;
		return S_OK;
	}
	HRESULT Clone(I **out) override
	{
		if (!out)
			return E_POINTER;
		*out = new ListEnumerator(list_, pos_);
		return S_OK;
	}

      private:
	List list_;
	size_t pos_;
};

HRESULT create_filter_graph(REFIID iid, void **out);
HRESULT create_graph_builder(REFIID iid, void **out);
HRESULT create_device_enumerator(REFIID iid, void **out);
HRESULT create_memory_allocator(REFIID iid, void **out);
HRESULT create_device_filter(std::shared_ptr<const dshow_script::Device> device, REFIID iid,
			     void **out);

/* A device pin handed one sample to its downstream pin. */
void count_sample();

/* Records for tests (records.cpp); clear_records drops them with the InfoFrame changes. */
void record_property_set(const dshow_script::PropertySet &set);
void record_buffer_suggestion(const dshow_script::BufferSuggestion &suggestion);
void record_pid_mapping(const dshow_script::PidMapping &mapping);
void count_rendered(size_t bytes);
void clear_records();
/* The device's InfoFrame now: a test's change, else the script's. */
std::vector<uint8_t> info_frame_of(const dshow_script::Device &device);

HRESULT create_demultiplexer(REFIID iid, void **out);
HRESULT create_audio_renderer(REFIID iid, void **out);

} // namespace dshow
