// The render decision through filter chains (which render callbacks run, in which order),
// the filter processing calls' refusals, colour-space answers and the drawing helpers
// without an effect.  Drawing itself is checked where a graphics thread renders.
#include "sources-test.h"

#include "graphics/matrix4.h"

#include <functional>

namespace
{

// Ignores the preferred spaces, so its answer can be told apart from the GS_CS_SRGB that the other
// paths fall back to.
enum gs_color_space extended_space(void *, size_t, const enum gs_color_space *)
{
	return GS_CS_709_EXTENDED;
}

// Clears the journal first, so creation entries and earlier renders do not appear in the result.
std::vector<std::string> render_events(zub_source_t *source)
{
	Journal::get().clear();
	zub_source_video_render(source);
	return Journal::get().events();
}

} // namespace

// Builds each chain, renders the source once and compares the callbacks that ran. Rendering starts
// at the filter added last and works inwards to the source; disabled filters and filters without a
// render callback are passed over.
TEST_F(SourcesTest, RenderDecisionWalksTheChain)
{
	struct Case {
		const char *what;
		const char *source_id;
		/* Filters from the first added to the last; a leading '-' disables it. */
		std::vector<std::pair<std::string, const char *>> filters;
		bool disable_source;
		std::vector<std::string> expected;
	};
	// With filters f and then g, the expected order is g, f, cam. With g disabled, rendering
	// starts at f. A disabled source, a failed creation or an audio-only type renders nothing,
	// whatever its filters.
	const Case cases[] = {
	    {"custom draw, no filters", T_CUSTOM, {}, false, {"cam:render"}},
	    {"plain source without the default effect", T_VIDEO, {}, false, {}},
	    {"plain parent drawn through the default render",
	     T_VIDEO,
	     {{"f", T_FILTER}},
	     false,
	     {"f:render"}},
	    {"one pass-through filter",
	     T_CUSTOM,
	     {{"f", T_FILTER}},
	     false,
	     {"f:render", "cam:render"}},
	    {"two filters, outermost first",
	     T_CUSTOM,
	     {{"f", T_FILTER}, {"g", T_FILTER}},
	     false,
	     {"g:render", "f:render", "cam:render"}},
	    {"disabled filter is skipped", T_CUSTOM, {{"-f", T_FILTER}}, false, {"cam:render"}},
	    {"disabled outer filter passes to the inner",
	     T_CUSTOM,
	     {{"f", T_FILTER}, {"-g", T_FILTER}},
	     false,
	     {"f:render", "cam:render"}},
	    {"filter without render passes its target",
	     T_CUSTOM,
	     {{"n", T_NORENDER_FILTER}},
	     false,
	     {"cam:render"}},
	    {"async filter without render on an async source",
	     T_ASYNC,
	     {{"a", T_ASYNC_FILTER}},
	     false,
	     {"cam:render"}},
	    {"disabled source", T_CUSTOM, {{"f", T_FILTER}}, true, {}},
	    {"failed creation", T_NODATA, {}, false, {}},
	    {"audio-only source", T_AUDIO, {}, false, {}},
	};

	for (const Case &c : cases) {
		SCOPED_TRACE(c.what);
		zub_source_t *source = zub_source_create(c.source_id, "cam", nullptr, nullptr);
		std::vector<zub_source_t *> filters;
		for (const auto &f : c.filters) {
			// The marker is stripped from the name: "-g" becomes a disabled filter called "g", so
			// the journal shows plain names.
			bool disabled = f.first[0] == '-';
			std::string name = disabled ? f.first.substr(1) : f.first;
			zub_source_t *filter =
			    zub_source_create(f.second, name.c_str(), nullptr, nullptr);
			if (disabled)
				zub_source_set_enabled(filter, false);
			zub_source_filter_add(source, filter);
			filters.push_back(filter);
		}
		if (c.disable_source)
			zub_source_set_enabled(source, false);

		EXPECT_EQ(render_events(source), c.expected);
		// The mark must be cleared again after every case, including those where nothing was
		// drawn, or it would influence the next render.
		EXPECT_FALSE(source->rendering_filter);

		for (zub_source_t *filter : filters)
			zub_source_release(filter);
		zub_source_release(source);
		// Each case reuses the name "cam", so a late destroy entry from this one could otherwise
		// show up in the next case's journal.
		drain();
	}
}

// Rendering takes temporary references on the source and its filter, so neither can be destroyed
// in the middle of a render, and gives them back afterwards.
TEST_F(SourcesTest, RenderHoldsTheSourceForItsDuration)
{
	zub_source_t *source = zub_source_create(T_CUSTOM, "cam", nullptr, nullptr);
	zub_source_t *filter = zub_source_create(T_FILTER, "f", nullptr, nullptr);
	zub_source_filter_add(source, filter);
	// The source's chain is now the filter's only owner.
	zub_source_release(filter);

	/* While the chain renders, both are held by more than their owners. */
	source->info.video_render = [](void *data, gs_effect_t *) {
		// The lambda has to convert to a plain function pointer and so captures nothing; it finds
		// the source through the type data.
		zub_source_t *self = static_cast<TestData *>(data)->source;
		// The count starts at 0 for a single owner, so 1 or more means that someone besides the
		// owner holds the source during the render.
		EXPECT_GE(self->context.control->refs, 1);
		EXPECT_GE(self->filters.array[0]->context.control->refs, 1);
		Journal::get().add(self, "render");
	};
	// The extra parentheses keep the macro from splitting the braced list at its comma.
	EXPECT_EQ(render_events(source), (std::vector<std::string>{"f:render", "cam:render"}));
	// Back to the single owner: the render kept no reference.
	EXPECT_EQ(source->context.control->refs, 0);
	zub_source_release(source);
}

