/* "getGameCfg" and "judgePower" answers into the games settings object and the flag. */
#include "games-config-read.h"

#include "games-answer.h"

#include <util/base.h>

namespace games
{

namespace
{

// Selects how ReadGameConfig converts a value: TextOf, IntOf or StoreGames.
enum class Kind { text, number, games };

// The two names may differ: "checkinStatus" in the answer is stored as "can_checkin".
struct ConfigKey {
	const char *answer;  /* key in "data" */
	const char *setting; /* key of the games settings object */
	const char *missing; /* the log text when it is absent */
	Kind kind;
};

/* The answer's keys in the order they are required. */
const ConfigKey kConfigKeys[] = {
    {"taviid", "taviid", "none taviid Item", Kind::text},
    {"gameUserNick", "nick", "none nick Item", Kind::text},
    {"gameName", "game_name", "none gameName Item", Kind::text},
    {"gameRegion", "region", "none region Item", Kind::text},
    {"basePrice", "price", "none price Item", Kind::number},
    {"priceType", "price_type", "none priceType Item", Kind::number},
    {"vipMultiple", "vip_multiple", "none vipMultiple Item", Kind::number},
    {"desc", "desc", "none desc Item", Kind::text},
    {"status", "game_enable", "none gameEnable Item", Kind::number},
    {"checkinStatus", "can_checkin", "none checkStatus Item", Kind::number},
    {"tickets", "tickets", "none tickets Item", Kind::number},
    {"ruleURL", "rule", "none ruleURL Item", Kind::text},
    {"gameCfg", "gameCfg", "none gameCfg Item", Kind::games},
};

/* {"game_name", "regions": [{"region"}]} of one answer element, null (logged) when it
 * lacks its name or regions. */
zub_data_t *ReadGame(const cJSON *game)
{
	// Only a missing name refuses the game; one that is no text is stored as "". Both checks come
	// before anything is created, so the early returns have nothing to release.
	const cJSON *name = Member(game, "gameName");
	if (!name) {
		blog(LOG_DEBUG, "request games list none name");
		return nullptr;
	}
	const cJSON *regions = Member(game, "regions");
	if (!regions) {
		blog(LOG_DEBUG, "request games list none regions");
		return nullptr;
	}
	zub_data_t *out = zub_data_create();
	zub_data_set_string(out, "game_name", TextOf(name));
	zub_data_array_t *list = zub_data_array_create();
	const cJSON *region = nullptr;
	// The array test matters because an object has children too and would be walked like a list.
	// Anything but an array gives an empty region list.
	cJSON_ArrayForEach(region, (cJSON_IsArray(regions) ? regions : nullptr))
	{
		// Skips single elements, not the game: ["a", 3, "b"] stores two regions.
		if (!cJSON_IsString(region))
			continue;
		blog(LOG_DEBUG, "request games list region %s", TextOf(region));
		zub_data_t *entry = zub_data_create();
		zub_data_set_string(entry, "region", TextOf(region));
		zub_data_array_push_back(list, entry);
		zub_data_release(entry);
	}
	zub_data_set_array(out, "regions", list);
	zub_data_array_release(list);
	// The caller receives the creation reference and has to release it, as StoreGames does after
	// the push.
	return out;
}

// A game that ReadGame refuses is left out and the rest keep their order, so three games with one
// lacking "regions" store two. The list is written even when it is empty.
void StoreGames(const cJSON *games, zub_data_t *setting)
{
	zub_data_array_t *list = zub_data_array_create();
	const cJSON *game = nullptr;
	cJSON_ArrayForEach(game, (cJSON_IsArray(games) ? games : nullptr))
	{
		if (zub_data_t *entry = ReadGame(game)) {
			zub_data_array_push_back(list, entry);
			zub_data_release(entry);
		}
	}
	zub_data_set_array(setting, "gameCfg", list);
	zub_data_array_release(list);
}

} // namespace

// Values go into setting while the table is walked, so false can leave it partly filled: without
// "desc", the eighth key, the seven before it are already stored. Callers must not take setting as
// complete after false.
bool ReadGameConfig(const cJSON *root, zub_data_t *setting)
{
	const cJSON *data = Member(root, "data");
	if (!data) {
		LogFailure(kGameConfigFailed, "none data Item");
		return false;
	}
	for (const ConfigKey &key : kConfigKeys) {
		const cJSON *value = Member(data, key.answer);
		// Tests presence only. A JSON null counts as present and is stored as "" or 0, or as an
		// empty list for the games.
		if (!value) {
			LogFailure(kGameConfigFailed, "%s", key.missing);
			return false;
		}
		switch (key.kind) {
		case Kind::text:
			zub_data_set_string(setting, key.setting, TextOf(value));
			break;
		case Kind::number:
			zub_data_set_int(setting, key.setting, IntOf(value));
			break;
		case Kind::games:
			StoreGames(value, setting);
			break;
		}
	}
	return true;
}

// Writes enable only on success; after false it still holds what the caller put there.
bool ReadJudgePower(const cJSON *root, bool &enable)
{
	const cJSON *data = Member(root, "data");
	if (!data) {
		LogFailure(kGameConfigFailed, "none data Item");
		return false;
	}
	const cJSON *power = Member(data, "gangupEnable");
	if (!power) {
		LogFailure(kGameConfigFailed, "none data gangupEnable");
		return false;
	}
	// Any non-zero number enables, so 1 and 2 both give true; a value that is no number reads as 0
	// and gives false.
	enable = IntOf(power) != 0;
	return true;
}

} // namespace games
