/* The filters dialog's commands against the studio harness: the add menus by the lists'
 * fit, adding under a confirmed name with its proposals and re-prompts, duplicating,
 * renaming in place, removing after the question and moving, by buttons and keys. */
#include "filters-test.h"

#include "ui-locale.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTimer>
#include <QTest>

using filterstest::AttachFilter;
using filterstest::CancelPrompt;
using filterstest::ClickButton;
using filterstest::EnterName;
using filterstest::MakeSource;
using filterstest::ModalAnswers;
using harnesstest::Harness;
using harnesstest::WaitFor;

namespace
{

/* Presses the add button and returns the texts of the menu it runs ("" for no menu). */
QStringList AddMenuTexts(QPushButton *add, bool &shown)
{
	QStringList texts;
	shown = false;
	// A running menu can hold click() in its own event loop, so the timer looks for the popup from
	// inside that loop. It also finds a menu that appears only while Pump() runs.
	QTimer poll;
	QObject::connect(&poll, &QTimer::timeout, [&]() {
		auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
		if (!menu)
			return;
		shown = true;
		for (QAction *a : menu->actions())
			texts << a->text();
		// Closing ends the menu and lets click() return. Later ticks find no active popup and
		// return early, so the texts are not gathered twice.
		menu->close();
	});
	poll.start(20);
	add->click();
	// Allows about fifteen ticks of 20 ms for a popup to appear; if none does, shown stays false
	// and the caller knows that the button opened nothing.
	harnesstest::Pump(300);
	return texts;
}

// The menus show display names rather than type ids, so the tests ask the core for the name
// instead of spelling out a translated text.
QString DisplayName(const char *id)
{
	return QString::fromUtf8(zub_source_get_display_name(id));
}

/* Runs the add command for type id as its menu action does. */
void AddThroughAction(ZUBBasicFilters *dialog, const char *id)
{
	// The type id travels in the action's data. Dialog and action live in the same thread, so the
	// slot runs inside trigger() and the action on the stack is still alive while the slot needs
	// it.
	QAction action;
	action.setData(QString(id));
	QObject::connect(&action, &QAction::triggered, dialog, &ZUBBasicFilters::AddFilterFromAction);
	action.trigger();
}

} // namespace

// The offered and refused lists are samples: a type in neither is not checked. The async field
// chooses which add button is pressed and is not a flag of the source, which is why "tavi_test_av"
// appears twice: its asynchronous button offers "gain_filter" and refuses "color_filter", its
// effect button the reverse.
TEST_F(FiltersDialogTest, AddMenusOfferFittingTypesSortedByName)
{
	const struct {
		const char *source;
		bool async;
		std::vector<const char *> offered, refused;
	} cases[] = {
	    {"color_source", false, {"color_filter", "crop_filter", "scale_filter"},
	     {"gain_filter", "async_delay_filter", "tavi_test_old", "tavi_test_superseded",
	      "beauty_effect_filter"}},
	    {"tavi_test_av", true, {"gain_filter", "async_delay_filter", "tavi_test_deferred"},
	     {"color_filter", "beauty_effect_filter"}},
	    {"tavi_test_av", false, {"color_filter", "crop_filter"},
	     {"gain_filter", "tavi_test_old", "tavi_test_deferred"}},
	    {"tavi_test_audio", true, {"gain_filter", "compressor_filter"},
	     {"async_delay_filter", "color_filter"}},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(std::string(c.source) + (c.async ? " async" : " effect"));
		ZUBSource source(MakeSource(c.source, "Subject"));
		Open(source);
		bool shown = false;
		const QStringList texts = AddMenuTexts(
		    c.async ? Form()->addAsyncFilter : Form()->addEffectFilter, shown);
		// Without this stop an unopened menu would give no texts, and the refused checks below
		// would all pass on the empty list.
		ASSERT_TRUE(shown);
		for (const char *id : c.offered)
			EXPECT_TRUE(texts.contains(DisplayName(id))) << id;
		for (const char *id : c.refused)
			EXPECT_FALSE(texts.contains(DisplayName(id))) << id;
		// The order is by UTF-8 bytes, not by locale: "Z" comes before "a". Equal names may stand
		// next to each other.
		for (int i = 1; i < texts.size(); i++)
			EXPECT_LE(texts[i - 1].toUtf8(), texts[i].toUtf8());
		// The dialog has to be gone before the next case, because Form() and Dialog() reach
		// whichever dialog the harness holds at the moment.
		Dialog()->close();
		Settle();
	}

	/* A source whose asynchronous list fits nothing: its add button opens nothing. */
	Open(Lower());
	// Starts as true so that the check below depends on AddMenuTexts() having cleared it.
	bool shown = true;
	AddMenuTexts(Form()->addAsyncFilter, shown);
	EXPECT_FALSE(shown);
}

