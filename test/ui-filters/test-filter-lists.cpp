/* The filters dialog's window against the studio harness: the areas by the source's
 * flags, the lists following the core (added elsewhere, reordered, removed), the settings
 * pane and focus between the lists, Restore Defaults, the source's removal and rename,
 * the showing count, the preview's pixels and the dialog destroyed with its window. */
#include "filters-test.h"

#include "properties-view.h"
#include "qt-display.h"
#include "ui-locale.h"

#include <QPushButton>
#include <QSplitter>
#include <QVBoxLayout>
#include <QDialogButtonBox>
#include <QPointer>

#include <algorithm>
#include <cstdlib>
#include <thread>

using filterstest::AttachFilter;
using filterstest::MakeSource;
using harnesstest::Harness;
using harnesstest::WaitFor;

// The audio-only source is the odd one: it has neither effect list nor preview, its single list is
// labelled as audio filters, and the pane gets a top margin of 13 where the sources with a preview
// have 0.
TEST_F(FiltersDialogTest, AreasFollowTheSourceFlags)
{
	const struct {
		const char *id;
		bool async, effect, preview;
		const char *asyncKey;
		int topMargin;
	} cases[] = {
	    {"color_source", false, true, true, "Basic.Filters.AsyncFilters", 0},
	    {"tavi_test_av", true, true, true, "Basic.Filters.AsyncFilters", 0},
	    {"tavi_test_audio", true, false, false, "Basic.Filters.AudioFilters", 13},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.id);
		ZUBSource source(MakeSource(c.id, "Subject"));
		ZUBBasicFilters *dialog = Open(source);
		ASSERT_NE(dialog, nullptr);
		// isVisibleTo() tells whether the area would show along with the dialog, so the result
		// does not depend on the dialog itself being on screen.
		EXPECT_EQ(Form()->asyncWidget->isVisibleTo(dialog), c.async);
		EXPECT_EQ(Form()->effectWidget->isVisibleTo(dialog), c.effect);
		EXPECT_EQ(Form()->separatorLine->isVisibleTo(dialog), c.async && c.effect);
		EXPECT_EQ(Form()->preview->isVisibleTo(dialog), c.preview);
		// The label matters only where its list is shown; the key given for "color_source" is not
		// compared.
		if (c.async) {
			EXPECT_EQ(Form()->asyncLabel->text(),
				  QString::fromUtf8(LookupUiText(c.asyncKey)));
		}
		EXPECT_EQ(Form()->rightLayout->contentsMargins().top(), c.topMargin);
		EXPECT_EQ(dialog->windowTitle(),
			  QString::fromUtf8(LookupUiText("Basic.Filters.Title")).replace("%1", "Subject"));
		EXPECT_EQ(dialog->objectName(), "ZUBBasicFilters");
		dialog->close();
		Settle();
	}
}

TEST_F(FiltersDialogTest, SourceWithoutFiltersSavesOnceAndHidesThePane)
{
	// Counted from here, as the harness may have saved before. Opening the dialog must add exactly
	// one save, even though nothing was changed.
	const int saves = Harness().saveProjectCalls;
	ZUBBasicFilters *dialog = Open(Lower());
	EXPECT_EQ(Harness().saveProjectCalls, saves + 1);
	EXPECT_EQ(Form()->effectFilters->count(), 0);
	EXPECT_EQ(Form()->effectFilters->currentRow(), -1);
	EXPECT_FALSE(Form()->propertiesFrame->isVisibleTo(dialog));
	// Handle 1 lies between the splitter's first two widgets. With the settings pane hidden there
	// is nothing to resize, so it must not be draggable.
	EXPECT_FALSE(Form()->rightLayout->handle(1)->isEnabled());
	EXPECT_EQ(dialog->PropertiesView(), nullptr);
}

