/* Test doubles of the core services the audio filters call. */
#include "fake-core.h"

#include <algorithm>
#include <memory>

// Holds a plain pointer and no reference. The source must outlive it, so weak references have to
// be released or left unused once fake_sources_clear has freed the sources.
struct zub_weak_object {
	zub_source_t *source;
};

namespace
{
audio_t *audio = nullptr;
// Held through pointers so that the addresses handed out by fake_source_add stay valid when the
// vector grows.
std::vector<std::unique_ptr<zub_source>> sources;
int weak_live = 0;

bool silent_input(void *, uint64_t, uint64_t, uint64_t *, uint32_t, struct audio_mix_data *)
{
	return false;
}
} // namespace

uint64_t fake_now_ns = 0;

uint64_t fake_clock()
{
	return fake_now_ns;
}

void fake_audio_close()
{
	// Also reached through fake_audio_set before anything was opened, with audio still null. The
	// pointer is cleared afterwards so that zub_get_audio does not return a closed output.
	audio_output_close(audio);
	audio = nullptr;
}

void fake_audio_set(uint32_t rate, enum speaker_layout speakers)
{
	fake_audio_close();
	struct audio_output_info info = {};
	info.name = "test audio";
	info.samples_per_sec = rate;
	info.format = AUDIO_FORMAT_FLOAT_PLANAR;
	info.speakers = speakers;
	info.input_callback = silent_input;
	audio_output_open(&audio, &info);
}

zub_source_t *fake_source_add(const std::string &name, uint32_t flags)
{
	auto s = std::make_unique<zub_source>();
	s->name = name;
	s->output_flags = flags;
	sources.push_back(std::move(s));
	return sources.back().get();
}

void fake_source_remove(zub_source_t *source)
{
	// The object stays in the registry: tests and weak references may still hold its address and
	// read this flag.
	source->alive = false;
}

void fake_sources_clear()
{
	sources.clear();
}

int fake_weak_live()
{
	return weak_live;
}

extern "C" {

audio_t *zub_get_audio(void)
{
	return audio;
}

const char *zub_source_get_name(const zub_source_t *source)
{
	return source ? source->name.c_str() : nullptr;
}

zub_source_t *zub_filter_get_parent(const zub_source_t *filter)
{
	return filter ? filter->parent : nullptr;
}

uint32_t zub_source_get_output_flags(const zub_source_t *source)
{
	return source ? source->output_flags : 0;
}

void zub_source_release(zub_source_t *source)
{
	// Only counts. Reaching zero frees nothing, so a test can compare refs afterwards to find a
	// missing or surplus release.
	if (source)
		source->refs--;
}

void zub_source_add_audio_capture_callback(zub_source_t *source,
					   zub_source_audio_capture_t callback, void *param)
{
	source->captures.emplace_back(callback, param);
}

void zub_source_remove_audio_capture_callback(zub_source_t *source,
					      zub_source_audio_capture_t callback, void *param)
{
	auto &c = source->captures;
	// Callback and param must both match the registered pair. One entry is removed per call, and
	// an unknown pair is ignored.
	auto it = std::find(c.begin(), c.end(), std::make_pair(callback, param));
	if (it != c.end())
		c.erase(it);
}

zub_source_t *zub_get_source_by_name(const char *name)
{
	for (auto &s : sources) {
		if (s->alive && s->name == name) {
			// The caller receives a reference and has to release it. With duplicate names the
			// source added first wins.
			s->refs++;
			return s.get();
		}
	}
	return nullptr;
}

zub_weak_source_t *zub_source_get_weak_source(zub_source_t *source)
{
	// Balanced by zub_weak_source_release, so a count above zero after a filter is destroyed
	// reveals a leak. The source's own refs stay unchanged.
	weak_live++;
	return new zub_weak_object{source};
}

zub_source_t *zub_weak_source_get_source(zub_weak_source_t *weak)
{
	if (!weak || !weak->source->alive)
		return nullptr;
	// A successful upgrade hands the caller a strong reference, to be released separately from the
	// weak one.
	weak->source->refs++;
	return weak->source;
}

void zub_weak_source_release(zub_weak_source_t *weak)
{
	if (!weak)
		return;
	weak_live--;
	delete weak;
}

void zub_enum_sources(bool (*enum_proc)(void *, zub_source_t *), void *param)
{
	for (auto &s : sources)
		if (s->alive && !enum_proc(param, s.get()))
			break;
}

/* The module's texts are not loaded: every key stands for itself. */
const char *module_text(const char *key)
{
	return key;
}

} // extern "C"