// The proposal is the type's display name, followed by a number once that name is taken: with one
// crop filter in the chain the prompt shows the name with 2, with two it shows 3. The steps build
// on each other, each adding to the chain the previous one left.
TEST_F(FiltersDialogTest, AddProposesFreeNamesAndRepromptsUntilUsable)
{
	const QString base = DisplayName("crop_filter");
	Open(Lower());
	{
		// The block bounds the life of the answers: their destructor fails the test if a prompt
		// that was expected did not come.
		ModalAnswers answers({EnterName(base)});
		AddThroughAction(Dialog(), "crop_filter");
		ASSERT_EQ(answers.proposals.size(), 1u);
		EXPECT_EQ(answers.proposals[0], base.toStdString());
	}
	// The new row may arrive through a queued slot, so the list is read after the events have run.
	Settle();
	EXPECT_TRUE(log.has(300, "User added filter '" + base.toStdString() +
				     "' (crop_filter) to source 'Lower'"));
	EXPECT_EQ(Rows(Form()->effectFilters), base.toStdString());
	{
		ModalAnswers answers({EnterName(base + " 2")});
		AddThroughAction(Dialog(), "crop_filter");
		EXPECT_EQ(answers.proposals[0], (base + " 2").toStdString());
	}
	Settle();
	{
		/* Empty (spaces and tabs), taken, then a usable name with white space around. */
		ModalAnswers answers({EnterName(" \t "), EnterName(base), EnterName("  Third\t")});
		// The first two entries are refused and the prompt returns; the third is trimmed to
		// "Third". A refusal adds nothing to the chain, so the same free name is proposed all
		// three times.
		AddThroughAction(Dialog(), "crop_filter");
		ASSERT_EQ(answers.proposals.size(), 3u);
		for (const std::string &p : answers.proposals)
			EXPECT_EQ(p, (base + " 3").toStdString());
	}
	Settle();
	EXPECT_TRUE(log.has(250, std::string("ZUBMessageBox::warning:") +
				     LookupUiText("NoNameEntered.Text")));
	EXPECT_TRUE(log.has(250, std::string("ZUBMessageBox::warning:") +
				     LookupUiText("NameExists.Text")));
	EXPECT_EQ(Rows(Form()->effectFilters), (base + " " + base + " 2 Third").toStdString());
	EXPECT_EQ(Form()->effectFilters->currentRow(), 2) << "the new filter is current";
	EXPECT_STREQ(zub_source_get_name(ShownFilter()), "Third");
	{
		ModalAnswers answers({CancelPrompt()});
		AddThroughAction(Dialog(), "crop_filter");
	}
	Settle();
	EXPECT_EQ(Form()->effectFilters->count(), 3) << "cancelled";
	// An empty type id must end the command before the prompt: no answers are waiting here to
	// close one.
	AddThroughAction(Dialog(), "");
	EXPECT_EQ(Form()->effectFilters->count(), 3) << "no type";
}

TEST_F(FiltersDialogTest, DuplicateKeepsTheEnabledState)
{
	zub_source_t *colour = AttachFilter(Lower(), "color_filter", "Colour");
	// Disabled first, so that a copy which merely started out enabled can be told from one that
	// took over the state.
	zub_source_set_enabled(colour, false);
	Open(Lower());
	Form()->effectFilters->setCurrentRow(0);
	{
		// The original's own name counts as taken and the empty one is refused, so the copy is
		// made by the third answer.
		ModalAnswers answers({EnterName("Colour"), EnterName(""), EnterName("Copy")});
		Dialog()->DuplicateEffectFilter();
	}
	Settle();
	EXPECT_EQ(Rows(Form()->effectFilters), "Colour Copy");
	// Unlike AttachFilter(), this lookup hands out a reference, which is released below.
	zub_source_t *copy = zub_source_get_filter_by_name(Lower(), "Copy");
	ASSERT_NE(copy, nullptr);
	EXPECT_FALSE(zub_source_enabled(copy));
	EXPECT_STREQ(zub_source_get_id(copy), "color_filter");
	zub_source_release(copy);
	EXPECT_TRUE(log.has(300, "User duplicated filter 'Copy' (color_filter) from 'Colour' to "
				 "source 'Lower'"));

	/* Without a current row: nothing. */
	Form()->asyncFilters->setCurrentRow(-1);
	Dialog()->DuplicateAsyncFilter();
	EXPECT_EQ(Form()->effectFilters->count(), 2);
}

