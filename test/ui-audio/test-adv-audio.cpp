// The advanced audio row and dialog against the harness: each control to the source and
// back, the cells a source's layout and the profile give, the grid's columns, and the
// dialog's listings, order, volume type and save on close.
#include "audio-test.h"

#include "adv-audio-ctrl.h"
#include "basic-adv-audio.h"
#include "log-capture.h"
#include "zub-app.h"

#include <zub-fader.h>
#include <zub-source-audio.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QLabel>
#include <QSpinBox>
#include <QStackedWidget>

#include <memory>
#include <thread>

using namespace audiotest;
using harnesstest::Harness;
using harnesstest::Pump;
using harnesstest::WaitFor;

namespace
{

// Tests the advanced audio row against real sources, then the dialog that holds such rows. Edits
// in a row reach the source at once, so those checks follow directly; changes made on the source
// reach the row through the event loop, so those checks wait. AdvAudioRow makes one stereo source
// and its row for each test, while AdvAudioDialog collects the sources and scene items a test asks
// for and undoes them afterwards. The tests share the harness's configuration and the monitoring
// query, so changes to these have to be put back.
class AdvAudioRow : public ::testing::Test
{
      protected:
	void SetUp() override
	{
		source = CreateAudioSource("Row source", SPEAKERS_STEREO);
		row = std::make_unique<ZUBAdvAudioCtrl>(source);
	}
	void TearDown() override
	{
		// The row goes first, while its source is still referenced. The query and ChannelSetup
		// outlive the fixture and would change the rows of later tests.
		row.reset();
		zub_source_release(source);
		SetAudioMonitoringQuery(nullptr);
		config_remove_value(Harness().GetProfileConfig(), "Audio", "ChannelSetup");
	}
	zub_source_t *source = nullptr;
	std::unique_ptr<ZUBAdvAudioCtrl> row;
};

/* The grid column of a widget, -1 when absent. */
int ColumnOf(QGridLayout *grid, QWidget *widget)
{
	int index = grid->indexOf(widget), r, c, rs, cs;
	if (index < 0)
		return -1;
	grid->getItemPosition(index, &r, &c, &rs, &cs);
	return c;
}

// Given to SetAudioMonitoringQuery, it makes rows and dialogs built afterwards leave out the
// monitoring column; passing nullptr ends that.
bool NoMonitoring()
{
	return false;
}

} // namespace

TEST_F(AdvAudioRow, BalanceSnapsToTheCentre)
{
	for (int value = 41; value <= 59; value++) {
		// Each pass leaves the control at 50, so setting 50 again would emit no change and test
		// nothing; 49 takes its place.
		row->Balance()->setValue(value == 50 ? 49 : value);
		EXPECT_EQ(row->Balance()->value(), 50) << value;
		EXPECT_FLOAT_EQ(zub_source_get_balance_value(source), 0.5f) << value;
	}
	// 40 and 60 are the first values outside the snapping range and stay as set.
	struct Case {
		int value;
		float stored;
	} cases[] = {{40, 0.4f}, {60, 0.6f}, {0, 0.0f}, {100, 1.0f}};
	for (const Case &c : cases) {
		row->Balance()->setValue(c.value);
		EXPECT_EQ(row->Balance()->value(), c.value);
		EXPECT_FLOAT_EQ(zub_source_get_balance_value(source), c.stored);
	}
	// The last case left the balance at 100, so the reset has something to change.
	row->ResetBalance();
	EXPECT_EQ(row->Balance()->value(), 50);
	EXPECT_FLOAT_EQ(zub_source_get_balance_value(source), 0.5f);
}

