/* "playerList" and "getPlayerCard" answers into the player objects. */
#include "games-players-read.h"

#include "games-answer.h"

#include <util/base.h>

namespace games
{

namespace
{

// Copies parsed player answers into data objects by walking constant key tables, so a table's row
// order decides both the storing order and which missing key is reported first. A list answer
// mixes plain counts with zones of player records. Each list element is checked for its full key
// set before a record is built, so an incomplete one is left out without failing the list. A
// missing count, zone or card key does end the reading with false.
enum class Kind { text, number, icons };

struct RecordKey {
	const char *key;
	Kind kind;
	bool logged; /* whether its absence is logged */
};

// A row with logged false is still required: an element without "btnEnable" is dropped too, just
// silently.
const RecordKey kRecordKeys[] = {
    {"taviid", Kind::text, true},         {"avatar", Kind::text, true},
    {"name", Kind::text, true},           {"sex", Kind::text, true},
    {"age", Kind::number, true},          {"ticketsDesc", Kind::text, false},
    {"vipTicketsDesc", Kind::text, false}, {"teamStatus", Kind::number, false},
    {"btnEnable", Kind::number, false},   {"icons", Kind::icons, true},
};

void StoreIcons(const cJSON *icons, zub_data_t *record)
{
	zub_data_array_t *list = zub_data_array_create();
	const cJSON *icon = nullptr;
	// The macro would also walk the members of an object, hence the array test; with null the loop
	// runs zero times and an empty list is stored.
	cJSON_ArrayForEach(icon, (cJSON_IsArray(icons) ? icons : nullptr))
	{
		if (!cJSON_IsString(icon))
			continue;
		zub_data_t *entry = zub_data_create();
		zub_data_set_string(entry, "icon", TextOf(icon));
		zub_data_array_push_back(list, entry);
		zub_data_release(entry);
	}
	zub_data_set_array(record, "icons", list);
	zub_data_array_release(list);
}

/* The zone's readable records, in answer order. */
zub_data_array_t *ReadZone(const cJSON *list)
{
	zub_data_array_t *zone = zub_data_array_create();
	const cJSON *element = nullptr;
	cJSON_ArrayForEach(element, (cJSON_IsArray(list) ? list : nullptr))
	{
		// A rejected element is skipped: three elements, the second without "name", give a zone of
		// two.
		if (zub_data_t *record = ReadPlayerRecord(element)) {
			zub_data_array_push_back(zone, record);
			zub_data_release(record);
		}
	}
	return zone;
}

struct ListKey {
	const char *answer;
	const char *groups;
	const char *missing;
	bool zone;
};

// The log texts use other words than the answer keys: a missing "waitList" is logged as "none
// normalPlayerList Item".
const ListKey kListKeys[] = {
    {"vipWaitCount", "vip_count", "none vipCount Item", false},
    {"tickets", "tickets", "none tickets Item", false},
    {"vipWaitList", "vip_array", "none vipPlayerList Item", true},
    {"waitCount", "normal_count", "none normalCount Item", false},
    {"waitList", "normal_array", "none normalPlayerList Item", true},
};

struct CardKey {
	const char *answer;
	const char *card;
	const char *missing;
};

const CardKey kCardKeys[] = {
    {"taviid", "taviid", "none taviid"},
    {"avatar", "avatar", "none avatar"},
    {"gameUserNick", "game_nick", "none userGameNick"},
    {"gameName", "game_name", "none gameName"},
    {"gameRegion", "region", "none gameRegion"},
    {"gameRank", "rank", "none gameRank"},
    {"single", "single", "none single"},
};

} // namespace

// The first pass only tests for presence, so nothing is allocated for a rejected element and the
// second pass can store without testing. The caller releases the record.
zub_data_t *ReadPlayerRecord(const cJSON *element)
{
	if (!cJSON_IsObject(element))
		return nullptr;
	for (const RecordKey &key : kRecordKeys) {
		if (Member(element, key.key))
			continue;
		if (key.logged)
			blog(LOG_DEBUG, "request user list user none %s", key.key);
		return nullptr;
	}
	zub_data_t *record = zub_data_create();
	for (const RecordKey &key : kRecordKeys) {
		const cJSON *value = Member(element, key.key);
		switch (key.kind) {
		case Kind::text:
			zub_data_set_string(record, key.key, TextOf(value));
			break;
		case Kind::number:
			zub_data_set_int(record, key.key, IntOf(value));
			break;
		case Kind::icons:
			StoreIcons(value, record);
			break;
		}
	}
	return record;
}

bool ReadPlayerList(const cJSON *root, zub_data_t *groups)
{
	const cJSON *data = Member(root, "data");
	// An answer without "waitCount" leaves the first three rows stored and the last two as groups
	// had them.
	for (const ListKey &key : kListKeys) {
		const cJSON *value = Member(data, key.answer);
		if (!value) {
			LogFailure(kUserListFailed, "%s", key.missing);
			return false;
		}
		if (key.zone) {
			zub_data_array_t *zone = ReadZone(value);
			zub_data_set_array(groups, key.groups, zone);
			zub_data_array_release(zone);
		} else {
			zub_data_set_int(groups, key.groups, IntOf(value));
		}
	}
	return true;
}

bool ReadPlayerCard(const cJSON *root, zub_data_t *card)
{
	const cJSON *data = Member(root, "data");
	if (!data) {
		LogFailure(kUserCardFailed, "none data");
		return false;
	}
	for (const CardKey &key : kCardKeys) {
		const cJSON *value = Member(data, key.answer);
		if (!value) {
			LogFailure(kUserCardFailed, "%s", key.missing);
			return false;
		}
		zub_data_set_string(card, key.card, TextOf(value));
	}
	return true;
}

} // namespace games
