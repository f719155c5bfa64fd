/* Private to the source parameter helpers: owned settings handles and the lookups the
 * record families share (a source's settings, a filter named after its type). */
#pragma once

#include "names-and-lists.h"

#include "zub.h"

#include <memory>
#include <string>

struct DataRelease {
	void operator()(zub_data_t *data) const { zub_data_release(data); }
};
struct SourceRelease {
	void operator()(zub_source_t *source) const { zub_source_release(source); }
};
struct PropertiesDestroy {
	void operator()(zub_properties_t *props) const { zub_properties_destroy(props); }
};
using DataPtr = std::unique_ptr<zub_data_t, DataRelease>;
using SourcePtr = std::unique_ptr<zub_source_t, SourceRelease>;
using PropertiesPtr = std::unique_ptr<zub_properties_t, PropertiesDestroy>;

/* The source's settings; null for a null source (asked without a log line) or a source
 * without settings. */
inline DataPtr SourceSettings(zub_source_t *source)
{
	return DataPtr(source ? zub_source_get_settings(source) : nullptr);
}

/* A new object that gathers a writer's changes; zub_source_update applies them to the
 * source.  Writers never write into the source's own settings: a video source's update
 * reads those on the graphics thread. */
inline DataPtr NewChanges()
{
	return DataPtr(zub_data_create());
}

/* A type's display name, empty when it has none (type not registered). */
inline std::string TypeDisplayName(const char *id)
{
	const char *name = zub_source_get_display_name(id);
	return name ? name : "";
}

/* The source's filter named after the display name of filter type id; null when none. */
inline SourcePtr FindTypeFilter(zub_source_t *source, const char *id)
{
	return SourcePtr(zub_source_get_filter_by_name(source, TypeDisplayName(id).c_str()));
}

/* The filter of type id named after the type's display name: the source's own, else a new
 * one added to it.  Null only when the core could not create the filter. */
inline SourcePtr FindOrAddTypeFilter(zub_source_t *source, const char *id)
{
	SourcePtr filter = FindTypeFilter(source, id);
	if (!filter) {
		filter.reset(zub_source_create_private(id, TypeDisplayName(id).c_str(), nullptr));
		if (filter)
			zub_source_filter_add(source, filter.get());
	}
	return filter;
}

/* The first step of every record's create operation: an empty name becomes the type's
 * unique name, then the source is made under it with settings (may be null).  Null or a
 * new reference. */
inline zub_source_t *CreateRecordSource(const char *id, std::string &name,
					zub_data_t *settings = nullptr)
{
	if (name.empty())
		name = GetUniqueSourceName(id);
	return CreateNamedSource(id, name, settings);
}

/* The create operation of a record with a writer: the source made as above, then the
 * record written into it. */
template <typename Record, typename Writer>
zub_source_t *CreateAndWrite(const char *id, Record &record, Writer write)
{
	zub_source_t *source = CreateRecordSource(id, record.name);
	if (source)
		write(source, record);
	return source;
}