TEST_F(AdvAudioRow, VolumeInDecibelsAndPercent)
{
	// Stored as a multiplier of exactly 0 and shown as -inf, not as the tiny value the decibel
	// formula would give.
	row->DbBox()->setValue(-96.1);
	EXPECT_EQ(zub_source_get_volume(source), 0.0f);
	EXPECT_EQ(row->DbBox()->text(), "-inf dB");

	row->PercentBox()->setValue(150);
	EXPECT_EQ(zub_source_get_volume(source), 1.5f);
	ASSERT_TRUE(WaitFor([this] { return row->DbBox()->value() > 0.0; }));
	// 20 * log10(1.5) is about 3.52, which the box holds as 3.5. The percent box must keep 150 and
	// not be recomputed from the rounded decibels.
	EXPECT_DOUBLE_EQ(row->DbBox()->value(), 3.5);
	EXPECT_EQ(row->PercentBox()->value(), 150);

	row->DbBox()->setValue(-6.0);
	EXPECT_FLOAT_EQ(zub_source_get_volume(source), zub_db_to_mul(-6.0f));
	// -6 dB is a multiplier of about 0.501, shown as 50 percent.
	ASSERT_TRUE(WaitFor([this] { return row->PercentBox()->value() == 50; }));

	row->ShowVolumeAs(1);
	EXPECT_EQ(row->VolumeStack()->currentIndex(), 1);
	// There is no page 7, so the stack must stay on page 1.
	row->ShowVolumeAs(7);
	EXPECT_EQ(row->VolumeStack()->currentIndex(), 1);
	row->ShowVolumeAs(0);
	EXPECT_EQ(row->VolumeStack()->currentIndex(), 0);
}

TEST_F(AdvAudioRow, SyncOffsetInMilliseconds)
{
	// Nanoseconds are cut towards zero: -1500000 gives -1, not -2, and 999999 gives 0.
	struct Case {
		int64_t ns;
		int ms;
	} cases[] = {{1234567, 1}, {-1500000, -1}, {999999, 0}, {-950000000, -950}};
	for (const Case &c : cases) {
		zub_source_set_sync_offset(source, c.ns);
		EXPECT_TRUE(WaitFor([&] { return row->SyncBox()->value() == c.ms; })) << c.ns;
		EXPECT_EQ(zub_source_get_sync_offset(source), c.ns); /* not written back */
		// A row built after the change must read the same value that the existing row received by
		// signal.
		ZUBAdvAudioCtrl fresh(source);
		EXPECT_EQ(fresh.SyncBox()->value(), c.ms);
	}
	row->SyncBox()->setValue(20000);
	EXPECT_EQ(zub_source_get_sync_offset(source), 20000LL * 1000000LL);
}

TEST_F(AdvAudioRow, MonoTracksAndMonitoring)
{
	row->MonoBox()->click();
	EXPECT_TRUE(zub_source_get_flags(source) & ZUB_SOURCE_FORCE_MONO);
	zub_source_set_flags(source, 0);
	ASSERT_TRUE(WaitFor([this] { return !row->MonoBox()->isChecked(); }));

	zub_source_set_audio_mixers(source, 0x3F);
	ASSERT_TRUE(WaitFor([this] { return row->TrackBox(6)->isChecked(); }));
	row->TrackBox(2)->click();
	row->TrackBox(5)->click();
	// Track n is bit n - 1, so tracks 2 and 5 are 0x2 and 0x10; clearing them in 0x3F leaves 0x2D.
	EXPECT_EQ(zub_source_get_audio_mixers(source), 0x3Fu & ~0x2u & ~0x10u);
	EXPECT_EQ(row->TrackBox(3)->accessibleName(), "Track 3");

	ASSERT_NE(row->MonitoringBox(), nullptr);
	LogCapture log;
	// Index 2 is monitor and output, index 1 monitor only. The change made through the box must
	// also be logged.
	row->MonitoringBox()->setCurrentIndex(2);
	EXPECT_EQ(zub_source_get_monitoring_type(source), ZUB_MONITORING_TYPE_MONITOR_AND_OUTPUT);
	EXPECT_TRUE(log.has(300, "User changed audio monitoring for source 'Row source' to: "
				 "monitor and output"));
	zub_source_set_monitoring_type(source, ZUB_MONITORING_TYPE_MONITOR_ONLY);
	EXPECT_TRUE(WaitFor([this] { return row->MonitoringBox()->currentIndex() == 1; }));
	zub_source_set_monitoring_type(source, ZUB_MONITORING_TYPE_NONE);
}

