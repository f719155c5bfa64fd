/* The co-host and battle canvas rules. */
#include "models/co-host.h"

#include <cJSON.h>

namespace co_host
{
MasterPicture MasterPictureOf(int linkMode, int outputCX, int outputCY)
{
	MasterPicture picture;
	if (linkMode == 6) {
		picture.video = true;
		picture.width = 640;
		picture.height = 360;
	} else if (linkMode == 21) {
		picture.video = true;
		picture.width = outputCX;
		picture.height = outputCY;
	}
	return picture;
}

int SliderPercent(int value)
{
	// Multiplying first keeps the fraction: 4095 gives 409500 / 4096 = 99, where dividing first
	// would give 0.
	return value * 100 / 4096;
}

bool RewriteOnlineType(const std::string &config, int status, std::string &out)
{
	if (config.empty())
		return false;
	cJSON *root = cJSON_Parse(config.c_str());
	if (!root)
		return false;
	bool changed = false;
	cJSON *type = cJSON_GetObjectItemCaseSensitive(root, "online_type");
	// A missing member comes back as null, which cJSON_IsNumber rejects before valueint is read.
	if (cJSON_IsObject(root) && cJSON_IsNumber(type) && type->valueint != status) {
		cJSON_SetNumberValue(type, status);
		// A failed print leaves out untouched and reports no change.
		if (char *printed = cJSON_PrintUnformatted(root)) {
			out = printed;
			cJSON_free(printed);
			changed = true;
		}
	}
	// type points into this tree, so the tree is freed only after printing.
	cJSON_Delete(root);
	return changed;
}

int RoundUpTo32(int width)
{
	// Adding 31 and clearing the low five bits turns 1080 into 1088 and leaves 1088 as it is.
	return (width + 31) & ~31;
}

double PkZoomFactor(int previewWidth, int previewHeight)
{
	const int a = (previewWidth - 20) / 2;
	const int b = previewHeight - 110;
	// A 1000 x 710 preview gives a = 490, b = 600, ratio 0.82, so the zoom is 600 / 1280. Testing
	// b > 0 first avoids dividing by zero and sends short previews to the width rule.
	return (b > 0 && (double)a / b > 45.0 / 67.0) ? b / 1280.0 : a / 704.0;
}

void SwapOrientationSize(int &width, int &height)
{
	static const struct {
		int fromW, fromH, toW, toH;
	} table[] = {{1280, 720, 704, 1280},  {960, 720, 704, 1280},  {960, 540, 544, 960},
		     {704, 1280, 1280, 720},  {704, 528, 544, 960},   {1920, 1080, 1056, 1920},
		     {1440, 1080, 1056, 1920}, {1056, 1920, 1920, 1080}, {544, 960, 960, 540}};
	for (const auto &row : table) {
		if (row.fromW == width && row.fromH == height) {
			width = row.toW;
			height = row.toH;
			// Without this stop, 1280 x 720 would become 704 x 1280 and then match the fourth row,
			// which turns it back.
			break;
		}
	}
	width = RoundUpTo32(width);
}
} // namespace co_host
