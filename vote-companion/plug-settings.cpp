/* CPlugSettings over cJSON, whose object lookup ignores letter case. */
#include "plug-settings.h"

#include <cjson/cJSON.h>

namespace taviplug
{

// Keeps the settings as one cJSON tree owned by root_, which the destructor frees with all its
// members; a null root_ is fine for cJSON_Delete. Reads and writes go through Data, so before Load
// a read gives 0 and a write does nothing.
CPlugSettings::~CPlugSettings()
{
	cJSON_Delete(root_);
}

void CPlugSettings::Load()
{
	if (!root_)
		root_ = cJSON_Parse("{\"data\": {}}");
}

cJSON *CPlugSettings::Data() const
{
	cJSON *data = root_ ? cJSON_GetObjectItem(root_, "data") : nullptr;
	return cJSON_IsObject(data) ? data : nullptr;
}

int CPlugSettings::GetInt(const char *key) const
{
	cJSON *data = Data();
	cJSON *item = data ? cJSON_GetObjectItem(data, key) : nullptr;
	return item ? item->valueint : 0;
}

void CPlugSettings::SetInt(const char *key, int value)
{
	if (cJSON *data = Data()) {
		// Removing first keeps one member per name, because cJSON's add functions append without
		// looking for a duplicate.
		cJSON_DeleteItemFromObject(data, key);
		cJSON_AddNumberToObject(data, key, value);
	}
}

void CPlugSettings::SetString(const char *key, const char *text)
{
	if (cJSON *data = Data()) {
		cJSON_DeleteItemFromObject(data, key);
		cJSON_AddStringToObject(data, key, text);
	}
}

} // namespace taviplug