TEST_F(AdvAudioRow, ActiveStatusWithThemeId)
{
	EXPECT_EQ(row->StatusLabel()->text(), "Inactive");
	EXPECT_EQ(row->StatusLabel()->property("themeID").toString(), "");
	zub_sceneitem_t *item = AddToScene(source);
	ASSERT_TRUE(WaitFor([this] { return row->StatusLabel()->text() == "Active"; }));
	EXPECT_EQ(row->StatusLabel()->property("themeID").toString(), "error");
	{
		// A row built while the source is already active gets no activation signal, so it has to
		// read the state itself.
		ZUBAdvAudioCtrl active(source);
		EXPECT_EQ(active.StatusLabel()->text(), "Active");
		EXPECT_EQ(active.StatusLabel()->property("themeID").toString(), "error");
	}
	RemoveFromScene(item);
	ASSERT_TRUE(WaitFor([this] { return row->StatusLabel()->text() == "Inactive"; }));
	EXPECT_EQ(row->StatusLabel()->property("themeID").toString(), "");
}

TEST_F(AdvAudioRow, BalanceCellByLayoutAndProfile)
{
	EXPECT_EQ(row->BalanceContainer()->layout()->count(), 3);
	EXPECT_TRUE(row->Balance()->isEnabled());

	zub_source_t *mono = CreateAudioSource("Mono source", SPEAKERS_MONO);
	{
		ZUBAdvAudioCtrl monoRow(mono);
		EXPECT_EQ(monoRow.BalanceContainer()->layout()->count(), 0);
		// The balance control still exists for a mono source, but it has no parent and the cell
		// stays empty.
		EXPECT_EQ(monoRow.Balance()->parentWidget(), nullptr);
	}
	zub_source_release(mono);

	config_set_string(Harness().GetProfileConfig(), "Audio", "ChannelSetup", "Mono");
	ZUBAdvAudioCtrl monoSetup(source);
	// A stereo source in a mono profile keeps all three items in its cell; only the control is
	// disabled.
	EXPECT_EQ(monoSetup.BalanceContainer()->layout()->count(), 3);
	EXPECT_FALSE(monoSetup.Balance()->isEnabled());
}

TEST_F(AdvAudioRow, GridColumnsWithAndWithoutMonitoring)
{
	QWidget holder;
	auto *grid = new QGridLayout(&holder);
	row->AppendToGrid(grid);
	EXPECT_EQ(ColumnOf(grid, row->SyncBox()), 6);
	EXPECT_EQ(ColumnOf(grid, row->MonitoringBox()), 7);
	EXPECT_EQ(ColumnOf(grid, row->TrackContainer()), 8);
	EXPECT_EQ(grid->horizontalSpacing(), 15);

	SetAudioMonitoringQuery(NoMonitoring);
	ZUBAdvAudioCtrl plain(source);
	// With no monitoring box, the track cell moves from column 8 to column 7.
	EXPECT_EQ(plain.MonitoringBox(), nullptr);
	plain.AppendToGrid(grid);
	EXPECT_EQ(ColumnOf(grid, plain.TrackContainer()), 7);
	/* Appending again moves the cells to a new row. */
	const int rows = grid->rowCount();
	row->AppendToGrid(grid);
	int r, c, rs, cs;
	grid->getItemPosition(grid->indexOf(row->NameLabel()), &r, &c, &rs, &cs);
	// Rows count from 0, so the row count taken before the call is the index of the row just
	// added.
	EXPECT_EQ(r, rows);
}

TEST_F(AdvAudioRow, SignalsFromAnotherThreadArriveQueued)
{
	std::thread([this] {
		zub_source_set_volume(source, 0.25f);
		zub_source_set_balance_value(source, 0.8f);
		zub_source_set_sync_offset(source, 40000000);
	}).join();
	// join does not run this thread's event loop, so the queued changes have not been delivered
	// and the controls still show the defaults.
	EXPECT_EQ(row->PercentBox()->value(), 100);
	EXPECT_EQ(row->Balance()->value(), 50);
	// The sync offset was set last and queued calls arrive in order, so once it shows, volume and
	// balance have arrived too.
	ASSERT_TRUE(WaitFor([this] { return row->SyncBox()->value() == 40; }));
	EXPECT_EQ(row->PercentBox()->value(), 25);
	EXPECT_EQ(row->Balance()->value(), 80);
	/* Following never writes back. */
	EXPECT_EQ(zub_source_get_volume(source), 0.25f);
	EXPECT_FLOAT_EQ(zub_source_get_balance_value(source), 0.8f);
}