TEST_F(FiltersDialogTest, ListsMirrorTheChainAddedElsewhereAndReordered)
{
	// The filters are attached with the two kinds interleaved. Each list has to pick out its own
	// kind and keep the order of attachment: Colour, Gain, Crop, Delay becomes "Gain Delay" and
	// "Colour Crop".
	zub_source_t *av = MakeSource("tavi_test_av", "AV");
	AttachFilter(av, "color_filter", "Colour");
	AttachFilter(av, "gain_filter", "Gain");
	AttachFilter(av, "crop_filter", "Crop");
	AttachFilter(av, "async_delay_filter", "Delay");
	ZUBBasicFilters *dialog = Open(av);
	EXPECT_EQ(Rows(Form()->asyncFilters), "Gain Delay");
	EXPECT_EQ(Rows(Form()->effectFilters), "Colour Crop");
	EXPECT_EQ(Form()->asyncFilters->currentRow(), 0) << "the asynchronous list comes first";
	EXPECT_EQ(Form()->effectFilters->currentRow(), -1);
	// The settings form may appear a little after the dialog, so the test waits for it before
	// asking for its filter.
	ASSERT_TRUE(WaitFor([&] { return ShownFilter() != nullptr; }));
	EXPECT_STREQ(zub_source_get_name(ShownFilter()), "Gain");
	EXPECT_TRUE(Form()->propertiesFrame->isVisibleTo(dialog));
	EXPECT_TRUE(Form()->rightLayout->handle(1)->isEnabled());

	/* Added by someone else: last in its list and current. */
	zub_source_t *scale = AttachFilter(av, "scale_filter", "Scale");
	Settle();
	EXPECT_EQ(Rows(Form()->effectFilters), "Colour Crop Scale");
	EXPECT_EQ(Form()->effectFilters->currentRow(), 2);
	EXPECT_EQ(ShownFilter(), scale);

	/* Reordered in the core: rows follow and the current row stays on its filter. */
	zub_source_filter_set_order(av, scale, ZUB_MOVE_UP);
	Settle();
	EXPECT_EQ(Rows(Form()->effectFilters), "Colour Scale Crop");
	EXPECT_EQ(Form()->effectFilters->currentRow(), 1);
	EXPECT_EQ(Rows(Form()->asyncFilters), "Gain Delay");

	/* Removed elsewhere, also from another thread. */
	ZUBSource gain = ZUBSource::Ref(Form()->asyncFilters->item(0)->data(Qt::UserRole).value<ZUBSource>());
	// The reference in gain keeps the filter alive once the chain lets go of it. The thread is
	// joined before any events run here, so the removal must not wait for the user interface
	// thread; the row goes when Settle() handles what was queued.
	std::thread([&] { zub_source_filter_remove(av, gain); }).join();
	Settle();
	EXPECT_EQ(Rows(Form()->asyncFilters), "Delay");
	// The same line is logged although the removal was made in the core and not by the dialog's
	// command.
	EXPECT_TRUE(log.has(300, "User removed filter 'Gain' (gain_filter) from source 'AV'"));

	dialog->close();
	Settle();
	zub_source_release(av);
}

// The stray filter hangs on another source, so no row here matches it. Calling the dialog's slots
// directly shows that such a filter leaves the rows as they are, and that reordering an unchanged
// chain does so too.
TEST_F(FiltersDialogTest, FilterWithoutRowIsIgnored)
{
	zub_source_t *other = MakeSource("color_source", "Other");
	zub_source_t *stray = AttachFilter(other, "crop_filter", "Stray");
	AttachFilter(Lower(), "crop_filter", "Crop");
	ZUBBasicFilters *dialog = Open(Lower());
	const int saves = Harness().saveProjectCalls;
	dialog->RemoveFilter(ZUBSource::Ref(stray));
	EXPECT_EQ(Rows(Form()->effectFilters), "Crop");
	EXPECT_EQ(Harness().saveProjectCalls, saves + 1) << "logged and saved, as any removal";
	dialog->ReorderFilters();
	EXPECT_EQ(Rows(Form()->effectFilters), "Crop");
	zub_source_release(other);
}

