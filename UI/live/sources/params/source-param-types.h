/* What the source parameter records share: a choice of a source type's list, a counted
 * reference to a settings array, and the colour and transparency forms the records and the
 * core's settings use. */
#pragma once

#include "zub-data.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

/* One entry of a source type's list property: what the list shows and the string value
 * that goes into the settings. */
struct PropertyChoice {
	std::string text;
	std::string value;
};

/* A counted reference to a settings array (a play list, the pictures of a slide show).
 * Copies share the array; the last holder releases it.  Null until set. */
class DataArrayRef
{
      public:
	DataArrayRef() = default;
	/* Takes over a reference the caller already holds (zub_data_get_array's result). */
	static DataArrayRef Adopt(zub_data_array_t *array) { return DataArrayRef(array); }
	/* Adds a reference of its own to an array the caller keeps. */
	static DataArrayRef Share(zub_data_array_t *array)
	{
		zub_data_array_addref(array);
		return DataArrayRef(array);
	}
	DataArrayRef(const DataArrayRef &other) : array_(other.array_)
	{
		zub_data_array_addref(array_);
	}
	DataArrayRef(DataArrayRef &&other) noexcept : array_(std::exchange(other.array_, nullptr))
	{
	}
	DataArrayRef &operator=(DataArrayRef other) noexcept
	{
		std::swap(array_, other.array_);
		return *this;
	}
	~DataArrayRef() { zub_data_array_release(array_); }

	zub_data_array_t *get() const { return array_; }
	size_t size() const { return array_ ? zub_data_array_count(array_) : 0; }

      private:
	explicit DataArrayRef(zub_data_array_t *array) : array_(array) {}
	zub_data_array_t *array_ = nullptr;
};

/* Records hold colours as 0xRRGGBB, the core's settings as 0xBBGGRR; the top byte is
 * dropped both ways. */
inline uint32_t RecordColorToSettings(uint32_t rgb)
{
	return ((rgb & 0xFF) << 16) | (rgb & 0xFF00) | ((rgb >> 16) & 0xFF);
}
inline uint32_t SettingsColorToRecord(long long bgr)
{
	return RecordColorToSettings(uint32_t(bgr) & 0xFFFFFF);
}

/* Records hold transparencies (0 opaque), the settings opacities: one is 100 minus the
 * other, both ways. */
inline int TransparencyToOpacity(int percent)
{
	return 100 - percent;
}