// The core's refusal comes after the name has been confirmed. The test checks that it leaves no
// trace: no row, no log line, no filter in the chain, and the settings form still on the original.
TEST_F(FiltersDialogTest, ADuplicateTheCoreRefusesEndsSilently)
{
	AttachFilter(Lower(), "tavi_test_single", "Single");
	Open(Lower());
	Form()->effectFilters->setCurrentRow(0);
	{
		ModalAnswers answers({EnterName("Copy")});
		Dialog()->DuplicateEffectFilter();
		EXPECT_EQ(answers.given, 1u);
	}
	Settle();
	EXPECT_EQ(Rows(Form()->effectFilters), "Single");
	EXPECT_STREQ(zub_source_get_name(ShownFilter()), "Single");
	EXPECT_FALSE(log.has_prefix("User duplicated filter"));
	zub_source_t *copy = zub_source_get_filter_by_name(Lower(), "Copy");
	EXPECT_EQ(copy, nullptr);
	// Gives back the reference that would be held if the check above had failed, since EXPECT_EQ
	// lets the test go on.
	zub_source_release(copy);
}

TEST_F(FiltersDialogTest, InlineRenameTrimsAndRefusesTakenAndEmptyNames)
{
	AttachFilter(Lower(), "color_filter", "Colour");
	zub_source_t *crop = AttachFilter(Lower(), "crop_filter", "Crop");
	Open(Lower());
	Form()->effectFilters->setCurrentRow(1);

	// The cases share one filter and run in order. Its name stays "Crop" through the first three,
	// and the last log text relies on that. Typing the filter's present name is not a clash: it
	// ends without a message and without a log line.
	const struct {
		const char *typed;
		const char *name;
		const char *logged;
	} cases[] = {
	    {"Crop", "Crop", nullptr},
	    {"Colour", "Crop", "ZUBMessageBox::information:NameExists.Text"},
	    {" \t\n", "Crop", "ZUBMessageBox::information:NoNameEntered.Text"},
	    {"\t Cut  \n", "Cut", "User renamed filter 'Crop' on source 'Lower' to 'Cut'"},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.typed);
		// Drops the lines of the case before, which could otherwise satisfy or spoil the checks of
		// this one.
		log.clear();
		Dialog()->RenameEffectFilter();
		Settle();
		// The list creates the editor as a child of its viewport when editing starts; Return then
		// commits the text as a user would.
		auto *editor = Form()->effectFilters->viewport()->findChild<QLineEdit *>();
		ASSERT_NE(editor, nullptr);
		editor->setText(QString::fromUtf8(c.typed));
		QTest::keyClick(editor, Qt::Key_Return);
		Settle();
		EXPECT_STREQ(zub_source_get_name(crop), c.name);
		if (!c.logged) {
			EXPECT_FALSE(log.has_prefix("ZUBMessageBox"));
			EXPECT_FALSE(log.has_prefix("User renamed"));
		} else {
			std::string expected = c.logged;
			// The part after the last colon is a text key:
			// "ZUBMessageBox::information:NameExists.Text" keeps its start up to that colon, and
			// the key is replaced by its translated text. The rename line does not begin with the
			// 13 characters of "ZUBMessageBox" and is compared as it stands.
			const size_t colon = expected.rfind(':');
			if (expected.compare(0, 13, "ZUBMessageBox") == 0)
				expected = expected.substr(0, colon + 1) +
					   LookupUiText(expected.substr(colon + 1).c_str());
			EXPECT_TRUE(log.has_prefix(expected)) << expected;
		}
		// The row widget's label shows the name, so the item's own text must be empty after the
		// edit, whether the name was accepted or refused.
		QListWidgetItem *item = Form()->effectFilters->item(1);
		EXPECT_TRUE(item->text().isEmpty());
		auto *row = qobject_cast<VisibilityItemWidget *>(Form()->effectFilters->itemWidget(item));
		ASSERT_NE(row, nullptr) << "a new row widget";
		EXPECT_EQ(row->NameLabel()->text(), QString::fromUtf8(c.name));
	}
}

