/* Drives one audio filter record the way the core does: defaults, create with settings,
 * update, filter_audio on planar float blocks, destroy. */
#pragma once

#include "audio-filter-records.h"
#include "fake-core.h"
#include "zub-properties.h"

#include <functional>
#include <vector>

/* A block of planar float audio with its own sample storage. */
struct Block {
	std::vector<std::vector<float>> planes;
	struct zub_audio_data audio = {};

	Block(size_t channels, uint32_t frames, uint64_t timestamp = 0,
	      const std::function<float(size_t c, uint32_t i)> &gen = nullptr)
	    : planes(channels, std::vector<float>(frames))
	{
		for (size_t c = 0; c < channels; c++) {
			for (uint32_t i = 0; i < frames; i++)
				planes[c][i] = gen ? gen(c, i) : 0.0f;
			audio.data[c] = reinterpret_cast<uint8_t *>(planes[c].data());
		}
		audio.frames = frames;
		audio.timestamp = timestamp;
	}
	float at(const struct zub_audio_data *a, size_t c, uint32_t i) const
	{
		return reinterpret_cast<const float *>(a->data[c])[i];
	}
};

using SettingsFn = std::function<void(zub_data_t *)>;

/* One instance of a filter record on a fake source, destroyed with the harness. */
struct FilterHarness {
	const struct zub_source_info &info;
	zub_source source;
	zub_data_t *settings;
	void *data = nullptr;

	explicit FilterHarness(const struct zub_source_info &record,
			       const SettingsFn &set = nullptr, const char *name = "filter")
	    : info(record), settings(zub_data_create())
	{
		source.name = name;
		/* As the core does: saved values first, then the type's defaults under them. */
		if (set)
			set(settings);
		if (info.get_defaults)
			info.get_defaults(settings);
		data = info.create(settings, &source);
	}
	~FilterHarness()
	{
		if (data)
			info.destroy(data);
		zub_data_release(settings);
	}
	void update(const SettingsFn &set)
	{
		set(settings);
		info.update(data, settings);
	}
	struct zub_audio_data *filter(struct zub_audio_data *a)
	{
		return info.filter_audio(data, a);
	}
	template <typename T> T *as() { return static_cast<T *>(data); }
};
