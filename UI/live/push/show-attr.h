/* The value of the "live_zub_show_attr" report for an output size: "1" to "6" for the six
 * sizes the service knows, null for any other. */
#pragma once

inline const char *ShowAttrOf(int width, int height)
{
	static const struct {
		int width, height;
		const char *value;
	} sizes[] = {{1280, 720, "1"}, {960, 720, "2"}, {1920, 1080, "3"},
		     {1440, 1080, "4"}, {960, 540, "5"}, {720, 540, "6"}};
	for (const auto &size : sizes)
		if (size.width == width && size.height == height)
			return size.value;
	return nullptr;
}