namespace
{

class AdvAudioDialog : public ::testing::Test
{
      protected:
	void TearDown() override
	{
		// Deletes the dialog, if still open, before the sources its rows refer to. Items leave the
		// scene before the references are released, because RemoveFromScene still asks the source
		// whether it is active.
		if (Harness().advAudio)
			delete Harness().advAudio.data();
		for (zub_sceneitem_t *item : items)
			RemoveFromScene(item);
		for (zub_source_t *s : sources)
			zub_source_release(s);
		config_set_int(App()->GlobalConfig(), "BasicWindow", "AdvAudioVolumeType", 0);
	}
	zub_source_t *Make(const char *name, bool active)
	{
		zub_source_t *s = CreateAudioSource(name, SPEAKERS_STEREO);
		// Holds the reference until TearDown, in order of creation, so a test can reach a source
		// by index.
		sources.push_back(s);
		if (active)
			items.push_back(AddToScene(s));
		return s;
	}
	std::vector<std::string> Names(ZUBBasicAdvAudio *dialog)
	{
		std::vector<std::string> names;
		for (ZUBAdvAudioCtrl *row : dialog->Rows())
			names.push_back(zub_source_get_name(row->Source()));
		return names;
	}
	std::vector<zub_source_t *> sources;
	std::vector<zub_sceneitem_t *> items;
};

} // namespace

TEST_F(AdvAudioDialog, ListsActiveOrAllAudioSources)
{
	Make("Beta", true);
	Make("Alpha", false);
	Make("Gamma", true);
	ZUBBasicAdvAudio *dialog = Harness().OpenAdvAudio();
	/* The harness's colour and picture sources have no audio. */
	EXPECT_EQ(Names(dialog), (std::vector<std::string>{"Beta", "Gamma"}));
	EXPECT_TRUE(dialog->ActiveOnlyBox()->isChecked());

	dialog->ActiveOnlyBox()->click();
	// The rows are sorted by name, not by creation: Beta was made before Alpha.
	EXPECT_EQ(Names(dialog), (std::vector<std::string>{"Alpha", "Beta", "Gamma"}));
	Make("Delta", false);
	// With the filter off, a new source gets its row without being in a scene.
	ASSERT_TRUE(WaitFor([&] { return dialog->Rows().size() == 4; }));
	EXPECT_EQ(Names(dialog), (std::vector<std::string>{"Alpha", "Beta", "Delta", "Gamma"}));

	dialog->ActiveOnlyBox()->click();
	EXPECT_EQ(Names(dialog), (std::vector<std::string>{"Beta", "Gamma"}));

	/* Activation adds a row, once; deactivation deletes it. */
	zub_sceneitem_t *alpha = AddToScene(sources[1]);
	ASSERT_TRUE(WaitFor([&] { return dialog->Rows().size() == 3; }));
	// The activation has already added Alpha, so this second request must leave the list at three
	// rows.
	dialog->AddRow(sources[1]);
	EXPECT_EQ(Names(dialog), (std::vector<std::string>{"Alpha", "Beta", "Gamma"}));
	// alpha was never put in items, so TearDown does not remove it a second time.
	RemoveFromScene(alpha);
	ASSERT_TRUE(WaitFor([&] { return dialog->Rows().size() == 2; }));
}

