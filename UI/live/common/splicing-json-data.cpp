/* The companion's command builder over a cJSON tree. */
#include "splicing-json-data.h"

static const char control_key[] = "Message.Control.data";

/* Replaces (name compared without case) or appends an item at the end of target. */
static void replace_item(cJSON *target, const char *key, cJSON *item)
{
	if (!item)
		return;
	cJSON_DeleteItemFromObject(target, key);
	if (!cJSON_AddItemToObject(target, key, item))
		cJSON_Delete(item);
}

splicing_json_data::splicing_json_data() : json_template("{\"Message.Control.data\": {}}") {}

splicing_json_data::~splicing_json_data()
{
	cJSON_Delete(root);
}

bool splicing_json_data::Parse()
{
	if (!root)
		root = cJSON_Parse(json_template);
	return root != nullptr;
}

void splicing_json_data::SetString(const char *key, const char *text)
{
	if (root)
		replace_item(root, key, cJSON_CreateString(text));
}

void splicing_json_data::SetControlNumber(const char *key, int number)
{
	if (!root)
		return;
	cJSON *data = cJSON_GetObjectItem(root, control_key);
	if (data)
		replace_item(data, key, cJSON_CreateNumber(number));
}

char *splicing_json_data::Print() const
{
	return root ? cJSON_PrintUnformatted(root) : nullptr;
}
