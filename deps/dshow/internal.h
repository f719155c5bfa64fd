/* What the parts of the capture-graph stand-in share: the current script, failure rules,
 * media-type helpers over task memory, and the constructors of the objects that class ids
 * and monikers make. */
#pragma once

#include "dshow-script.h"

#include <memory>
#include <string>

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

HRESULT create_filter_graph(REFIID iid, void **out);
HRESULT create_graph_builder(REFIID iid, void **out);
HRESULT create_device_enumerator(REFIID iid, void **out);
HRESULT create_memory_allocator(REFIID iid, void **out);
HRESULT create_device_filter(std::shared_ptr<const dshow_script::Device> device, REFIID iid,
			     void **out);

/* A device pin handed one sample to its downstream pin. */
void count_sample();

} // namespace dshow