TEST_F(FiltersDialogTest, RemoveAsksAndKeysActOnTheFocusedList)
{
	// The test keeps this reference to the end, so the source outlives the dialog and the filters
	// taken from it.
	zub_source_t *av = MakeSource("tavi_test_av", "AV");
	AttachFilter(av, "color_filter", "A");
	AttachFilter(av, "crop_filter", "B");
	AttachFilter(av, "scale_filter", "C");
	AttachFilter(av, "gain_filter", "Gain");
	Open(av);
	Form()->effectFilters->setCurrentRow(0);

	/* Focus outside both lists: no key does anything, no question. */
	FocusOn(Form()->moveEffectFilterDown);
	Form()->actionRemoveFilter->trigger();
	Form()->actionMoveDown->trigger();
	Settle();
	EXPECT_EQ(Rows(Form()->effectFilters), "A B C");

	FocusOn(Form()->effectFilters);
	// The row is set before each move, but the order carries over from one case to the next. The
	// first filter cannot go up nor the last one down; in the other cases the current row moves
	// along with its filter, as "A" does from row 0 to 1.
	const struct {
		QAction *action;
		int row;
		const char *rows;
		int current;
	} moves[] = {
	    {Form()->actionMoveUp, 0, "A B C", 0},
	    {Form()->actionMoveDown, 0, "B A C", 1},
	    {Form()->actionMoveDown, 2, "B A C", 2},
	    {Form()->actionMoveUp, 2, "B C A", 1},
	};
	for (const auto &m : moves) {
		SCOPED_TRACE(m.rows);
		Form()->effectFilters->setCurrentRow(m.row);
		m.action->trigger();
		Settle();
		EXPECT_EQ(Rows(Form()->effectFilters), m.rows);
		EXPECT_EQ(Form()->effectFilters->currentRow(), m.current);
	}
	// The last move left "C" current in row 1, and the button takes it to the top from there.
	Form()->moveEffectFilterUp->click();
	Settle();
	EXPECT_EQ(Rows(Form()->effectFilters), "C B A");
	EXPECT_EQ(Form()->actionRemoveFilter->shortcut(), QKeySequence("Del"));
	EXPECT_EQ(Form()->actionMoveUp->shortcut(), QKeySequence("Ctrl+Up"));
	EXPECT_EQ(Form()->actionMoveDown->shortcut(), QKeySequence("Ctrl+Down"));
	// A shortcut works only while its action belongs to a widget, so the dialog must have the
	// action in its list.
	EXPECT_TRUE(Dialog()->actions().contains(Form()->actionRemoveFilter));

	/* "Del" asks; "No" keeps, "Yes" removes. */
	Form()->effectFilters->setCurrentRow(0);
	FocusOn(Form()->effectFilters);
	{
		ModalAnswers answers({ClickButton(QString::fromUtf8(LookupUiText("No")))});
		Form()->actionRemoveFilter->trigger();
	}
	Settle();
	EXPECT_EQ(Rows(Form()->effectFilters), "C B A");
	// The actions work on the list that has the focus, and the question just closed may have taken
	// it away.
	FocusOn(Form()->effectFilters);
	{
		// Checks the title while the question is still open, then passes the box on to the usual
		// answer for "Yes".
		ModalAnswers answers({[](QWidget *box) {
			EXPECT_EQ(box->windowTitle(),
				  QString::fromUtf8(LookupUiText("ConfirmRemove.Title")));
			ClickButton(QString::fromUtf8(LookupUiText("Yes")))(box);
		}});
		Form()->actionRemoveFilter->trigger();
	}
	Settle();
	EXPECT_EQ(Rows(Form()->effectFilters), "B A");
	EXPECT_TRUE(log.has(300, "User removed filter 'C' (scale_filter) from source 'AV'"));
	EXPECT_EQ(Rows(Form()->asyncFilters), "Gain") << "the other list is untouched";

	/* The other list by its buttons. */
	{
		ModalAnswers answers({ClickButton(QString::fromUtf8(LookupUiText("Yes")))});
		Form()->removeAsyncFilter->click();
	}
	Settle();
	EXPECT_EQ(Form()->asyncFilters->count(), 0);
	// With the list empty there is no current filter: neither button may do anything, and no
	// answer is ready for a question.
	Form()->removeAsyncFilter->click();
	Form()->moveAsyncFilterUp->click();
	Dialog()->close();
	Settle();
	zub_source_release(av);
}
