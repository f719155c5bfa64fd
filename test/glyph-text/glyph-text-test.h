/* The text-source fixture with the glyph-text module, and readers of the FreeType text
 * source's own state (text and layout), taken on the graphics thread. */
#pragma once

#include "text-source-fixture.h"
#include "text-ft2.h"

class GlyphTextTest : public TextSourceTest
{
      protected:
	const char *module_path() const override { return GLYPH_TEXT_MODULE; }
	const char *module_data() const override { return GLYPH_TEXT_DATA; }

	/* A private version-2 source with settings over the defaults, updated. */
	static zub_source_t *make(const char *json)
	{
		return make_source("text_ft2_source_v2", json);
	}

	static struct ft2_source *state(zub_source_t *source)
	{
		return static_cast<struct ft2_source *>(source->context.data);
	}

	static std::wstring text_of(zub_source_t *source)
	{
		std::wstring out;
		on_graphics([&] {
			struct ft2_source *s = state(source);
			out = s->text ? std::wstring(s->text) : std::wstring();
		});
		return out;
	}

	/* Layout figures read on the graphics thread: cx, cy, max_h. */
	static std::vector<uint32_t> layout_of(zub_source_t *source)
	{
		std::vector<uint32_t> out;
		on_graphics([&] {
			struct ft2_source *s = state(source);
			out = {s->cx, s->cy, s->max_h};
		});
		return out;
	}
};