TEST_F(AdvAudioDialog, EqualNamesKeepTheirOrderAndTheGridShowsEachRowOnce)
{
	zub_source_t *first = Make("Twin", false);
	zub_source_t *second = Make("Twin", false);
	zub_source_t *third = Make("Aardvark", false);
	/* The dialog lists active sources only, so it starts empty and rows come as added. */
	ZUBBasicAdvAudio *dialog = Harness().OpenAdvAudio();
	ASSERT_TRUE(dialog->Rows().empty());
	// second is added before first and must stay ahead of it, since equal names keep the order of
	// adding; Aardvark sorts before both although it comes last.
	dialog->AddRow(second);
	dialog->AddRow(first);
	dialog->AddRow(third);
	ASSERT_EQ(dialog->Rows().size(), 3u);
	EXPECT_EQ(dialog->Rows()[0]->Source(), third);
	EXPECT_EQ(dialog->Rows()[1]->Source(), second);
	EXPECT_EQ(dialog->Rows()[2]->Source(), first);

	/* Re-adding a held source changes nothing; every cell appears once in the grid. */
	dialog->AddRow(first);
	ASSERT_EQ(dialog->Rows().size(), 3u);
	int found = 0;
	for (ZUBAdvAudioCtrl *row : dialog->Rows()) {
		int r, c, rs, cs;
		dialog->Grid()->getItemPosition(dialog->Grid()->indexOf(row->NameLabel()), &r, &c,
						&rs, &cs);
		// Row 0 holds the column headers, so each source's row lies below it.
		EXPECT_GT(r, 0);
		found++;
	}
	EXPECT_EQ(found, 3);
	// Going through all the grid's items would also find a name cell that was added twice, which
	// indexOf above cannot show.
	int nameCells = 0;
	for (int i = 0; i < dialog->Grid()->count(); i++) {
		QWidget *w = dialog->Grid()->itemAt(i)->widget();
		for (ZUBAdvAudioCtrl *row : dialog->Rows())
			nameCells += w == row->NameLabel();
	}
	EXPECT_EQ(nameCells, 3);
}

TEST_F(AdvAudioDialog, PercentAppliesToEveryRowAndTheNextDialog)
{
	Make("One", true);
	Make("Two", true);
	ZUBBasicAdvAudio *dialog = Harness().OpenAdvAudio();
	ASSERT_EQ(dialog->Rows().size(), 2u);
	dialog->PercentBox()->setChecked(true);
	for (ZUBAdvAudioCtrl *row : dialog->Rows())
		EXPECT_EQ(row->VolumeStack()->currentIndex(), 1);
	// The choice is stored in the global configuration, from which the next dialog takes it;
	// TearDown sets it back to 0.
	EXPECT_EQ(config_get_int(App()->GlobalConfig(), "BasicWindow", "AdvAudioVolumeType"), 1);

	// The counter belongs to the shared harness and may not start at 0, so only the difference
	// counts: closing saves once.
	const int saves = Harness().saveProjectCalls;
	dialog->close();
	ASSERT_TRUE(WaitFor([] {
		/* Outside a running event loop deferred deletions wait to be sent. */
		QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
		return Harness().advAudio.isNull();
	}));
	EXPECT_EQ(Harness().saveProjectCalls, saves + 1);

	ZUBBasicAdvAudio *next = Harness().OpenAdvAudio();
	EXPECT_TRUE(next->PercentBox()->isChecked());
	for (ZUBAdvAudioCtrl *row : next->Rows())
		EXPECT_EQ(row->VolumeStack()->currentIndex(), 1);
	EXPECT_EQ(next->windowTitle(), "Advanced Audio Properties");
	EXPECT_EQ(next->size(), QSize(1100, 340));
	EXPECT_TRUE(next->testAttribute(Qt::WA_DeleteOnClose));
	EXPECT_FALSE(next->isModal());
}

TEST_F(AdvAudioDialog, HeaderWithoutMonitoring)
{
	// Set before the dialog opens, because header and rows are laid out according to the query.
	SetAudioMonitoringQuery(NoMonitoring);
	Make("Plain", true);
	ZUBBasicAdvAudio *dialog = Harness().OpenAdvAudio();
	QGridLayout *grid = dialog->Grid();
	auto header = [grid](int column) {
		// An empty cell gives a null item; the helper then returns an empty string, so a missing
		// header fails the comparison instead of crashing.
		QLayoutItem *item = grid->itemAtPosition(0, column);
		auto *label = item ? qobject_cast<QLabel *>(item->widget()) : nullptr;
		return label ? label->text() : QString();
	};
	EXPECT_EQ(header(6), "Sync Offset");
	EXPECT_EQ(header(7), "Tracks");
	ASSERT_EQ(dialog->Rows().size(), 1u);
	EXPECT_EQ(ColumnOf(grid, dialog->Rows()[0]->TrackContainer()), 7);
	// This fixture's TearDown does not touch the query, so the test puts it back itself.
	SetAudioMonitoringQuery(nullptr);
}
