/* Reading one value of a battle reply or message into a record field, with the rules
 * every battle record shares: keys are looked up without regard to letter case (cJSON's
 * object lookup), an absent key leaves the field as it is, a text field takes only a JSON
 * string, a number field takes the integer value (a JSON true counts as 1, anything else
 * that is no number as 0), and lists from one reply are bounded.  Any thread. */
#pragma once

#include <cJSON.h>

#include <cstdint>
#include <string>
#include <vector>

namespace PK
{
namespace Json
{

/* At most this many items of one array are read; the rest are dropped (logged once). */
constexpr int kMaxListItems = 1000;

/* The member of obj named key (any letter case), null when obj is no object or lacks it. */
const cJSON *Member(const cJSON *obj, const char *key);

/* How many items of array are read: its size up to kMaxListItems, 0 when it is no array.
 * A larger array is logged at warning level with what names it. */
int ReadableCount(const cJSON *array, const char *what);

/* The integer value of an item: a number's (saturated) integer, 1 for true, else 0. */
int32_t IntValue(const cJSON *item);

/* The unsigned 64-bit value of a number's floating value: 0 for NaN, a negative value, a
 * value of 2^64 or more and for an item that is no number; values from 2^63 keep their
 * high bit. */
uint64_t Uint64Value(const cJSON *item);

/* Each sets field from obj's key when the key is present (see the top of this file). */
void ReadText(const cJSON *obj, const char *key, std::string &field);
void ReadInt(const cJSON *obj, const char *key, int32_t &field);
/* The 32-bit integer value, widened. */
void ReadInt64(const cJSON *obj, const char *key, int64_t &field);
/* The floating value truncated to a whole number (0 for NaN or out of range). */
void ReadInt64Truncated(const cJSON *obj, const char *key, int64_t &field);
void ReadBool(const cJSON *obj, const char *key, bool &field);
void ReadFloat(const cJSON *obj, const char *key, float &field);
void ReadUint64(const cJSON *obj, const char *key, uint64_t &field);
/* Replaces list by the integer values of the array's items, in order (bounded). */
void ReadIntList(const cJSON *obj, const char *key, std::vector<int32_t> &list);

/* Calls fn(item) for the readable items of array (see ReadableCount), in order. */
template <class Fn> void ForEachItem(const cJSON *array, const char *what, Fn &&fn)
{
	int n = ReadableCount(array, what);
	const cJSON *item = n > 0 ? array->child : nullptr;
	for (int i = 0; i < n && item; i++, item = item->next)
		fn(item);
}

/* Owns a parsed tree: freed with cJSON_Delete. */
struct TreeDeleter {
	void operator()(cJSON *tree) const { cJSON_Delete(tree); }
};

} // namespace Json
} // namespace PK