TEST_F(FiltersDialogTest, FocusSwitchShowsThatListsFormAndResetFollows)
{
	zub_source_t *av = MakeSource("tavi_test_av", "AV");
	zub_source_t *colour = AttachFilter(av, "color_filter", "Colour");
	zub_source_t *gain = AttachFilter(av, "gain_filter", "Gain");
	Open(av);
	ASSERT_TRUE(WaitFor([&] { return ShownFilter() == gain; }));
	// Choosing a row shows its form at once, before the list has the focus. The focus changes
	// below then switch the form back and forth without any row being chosen again.
	Form()->effectFilters->setCurrentRow(0);
	EXPECT_EQ(ShownFilter(), colour);
	FocusOn(Form()->effectFilters);
	EXPECT_FALSE(Dialog()->AsyncListActive());
	FocusOn(Form()->asyncFilters);
	EXPECT_EQ(ShownFilter(), gain);
	EXPECT_TRUE(Dialog()->AsyncListActive());
	FocusOn(Form()->effectFilters);
	EXPECT_EQ(ShownFilter(), colour);
	EXPECT_FALSE(Dialog()->AsyncListActive());

	/* Selecting the row already shown keeps the same form. */
	ZUBPropertiesView *view = Dialog()->PropertiesView();
	Form()->effectFilters->setCurrentRow(0);
	// Sent by hand because the list already has the focus, and setting it again would not send the
	// signal.
	emit Form()->effectFilters->GotFocus();
	// The same pointer means that the form was not rebuilt, so an edit in progress in it would not
	// be lost.
	EXPECT_EQ(Dialog()->PropertiesView(), view);

	/* Reset acts on the effect list's filter now. */
	zub_data_t *settings = zub_data_create();
	// Both filters get the same key, although it is not one of the gain filter's own settings: a
	// reset that reached the wrong filter, or both, would show as the value missing from "Gain".
	zub_data_set_double(settings, "brightness", 0.5);
	zub_source_update(colour, settings);
	zub_source_update(gain, settings);
	zub_data_release(settings);
	Form()->buttonBox->button(QDialogButtonBox::RestoreDefaults)->click();
	// The settings come with a reference of their own, so each of the two looks is followed by a
	// release.
	zub_data_t *after = zub_source_get_settings(colour);
	EXPECT_FALSE(zub_data_has_user_value(after, "brightness"));
	zub_data_release(after);
	after = zub_source_get_settings(gain);
	EXPECT_TRUE(zub_data_has_user_value(after, "brightness"));
	zub_data_release(after);
	Dialog()->close();
	Settle();
	zub_source_release(av);
}

TEST_F(FiltersDialogTest, ResetWithDeferredFormSkipsTheSecondUpdate)
{
	ZUBSource av(MakeSource("tavi_test_av", "AV"));
	zub_source_t *filter = AttachFilter(av, "tavi_test_deferred", "Deferred");
	Open(av);
	// The deferral flag and the content to compare belong to the finished form, so both are read
	// after it has been built.
	ASSERT_TRUE(WaitFor([&] {
		return Dialog()->PropertiesView() && Dialog()->PropertiesView()->Content();
	}));
	ASSERT_TRUE(Dialog()->PropertiesView()->UpdatesDeferred());
	zub_data_t *settings = zub_data_create();
	// Gives the filter a value for the reset to clear. This update is made before the counter is
	// set to zero and is not counted.
	zub_data_set_int(settings, "level", 40);
	zub_source_update(filter, settings);
	zub_data_release(settings);

	QWidget *before = Dialog()->PropertiesView()->Content();
	filterstest::DeferredUpdates() = 0;
	Form()->buttonBox->button(QDialogButtonBox::RestoreDefaults)->click();
	// Clearing the settings is the one update counted. It has already happened when click()
	// returns, so no events need to run in between.
	EXPECT_EQ(filterstest::DeferredUpdates(), 1) << "the empty settings only";
	zub_data_t *after = zub_source_get_settings(filter);
	EXPECT_FALSE(zub_data_has_user_value(after, "level"));
	zub_data_release(after);
	EXPECT_NE(Dialog()->PropertiesView()->Content(), before) << "the form was rebuilt";
	Dialog()->close();
	Settle();
}

