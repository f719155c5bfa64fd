/* Naming and creating sources, and the choice lists of source types. */
#include "names-and-lists.h"
#include "param-settings.h"

#include <string>

zub_source_t *CreateNamedSource(const std::string &id, const std::string &name,
				zub_data_t *settings)
{
	if (id.empty() || name.empty())
		return nullptr;
	return zub_source_create(id.c_str(), name.c_str(), settings, nullptr);
}

static bool name_taken(const std::string &name)
{
	return SourcePtr(zub_get_source_by_name(name.c_str())) != nullptr;
}

std::string GetUniqueSourceName(const std::string &id)
{
	if (id.empty())
		return {};
	std::string base = id == "scene" ? "Scene" : TypeDisplayName(id.c_str());
	if (base.empty())
		base = id;
	std::string name = base;
	for (int i = 2; name_taken(name); i++)
		name = base + std::to_string(i);
	return name;
}

/* Fills list from the list property named property of the properties props. */
static void fill_choices(zub_properties_t *props, const char *property,
			 std::vector<PropertyChoice> &list)
{
	zub_property_t *p = zub_properties_get(props, property);
	if (!p || zub_property_get_type(p) != ZUB_PROPERTY_LIST)
		return;
	const size_t count = zub_property_list_item_count(p);
	for (size_t i = 0; i < count; i++) {
		const char *text = zub_property_list_item_name(p, i);
		const char *value = zub_property_list_item_string(p, i);
		list.push_back({text ? text : "", value ? value : ""});
	}
}

/* Reads a list property of type id into list.  With a device id, the type's
 * "video_device_id" property is first told it changed to it, which makes the type refill
 * its lists for that device. */
static bool list_type_property(const char *id, const char *property,
			       std::vector<PropertyChoice> &list,
			       const std::string *device_id = nullptr)
{
	list.clear();
	PropertiesPtr props(zub_get_source_properties(id));
	if (!props)
		return false;
	zub_property_t *device =
	    device_id ? zub_properties_get(props.get(), "video_device_id") : nullptr;
	if (device) {
		DataPtr settings(zub_data_create());
		zub_data_set_string(settings.get(), "video_device_id", device_id->c_str());
		zub_property_modified(device, settings.get());
	}
	fill_choices(props.get(), property, list);
	return true;
}

bool ListCameraDevices(std::vector<PropertyChoice> &list)
{
	return list_type_property("dshow_input", "video_device_id", list);
}

bool ListCameraResolutions(const std::string &device_id, std::vector<PropertyChoice> &list)
{
	return list_type_property("dshow_input", "resolution", list, &device_id);
}

bool ListWindowCaptureWindows(std::vector<PropertyChoice> &list)
{
	return list_type_property("window_capture", "window", list);
}

bool ListGameCaptureWindows(std::vector<PropertyChoice> &list)
{
	return list_type_property("game_capture", "window", list);
}
