/* What the filter draws: its parent unchanged while the engine is not ready or beauty is
 * off (and then nothing is read back), the stand-in's effects as its CPU reference
 * predicts them, and a parent whose width is not a multiple of 32 stretched to the
 * aligned width. */
#include "beauty-filter-fixture.h"

#include "effect-reference.h"
#include "peer-process.h"

#include <cmath>
#include <fstream>
#include <functional>
#include <iterator>

namespace
{

using BeautyFilterPictures = BeautyFilterRowTest;

// Joined between the resource root and a material folder, so both of its slashes are needed.
const std::string kMaterial = "/byte/material/";

TEST_P(BeautyFilterPictures, PassesThroughUntilEnabledAndWhileOff)
{
	// The unfiltered source drawn at the same size is the baseline. Comparing against it, not
	// against the file's pixels, leaves out whatever the renderer itself does to a picture.
	const Picture parent = Render(plain, 320, 180);
	// Read before the filter draws for the first time, so the equality at the end covers both the
	// start-up frames and the switched-off ones.
	const uint64_t staged = beauty_effect_staged_frames();
	/* No "set_EnableBeauty" yet: the engine starts, the picture passes. */
	EXPECT_EQ(Render(filtered, 320, 180).rgba, parent.rgba);
	// By the second draw the engine is up, as the next check shows, so the picture now passes
	// because beauty was not enabled and no longer because the engine is starting.
	EXPECT_EQ(Render(filtered, 320, 180).rgba, parent.rgba);
	EXPECT_TRUE(Singleton<EffectHandle>::get_instance().isInitialized());
	EXPECT_FALSE(Data(filter)->enabled);

	LoadConfig(QuietConfig(false));
	// A strength of 0.9 would show plainly if the frame were processed. The settings still count
	// as applied below, so switching beauty off stops the drawing, not the delivery of commands.
	Model().SetBeauty("whiten", 0.9f);
	WaitFrames();
	EXPECT_EQ(Render(filtered, 320, 180).rgba, parent.rgba);
	EXPECT_EQ(beauty_effect_staged_frames(), staged);
	EXPECT_TRUE(Data(filter)->applied);
}

// One effect described twice: as the model call that applies it and as the reference parameters
// that predict it. The name in "what" labels failures.
struct EffectCase {
	const char *what;
	// The cases share one filter, so undo has to bring the picture back to the parent's; otherwise
	// an effect would carry over into the next case.
	std::function<void()> apply, undo;
	std::function<void(EffectReference &, const std::string &root)> expect;
};

TEST_P(BeautyFilterPictures, EffectsMatchTheReference)
{
	const Picture parent = Render(plain, 320, 180);
	LoadConfig(QuietConfig(true));
	Render(filtered, 320, 180); /* starts the engine */
	const std::string root = beauty_effect_resource_root();
	// The expected strengths are not all the ones passed to the model: whiten 0.5 is predicted as
	// 0.5 * 0.7 = 0.35, while smooth 0.6 is predicted as 0.6.
	const EffectCase cases[] = {
	    {"whiten 0.5", [] { Model().SetBeauty("whiten", 0.5f); },
	     [] { Model().SetBeauty("whiten", 0.0f); },
	     [](EffectReference &r, const std::string &) { r.whiten = 0.5f * 0.7f; }},
	    {"smooth 0.6", [] { Model().SetBeauty("smooth", 0.6f); },
	     [] { Model().SetBeauty("smooth", 0.0f); },
	     [](EffectReference &r, const std::string &) { r.smooth = 0.6f; }},
	    {"LUT TV_bx 0.8", [] { Model().SetFilter("TV_bx", "", 0.8f); },
	     [] { Model().SetFilter("TV_origin", "", 0.0f); },
	     [](EffectReference &r, const std::string &root) {
		     r.tints.push_back(
			 {Tint(root + kMaterial + "FilterResource.bundle/1/Filter_01_38"), 0.8f});
	     }},
	    {"style MakeupStyle_QS", [] { Model().SetMakeupStyle("Makeup_ALL", "MakeupStyle_QS", 0.7f, 0.5f); },
	     [] { Model().ResetMakeupStyle(); },
	     [](EffectReference &r, const std::string &root) {
		     // The prediction for the style is a single tint at 0.7; the call's other strength,
		     // 0.5, has no part in it.
		     r.tints.push_back({Tint(root + kMaterial + "MakeupStyle/qise"), 0.7f});
	     }},
	};
	for (const EffectCase &c : cases) {
		c.apply();
		WaitFrames();
		EffectReference reference;
		c.expect(reference, root);
		const std::vector<uint8_t> expected = effect_reference(parent.rgba, 320, 180, reference);
		/* On an X server's display the engine hands back the previous frame's picture. */
		Render(filtered, 320, 180);
		const Picture out = Render(filtered, 320, 180);
		// The two bounds work together. At most 2 levels from the prediction allows for rounding,
		// and more than 2 from the parent proves that the effect reached the picture at all.
		EXPECT_LE(max_channel_diff(out.rgba, expected), 2) << c.what;
		EXPECT_GT(max_channel_diff(out.rgba, parent.rgba), 2) << c.what;
		c.undo();
		WaitFrames();
		// Discarded for the same reason as the extra draw above: the next picture is the first
		// sure to show the undone state.
		Render(filtered, 320, 180);
		EXPECT_LE(max_channel_diff(Render(filtered, 320, 180).rgba, parent.rgba), 1) << c.what;
	}
}

// Reads the whole file as raw bytes; a file that cannot be opened gives an empty vector.
std::vector<uint8_t> ReadFile(const std::string &path)
{
	std::ifstream in(path, std::ios::binary);
	return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

TEST_P(BeautyFilterPictures, UnalignedParentIsStretchedToTheAlignedWidth)
{
	// 1366 is 42 * 32 + 22, so the aligned width is 43 * 32 = 1376. The height, 768 = 24 * 32,
	// needs no change, so the stretch is horizontal only.
	const std::string wide = MakePicture(1366, 768);
	zub_source_t *wideFilter = nullptr;
	zub_source_t *source = ImageSource(wide, &wideFilter);
	UseFilter(wideFilter);
	LoadConfig(QuietConfig(true));
	Render(source, 1376, 768);
	EXPECT_EQ(zub_source_get_width(wideFilter), 1376u);
	EXPECT_EQ(zub_source_get_height(wideFilter), 768u);
	Render(source, 1376, 768);
	// The third draw is the one compared, leaving one for the engine's start and one for a picture
	// that arrives a frame late.
	const Picture out = Render(source, 1376, 768);

	const std::string scaled = dir + "/scaled.rgba";
	// An independent scaler makes the expected picture. Two scalers interpolate differently, so
	// the match is measured as a signal-to-noise ratio of at least 35 dB and not as equality.
	ASSERT_TRUE(peer::run({"ffmpeg", "-v", "error", "-y", "-i", wide, "-vf", "scale=1376:768",
			       "-pix_fmt", "rgba", "-f", "rawvideo", scaled})
			.ok());
	EXPECT_GE(rgb_psnr(out.rgba, ReadFile(scaled)), 35.0);
}

// Each TEST_P above runs once per display row, and row_name makes the row part of the test's name.
INSTANTIATE_TEST_SUITE_P(Rows, BeautyFilterPictures,
			 testing::Values(DisplayRow::Xvfb, DisplayRow::Surfaceless), row_name);

} // namespace