TEST_F(FiltersDialogTest, SourceRemovalRenameAndShowingCount)
{
	zub_source_t *loose = MakeSource("color_source", "Loose");
	EXPECT_FALSE(zub_source_showing(loose));
	// The guarded pointer becomes null when the dialog is destroyed, which lets the waits below
	// see the end of it without touching a deleted object.
	QPointer<ZUBBasicFilters> dialog = Open(loose);
	EXPECT_TRUE(zub_source_showing(loose));

	zub_source_set_name(loose, "Renamed");
	Settle();
	EXPECT_EQ(dialog->windowTitle(),
		  QString::fromUtf8(LookupUiText("Basic.Filters.Title")).replace("%1", "Renamed"));

	// Read after the dialog has opened, because opening saves as well; what is counted from here
	// is the save on closing.
	const int saves = Harness().saveProjectCalls;
	zub_source_remove(loose);
	// A dialog that closes itself is deleted later, so each try settles again to carry out the
	// pending deletion.
	ASSERT_TRUE(WaitFor([&] {
		Settle();
		return dialog.isNull();
	}));
	EXPECT_EQ(Harness().saveProjectCalls, saves + 1) << "closing saves";
	// The test's own reference keeps the removed source valid, so it can still be asked whether
	// the dialog gave back its showing count.
	EXPECT_FALSE(zub_source_showing(loose));
	zub_source_release(loose);

	/* Opening another closes the one still open. */
	QPointer<ZUBBasicFilters> first = Open(Lower());
	// The same source opened again still gets a dialog of its own, and the harness then holds the
	// second one.
	Open(Lower());
	ASSERT_TRUE(WaitFor([&] {
		Settle();
		return first.isNull();
	}));
	EXPECT_NE(Dialog(), nullptr);
}

TEST_F(FiltersDialogTest, DestroyedWithItsWindowWhileOpen)
{
	AttachFilter(Lower(), "color_filter", "Colour");
	Open(Lower());
	// Waits for the display and then lets some frames pass, so that the preview is really drawing
	// when the window goes.
	ASSERT_TRUE(WaitFor([&] { return Form()->preview->GetDisplay() != nullptr; }));
	harnesstest::Pump(200);
	/* The window goes first, as at program exit: no closeEvent reaches the dialog. */
	harnesstest::StopHarness();
	// Getting here without a crash is the result. TearDown() calls StopHarness() once more
	// afterwards, so a second call has to be harmless.
	SUCCEED();
}

namespace
{

/* The bounds of the pixels of one colour (within tolerance) in a screenshot. */
struct Area {
	// The bounds are inclusive: left 0 and right 399 make a width of 400. An area without any
	// pixel keeps -1 everywhere, for which Width() and Height() give 1, so test left for a
	// negative value before using them.
	int left = -1, top = -1, right = -1, bottom = -1;
	int Width() const { return right - left + 1; }
	int Height() const { return bottom - top + 1; }
};
// Compares the three low bytes one by one and ignores the top byte. Against 0xFF0000 a pixel of
// 0xF50000 is near (10 apart), one of 0xF00000 is not (15 apart).
bool Near(uint32_t pixel, uint32_t colour)
{
	for (int shift : {0, 8, 16}) {
		const int a = int(pixel >> shift & 0xFF), b = int(colour >> shift & 0xFF);
		if (std::abs(a - b) > 12)
			return false;
	}
	return true;
}
// Gives the box around all matching pixels, connected or not. Rows are read from the top, so the
// first match fixes the top and the latest one the bottom; left and right need comparing in each
// row.
Area AreaOf(const x11test::xwd_image &image, uint32_t colour)
{
	Area area;
	for (uint32_t y = 0; y < image.height; y++) {
		for (uint32_t x = 0; x < image.width; x++) {
			if (!Near(image.pixels[size_t(y) * image.width + x], colour))
				continue;
			if (area.left < 0 || int(x) < area.left)
				area.left = int(x);
			if (area.top < 0)
				area.top = int(y);
			area.right = std::max(area.right, int(x));
			area.bottom = int(y);
		}
	}
	return area;
}

/* A screenshot of the preview once its centre shows colour (5 s at most). */
x11test::xwd_image PreviewShowing(QWidget *preview, uint32_t colour)
{
	x11test::xwd_image image;
	// The result of the wait is dropped: when the time runs out the last screenshot is returned,
	// or an empty one if none could be read, so callers must check what they got.
	WaitFor([&] {
		harnesstest::Pump(100);
		if (!x11test::screenshot_pixels(harnesstest::Display(), preview->winId(), image) ||
		    image.pixels.empty())
			return false;
		return Near(image.pixels[size_t(image.height / 2) * image.width + image.width / 2],
			    colour);
	});
	return image;
}

} // namespace

