// The co-host and PK relay layouts and their JSON texts.
#include "link-layout.h"

#include <cJSON.h>

#include <cmath>
#include <cstdlib>

namespace
{

/* The fractions are single precision; the JSON carries them at six decimals, as the
 * viewers' players read them. */
double SixDecimals(float value)
{
	// Widening a float to double exposes its binary remainder; rounding removes it, so 0.59943199f
	// is written as 0.599432.
	return std::round((double)value * 1e6) / 1e6;
}

cJSON *RegionJson(const TranscodeRegion &region)
{
	// The new object belongs to the caller, which hands it over by adding it to an array of the
	// tree.
	cJSON *item = cJSON_CreateObject();
	cJSON_AddStringToObject(item, "id", region.uid.c_str());
	cJSON_AddNumberToObject(item, "x", SixDecimals(region.x));
	cJSON_AddNumberToObject(item, "y", SixDecimals(region.y));
	cJSON_AddNumberToObject(item, "w", SixDecimals(region.width));
	cJSON_AddNumberToObject(item, "h", SixDecimals(region.height));
	cJSON_AddNumberToObject(item, "z", 0);
	return item;
}

/* The members both layout texts begin with; answers the "info" object. */
cJSON *AddHeader(cJSON *root, int32_t width, int32_t height, const std::string &accountId,
		 int ctyp, LayoutClock clock, cJSON **canvas)
{
	*canvas = cJSON_AddObjectToObject(root, "canvas");
	cJSON_AddNumberToObject(*canvas, "w", width);
	cJSON_AddNumberToObject(*canvas, "h", height);
	cJSON_AddStringToObject(root, "mid", accountId.c_str());
	// The clock is read here and again for "inv", so the two times can differ slightly. A double
	// holds present-day milliseconds exactly.
	cJSON_AddNumberToObject(root, "ts", (double)clock());
	cJSON *info = cJSON_AddObjectToObject(root, "info");
	cJSON_AddNumberToObject(info, "ctyp", ctyp);
	cJSON_AddNumberToObject(info, "inv", (double)clock());
	return info;
}

// Takes over root and frees the whole tree, so neither root nor any item below it may be used
// afterwards. A failed print gives an empty string.
std::string Print(cJSON *root)
{
	char *text = cJSON_Print(root);
	std::string out = text ? text : "";
	cJSON_free(text);
	cJSON_Delete(root);
	return out;
}

} // namespace

std::string RegionUidText(uint32_t uid)
{
	// Ids above 2147483647 come out negative: 4294967295 becomes "-1". RegionUidValue gives the
	// same signed value back, which is why comparisons are made on int32_t.
	return std::to_string((int32_t)uid);
}

int32_t RegionUidValue(const std::string &text)
{
	return (int32_t)strtol(text.c_str(), nullptr, 10);
}

bool RemoveRegionOf(std::vector<TranscodeRegion> &regions, uint32_t uid)
{
	for (auto it = regions.begin(); it != regions.end(); ++it)
		if (RegionUidValue(it->uid) == (int32_t)uid) {
			// Erasing invalidates the iterator, so the loop must end here.
			regions.erase(it);
			return true;
		}
	return false;
}

int32_t RaiseToMultipleOf32(int32_t width)
{
	// Integer division drops the remainder after 31 is added: 1281 gives 1312 / 32 = 41, so 1312.
	return (width + 31) / 32 * 32;
}

void LayoutLinkRegions(std::vector<TranscodeRegion> &regions, int32_t width, int32_t height,
		       int32_t own_uid)
{
	// Counts the members placed so far. The host's region is skipped without advancing it, so the
	// host's position in the list leaves no gap in the column.
	int k = 0;
	for (TranscodeRegion &region : regions) {
		if (RegionUidValue(region.uid) == own_uid)
			continue;
		if (width > height) {
			// 1920x1080 is about 1.78 and gets the narrow column; 1024x768 is about 1.33 and gets
			// the broader one. In both cases x + width is 1, so the column ends at the right edge.
			const bool wide = (float)width / (float)height > 1.45f;
			region.x = wide ? 0.71875f : 0.625f;
			region.width = wide ? 0.28125f : 0.375f;
			// The size includes the host's region when it is in the list, so two means the host
			// and one member.
			if (regions.size() <= 2) {
				region.y = 0.0f;
				region.height = 1.0f;
			} else {
				// The first member gets the lower half (y 0.5), the second the upper half (y 0).
				region.y = 0.5f - 0.5f * (float)k;
				region.height = 0.5f;
			}
		} else {
			region.x = 0.59943199f;
			region.width = 0.36931801f;
			region.height = 0.203125f;
			// The step is slightly larger than the height 0.203125, which leaves a thin gap
			// between members: y is about 0.697, then 0.484, then 0.272.
			region.y = 0.69687498f - 0.2125558f * (float)k;
		}
		k++;
	}
}

std::string BuildLinkLayoutJson(const TranscodeLayout &layout, int32_t width, int32_t height,
				const std::string &accountId, int32_t own_uid, LayoutClock clock)
{
	cJSON *root = cJSON_CreateObject();
	cJSON *canvas = nullptr;
	AddHeader(root, width, height, accountId, 21, clock, &canvas);
	cJSON *has = cJSON_AddArrayToObject(root, "has");
	for (const TranscodeRegion &region : layout.layoutRegions)
		if (RegionUidValue(region.uid) != own_uid)
			cJSON_AddItemToArray(has, RegionJson(region));
	return Print(root);
}

std::string BuildPkLayoutJson(const TranscodeLayout &layout, int32_t outputWidth,
			      int32_t outputHeight, const std::string &accountId,
			      LayoutClock clock)
{
	cJSON *root = cJSON_CreateObject();
	cJSON *canvas = nullptr;
	cJSON *info = AddHeader(root, outputWidth, outputHeight, accountId, 109, clock, &canvas);
	cJSON *bgrgb = cJSON_AddArrayToObject(canvas, "bgrgb");
	for (int i = 0; i < 3; i++)
		cJSON_AddItemToArray(bgrgb, cJSON_CreateFalse());
	cJSON *cuids = cJSON_AddArrayToObject(info, "cuids");
	// No region is filtered out here, unlike in BuildLinkLayoutJson, so this function needs no own
	// uid.
	for (const TranscodeRegion &region : layout.layoutRegions)
		cJSON_AddItemToArray(cuids, RegionJson(region));
	cJSON *conf = cJSON_AddArrayToObject(root, "conf");
	for (const TranscodeRegion &region : layout.relayRegions)
		cJSON_AddItemToArray(conf, RegionJson(region));
	return Print(root);
}
