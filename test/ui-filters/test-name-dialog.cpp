/* The name prompt, offscreen: the proposal cut at the maximum, the default maximum, the
 * white-space rule, and every way of not confirming. */
#include "name-dialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <functional>

namespace
{

/* Runs the prompt, acting on the dialog once it is shown; returns its result. */
bool Prompt(const std::function<void(NameDialog *)> &act, std::string &name,
	    const QString &proposal, int maxLength = 170)
{
	// The prompt blocks in its own event loop, so the action has to be queued before the call; the
	// zero timer then fires inside that loop, where the dialog is the active modal widget.
	QTimer::singleShot(0, [act]() {
		auto *dialog = qobject_cast<NameDialog *>(QApplication::activeModalWidget());
		ASSERT_NE(dialog, nullptr);
		act(dialog);
	});
	return NameDialog::PromptForName(nullptr, "Title", "Question", name, proposal, maxLength);
}

} // namespace

TEST(NameDialog, ProposalCutAtTheMaximumAndDefault)
{
	// A limit of 0, -5 or 40000 gives way to the default 170. The 300-character proposal is longer
	// than both expected lengths, so a cut shows in each case.
	const struct {
		int maxLength;
		int expected;
	} cases[] = {{10, 10}, {170, 170}, {0, 170}, {40000, 170}, {-5, 170}};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.maxLength);
		std::string name;
		// No expected length is -1, so values the callback never set fail the checks below.
		int shownLength = -1, maxShown = -1;
		bool selected = false;
		ASSERT_TRUE(Prompt(
		    [&](NameDialog *d) {
			    shownLength = d->userText->text().size();
			    maxShown = d->userText->maxLength();
			    selected = d->userText->selectedText() == d->userText->text();
			    EXPECT_FALSE(d->checkBox->isVisible());
			    EXPECT_EQ(d->label->text(), "Question");
			    EXPECT_EQ(d->windowTitle(), "Title");
			    d->accept();
		    },
		    name, QString(300, 'x'), c.maxLength));
		EXPECT_EQ(maxShown, c.expected);
		EXPECT_EQ(shownLength, c.expected);
		EXPECT_TRUE(selected);
		EXPECT_EQ(name, std::string((size_t)c.expected, 'x'));
	}
}

// Only spaces and tabs are stripped: the no-break space (bytes C2 A0) stays at both ends. A name
// of nothing but blanks is still confirmed, and comes back empty.
TEST(NameDialog, SpacesAndTabsAroundAreTrimmedOthersStay)
{
	const struct {
		const char *typed;
		const char *name;
	} cases[] = {
	    {" \t \t", ""}, {"  Name\t", "Name"}, {"\tA B\t ", "A B"}, {"\xc2\xa0N\xc2\xa0", "\xc2\xa0N\xc2\xa0"},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.typed);
		std::string name = "unchanged";
		EXPECT_TRUE(Prompt(
		    [&](NameDialog *d) {
			    d->userText->setText(QString::fromUtf8(c.typed));
			    d->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok)->click();
		    },
		    name, "proposal"));
		EXPECT_EQ(name, c.name);
	}
	// Calls the trimming directly, as a single-line edit would not keep line breaks. The newlines
	// at the ends also shield the spaces inside them.
	std::string line = "\n x \n";
	TrimNameWhitespace(line);
	EXPECT_EQ(line, "\n x \n");
}

TEST(NameDialog, CancelEscapeAndCloseGiveFalse)
{
	const std::function<void(NameDialog *)> ways[] = {
	    [](NameDialog *d) {
		    d->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Cancel)->click();
	    },
	    [](NameDialog *d) { QTest::keyClick(d, Qt::Key_Escape); },
	    [](NameDialog *d) { d->close(); },
	};
	for (const auto &way : ways) {
		// Differs from the proposal, so a cancelled prompt that still wrote its text to name would
		// be noticed.
		std::string name = "unchanged";
		EXPECT_FALSE(Prompt(way, name, "typed"));
		EXPECT_EQ(name, "unchanged");
	}
}