// The source is 400 by 100, four times as wide as high, so the fit is decided by the preview's
// width: a preview 800 wide and 500 high would show a band 200 high in rows 150 to 349.
TEST_F(FiltersDialogTest, PreviewShowsTheSourceFilteredFittedAndCentred)
{
	zub_data_t *settings = zub_data_create();
	zub_data_set_int(settings, "color", 0xFF0000FF); /* red, alpha first */
	zub_data_set_int(settings, "width", 400);
	zub_data_set_int(settings, "height", 100);
	ZUBSource source(zub_source_create("color_source", "Wide red", settings, nullptr));
	zub_data_release(settings);
	zub_source_t *filter = AttachFilter(source, "color_filter", "Colour");
	ZUBBasicFilters *dialog = Open(source);
	ASSERT_NE(dialog, nullptr);
	dialog->show();
	ASSERT_TRUE(WaitFor([&] { return Form()->preview->GetDisplay() != nullptr; }));

	/* The filter at its defaults changes nothing: the red band is fitted to the width
	 * (a quarter of it high) and centred in the height. */
	x11test::xwd_image image = PreviewShowing(Form()->preview, 0xFF0000);
	ASSERT_FALSE(image.pixels.empty()) << "the preview window could not be read";
	const Area red = AreaOf(image, 0xFF0000);
	// Also guards the heights below, which mean nothing for an area that was not found.
	ASSERT_GE(red.left, 0) << "no red in the preview";
	EXPECT_LE(red.left, 1);
	// The 2 pixels allow for rounding in the scaling and in the whole-number divisions.
	EXPECT_NEAR(red.Height(), int(image.width) / 4, 2);
	EXPECT_NEAR((red.top + red.bottom) / 2, int(image.height) / 2, 2);

	/* No saturation: the same band, grey. */
	settings = zub_data_create();
	zub_data_set_double(settings, "saturation", -1.0);
	zub_source_update(filter, settings);
	zub_data_release(settings);
	bool grey = false;
	WaitFor([&] {
		harnesstest::Pump(100);
		if (!x11test::screenshot_pixels(harnesstest::Display(), Form()->preview->winId(),
						image) ||
		    image.pixels.empty())
			return false;
		const uint32_t centre =
		    image.pixels[size_t(image.height / 2) * image.width + image.width / 2];
		const int r = centre >> 16 & 0xFF, g = centre >> 8 & 0xFF, b = centre & 0xFF;
		// Nearly equal channels mean grey, and the lower limit on red keeps a black picture from
		// passing as one. The unfiltered red fails, its channels being about 255 apart.
		grey = r > 20 && std::abs(r - g) <= 3 && std::abs(g - b) <= 3;
		return grey;
	});
	EXPECT_TRUE(grey) << "the filtered picture is grey";
	const uint32_t centre = image.pixels[size_t(image.height / 2) * image.width + image.width / 2];
	// The grey level is not known beforehand, so the centre pixel supplies the colour to search
	// for. The band must keep the very same rows: the filter changes colours, not the size or
	// place of the picture.
	const Area band = AreaOf(image, centre);
	EXPECT_EQ(band.top, red.top);
	EXPECT_EQ(band.bottom, red.bottom);
	dialog->close();
	Settle();
}