// When begin returns false the type must not draw anything itself. That covers a filter without a
// target, one without a parent, and a target of size 0.
TEST_F(SourcesTest, FilterProcessingRefusesWhatItCannotDraw)
{
	zub_source_t *loose = zub_source_create(T_FILTER, "loose", nullptr, nullptr);
	EXPECT_FALSE(zub_source_process_filter_begin(loose, GS_RGBA, ZUB_DIRECT_RENDER_ALLOWED));
	EXPECT_TRUE(log.has(LOG_INFO, "filter 'loose' being processed with no target!"));

	// Setting a target by hand gets past the first check, so the call reaches the one for the
	// missing parent.
	loose->filter_target = loose;
	EXPECT_FALSE(zub_source_process_filter_begin(loose, GS_RGBA, ZUB_DIRECT_RENDER_NEVER));
	EXPECT_TRUE(log.has(LOG_INFO, "filter 'loose' being processed with no parent!"));
	// Taken back so that the end call sees a filter without a target, and so that the filter is
	// not released while pointing at itself.
	loose->filter_target = nullptr;
	// End must tolerate a filter for which begin was refused, and a null filter as well.
	zub_source_process_filter_end(loose, nullptr, 0, 0);
	zub_source_process_filter_end(nullptr, nullptr, 0, 0);

	/* A target of size 0 is drawn unprocessed and the type draws nothing more. */
	zub_source_t *source = zub_source_create(T_CUSTOM, "cam", nullptr, nullptr);
	data_of(source)->width = 0;
	zub_source_t *filter = zub_source_create(T_FILTER, "f", nullptr, nullptr);
	zub_source_filter_add(source, filter);
	Journal::get().clear();
	// False here does not mean that nothing was drawn: begin has already rendered the target
	// itself, as the single journal entry shows.
	EXPECT_FALSE(zub_source_process_filter_begin(filter, GS_RGBA, ZUB_DIRECT_RENDER_NEVER));
	EXPECT_EQ(Journal::get().events(), std::vector<std::string>{"cam:render"});

	for (zub_source_t *s : {filter, source, loose})
		zub_source_release(s);
}

// A type's own callback decides first. An enabled filter without one answers GS_CS_SRGB, while a
// disabled filter passes the question on to the source it sits on.
TEST_F(SourcesTest, ColourSpaceComesFromTheTypeOrTheFilterParent)
{
	zub_source_t *source = zub_source_create(T_CUSTOM, "cam", nullptr, nullptr);
	source->info.video_get_color_space = extended_space;
	zub_source_t *filter = zub_source_create(T_FILTER, "f", nullptr, nullptr);
	zub_source_filter_add(source, filter);
	const enum gs_color_space want = GS_CS_SRGB;

	EXPECT_EQ(zub_source_get_color_space(source, 1, &want), GS_CS_709_EXTENDED);
	EXPECT_EQ(zub_source_get_color_space(filter, 1, &want), GS_CS_SRGB);
	zub_source_set_enabled(filter, false);
	EXPECT_EQ(zub_source_get_color_space(filter, 1, &want), GS_CS_709_EXTENDED);

	zub_source_t *async = zub_source_create(T_ASYNC, "async", nullptr, nullptr);
	// The order of the preferred list does not decide the answer. GS_CS_SRGB wins wherever it is
	// listed, even behind GS_CS_709_EXTENDED; without it, GS_CS_709_SCRGB is chosen although it
	// comes second. An empty list gives GS_CS_SRGB, and its data pointer may be null, so it must
	// not be read.
	const struct {
		std::vector<enum gs_color_space> preferred;
		enum gs_color_space answer;
	} cases[] = {
	    {{}, GS_CS_SRGB},
	    {{GS_CS_709_EXTENDED, GS_CS_SRGB, GS_CS_709_SCRGB}, GS_CS_SRGB},
	    {{GS_CS_709_EXTENDED, GS_CS_709_SCRGB}, GS_CS_709_SCRGB},
	};
	for (const auto &c : cases)
		EXPECT_EQ(zub_source_get_color_space(async, c.preferred.size(), c.preferred.data()),
			  c.answer);

	// Without type data the answer is the GS_CS_SRGB default.
	zub_source_t *nodata = zub_source_create(T_NODATA, "broken", nullptr, nullptr);
	EXPECT_EQ(zub_source_get_color_space(nodata, 1, &want), GS_CS_SRGB);
	for (zub_source_t *s : {nodata, async, filter, source})
		zub_source_release(s);
}

// No effect is active in this test, so both helpers must log a warning and return before drawing
// or setting anything.
TEST_F(SourcesTest, DrawingHelpersNeedACurrentEffect)
{
	struct matrix4 matrix = {};
	// The texture is checked before the effect, so a null texture gives the null line and not the
	// warning about the effect.
	zub_source_draw(nullptr, 0, 0, 0, 0, false);
	EXPECT_TRUE(log.has(LOG_DEBUG, "zub_source_draw: Null 'texture' parameter"));
	// The matrix only supplies a non-null address and is no texture. This works as long as the
	// missing effect is noticed before the texture is used.
	zub_source_draw(reinterpret_cast<gs_texture_t *>(&matrix), 0, 0, 0, 0, false);
	EXPECT_TRUE(log.has(LOG_WARNING, "zub_source_draw: no active effect!"));
	// The two null arguments are not reached either, because the call stops at the missing effect.
	zub_source_draw_set_color_matrix(&matrix, nullptr, nullptr);
	EXPECT_TRUE(
	    log.has(LOG_WARNING, "zub_source_draw_set_color_matrix: no active effect!"));
}
