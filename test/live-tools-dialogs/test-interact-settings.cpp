/* The audience interaction settings: the value field's rule, loading, storing on close,
 * the guide text's nickname, the untouched "levelClicked", the tabs, and the seam. */
#include "chat-room-manager.h"
#include "dlg-interactive-administrator.h"
#include "interact-settings.h"
#include "live-tools.h"
#include "title-bar.h"
#include "widget-test.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QTextEdit>
#include <QToolButton>

#include <memory>

namespace
{

// Runs the audience interaction settings dialog over a zub_data_t object and compares what it
// loads and what it writes back. EmptyStoredSettings builds the object, the dialog works on the
// raw pointer, the tests change controls looked up by object name, and a close sent through the
// title bar triggers the store. Int, Bool and Text then read the object, not the dialog. Data
// holds the root reference and is declared before the dialog, so it outlives it. The chat room
// session is shared by the whole process, so a nickname set in one test stays until it is changed.
struct DataDeleter {
	void operator()(zub_data_t *d) const { zub_data_release(d); }
};
using Data = std::unique_ptr<zub_data_t, DataDeleter>;

/* What the main window builds from an empty "audience" section: three children, every
 * flag false and the value 0. */
Data EmptyStoredSettings()
{
	// The settings keep a reference to a child once it is set, so the local one is released at
	// once and the child is fetched again below.
	Data settings(zub_data_create());
	for (const char *name : {"audience", "gift", "guide"}) {
		zub_data_t *child = zub_data_create();
		zub_data_set_obj(settings.get(), name, child);
		zub_data_release(child);
	}
	zub_data_t *audience = zub_data_get_obj(settings.get(), "audience");
	zub_data_set_bool(audience, "welcomeClicked", false);
	// This flag alone starts true. No control changes it, so a store that wrote false would show
	// up in the later check.
	zub_data_set_bool(audience, "levelClicked", true);
	zub_data_set_bool(audience, "followClicked", false);
	zub_data_release(audience);
	zub_data_t *gift = zub_data_get_obj(settings.get(), "gift");
	zub_data_set_bool(gift, "giftClicked", false);
	zub_data_set_int(gift, "giftValue", 0);
	zub_data_release(gift);
	zub_data_t *guide = zub_data_get_obj(settings.get(), "guide");
	zub_data_set_bool(guide, "guideClicked", false);
	zub_data_release(guide);
	return settings;
}

// The object names are a contract with the dialog: findChild gives null when name or type does not
// match, and the callers use the result straight away.
template <class T> T *Get(QWidget *dialog, const char *name)
{
	return dialog->findChild<T *>(name);
}

// Emits the title bar's own signal instead of clicking a button. The callers read the settings on
// the next line, so the store has to finish inside the emit.
void CloseByTitleBar(CDlgInteractiveAdministrator &dialog)
{
	emit dialog.findChild<CTitleBar *>()->OnClose();
}

// The child comes back with a reference that must be released, so the number is read into a local
// first.
long long Int(zub_data_t *settings, const char *child, const char *item)
{
	zub_data_t *c = zub_data_get_obj(settings, child);
	const long long v = zub_data_get_int(c, item);
	zub_data_release(c);
	return v;
}

bool Bool(zub_data_t *settings, const char *child, const char *item)
{
	zub_data_t *c = zub_data_get_obj(settings, child);
	const bool v = zub_data_get_bool(c, item);
	zub_data_release(c);
	return v;
}

std::string Text(zub_data_t *settings, const char *child, const char *item)
{
	zub_data_t *c = zub_data_get_obj(settings, child);
	const char *v = zub_data_get_string(c, item);
	// The copy is made before the release, so the result does not depend on the child staying
	// alive. A null string reads as empty.
	std::string out = v ? v : "";
	zub_data_release(c);
	return out;
}

} // namespace

TEST(InteractSettings, ValueFieldRule)
{
	struct Case {
		const char *typed;
		const char *shown;
	} cases[] = {
	    {"1234567", "999999"},
	    {"1000000", "999999"},
	    {"999999", "999999"},
	    {"0", "1"},
	    {"000", "1"},
	    {"42", "42"},
	    {"99999999999", "999999"}, /* beyond int: not read as 0 */
	    {"123456789012345678901234567890", "999999"},
	    {"", ""},
	};
	// Too large becomes 999999 and zero becomes 1, with 1000000 as the first value that is cut.
	// Empty text stays empty so that a user can clear the field and type again.
	for (const Case &c : cases) {
		QString fixed = QString::fromUtf8(c.typed);
		// The same string is passed twice and then read, so the rule must hold when input and
		// output are one variable.
		interact::FixGiftValue(fixed, fixed);
		EXPECT_EQ(fixed, QString::fromUtf8(c.shown)) << c.typed;
	}
	// Without a nickname the sentence is kept and its brackets stay empty.
	EXPECT_EQ(
	    interact::GuideText1(nullptr),
	    QString::fromUtf8("欢迎来到【】直播间，点关注不迷路，小喜欢您就点关注，大喜欢您就送礼物"
			      "，事不宜迟赶紧行动!"));
}

TEST(InteractSettings, TheFieldFixesWhatIsTypedOrPastedAndAnEmptyOneStoresZero)
{
	Data settings = EmptyStoredSettings();
	CDlgInteractiveAdministrator dialog(settings.get(), nullptr);
	auto *price = Get<QLineEdit>(&dialog, "price_edit");
	EXPECT_EQ(price->text(), "1"); /* the stored 0 */
	EXPECT_EQ(price->toolTip(), QString::fromUtf8("请输入1~999999之间的星光值"));
	// setText replaces the whole text at once, as a paste does. The text is compared right after,
	// so the correction must happen during the call.
	for (auto typed : {"1234567", "0", "99999999999"}) {
		price->setText(typed);
		EXPECT_EQ(price->text(), std::string(typed) == "0" ? "1" : "999999") << typed;
	}
	// An empty field is not corrected to 1 on the screen, and on closing it is stored as 0, which
	// the next opening shows as 1 again.
	price->clear();
	EXPECT_EQ(price->text(), "");
	CloseByTitleBar(dialog);
	// Closing stores the values and still ends as Rejected, so the result does not tell whether
	// anything was saved.
	EXPECT_EQ(dialog.result(), QDialog::Rejected);
	EXPECT_EQ(Int(settings.get(), "gift", "giftValue"), 0);
}

TEST(InteractSettings, StoredFlagsLoadAndNoObjectTicksEverything)
{
	Data settings = EmptyStoredSettings();
	{
		CDlgInteractiveAdministrator dialog(settings.get(), nullptr);
		for (const char *name : {"welcome_cb", "follow_cb", "gift_cb", "guide_cb"})
			EXPECT_FALSE(Get<QCheckBox>(&dialog, name)->isChecked()) << name;
		EXPECT_EQ(Get<QLineEdit>(&dialog, "price_edit")->text(), "1");
	}
	// With no settings object the dialog falls back to ticked boxes, the opposite of an object
	// whose flags are false.
	CDlgInteractiveAdministrator dialog(nullptr, nullptr);
	for (const char *name : {"welcome_cb", "follow_cb", "gift_cb", "guide_cb"})
		EXPECT_TRUE(Get<QCheckBox>(&dialog, name)->isChecked()) << name;
	/* Closing stores into an object of the dialog's own. */
	CloseByTitleBar(dialog);
	EXPECT_EQ(dialog.result(), QDialog::Rejected);
}

TEST(InteractSettings, ClosingStoresTheControlsWithTheNicknameOfTheOpening)
{
	chatRoomManager &session = chatRoomManager::get_instance();
	session.SetNickName("<b>Ann</b>");
	Data settings = EmptyStoredSettings();
	// Each run opens a new dialog over the same object, so later runs also check that old values
	// are overwritten: welcome is stored true in run 0 and must be false after run 1.
	for (int run = 0; run < 3; run++) {
		CDlgInteractiveAdministrator dialog(settings.get(), nullptr);
		// The nickname changes while the dialog is open. Run 0 must still store the name read at
		// opening, with its markup unchanged, and runs 1 and 2, opened afterwards, store Bob.
		session.SetNickName("Bob");
		Get<QCheckBox>(&dialog, "welcome_cb")->setChecked(run == 0);
		Get<QCheckBox>(&dialog, "guide_cb")->setChecked(true);
		Get<QLineEdit>(&dialog, "price_edit")->setText(QString::number(100 + run));
		CloseByTitleBar(dialog);
		EXPECT_EQ(Bool(settings.get(), "audience", "welcomeClicked"), run == 0);
		EXPECT_TRUE(Bool(settings.get(), "audience", "levelClicked")) << run;
		EXPECT_TRUE(Bool(settings.get(), "guide", "guideClicked"));
		EXPECT_EQ(Int(settings.get(), "gift", "giftValue"), 100 + run);
		EXPECT_EQ(
		    Text(settings.get(), "guide", "GuideText1"),
		    (run == 0 ? interact::GuideText1("<b>Ann</b>") : interact::GuideText1("Bob"))
			.toStdString());
		EXPECT_EQ(Text(settings.get(), "guide", "GuideText2"),
			  interact::GuideText2().toStdString());
	}
	// Clears the shared session's name for later tests and gives the null case for the last
	// dialog.
	session.SetNickName(nullptr);
	CDlgInteractiveAdministrator dialog(settings.get(), nullptr);
	CloseByTitleBar(dialog);
	EXPECT_EQ(Text(settings.get(), "guide", "GuideText1"),
		  interact::GuideText1(nullptr).toStdString());
}

TEST(InteractSettings, TabsShowOnePageAndOkStoresNothing)
{
	Data settings = EmptyStoredSettings();
	CDlgInteractiveAdministrator dialog(settings.get(), nullptr);
	// A child of a hidden window reports isVisible as false, so the dialog has to be shown before
	// the pages are compared.
	dialog.show();
	struct Case {
		const char *tab;
		const char *visible;
	} cases[] = {
	    {"gift_btn", "gift_cb"}, {"guide_btn", "guide_cb"}, {"audience_btn", "welcome_cb"}};
	// The audience tab comes last, so each click has to move to another page. The gold text colour
	// must be on the clicked tab and gone from the other two.
	for (const Case &c : cases) {
		Get<QToolButton>(&dialog, c.tab)->click();
		for (const char *box : {"welcome_cb", "gift_cb", "guide_cb"})
			EXPECT_EQ(Get<QCheckBox>(&dialog, box)->isVisible(),
				  std::string(box) == c.visible)
			    << c.tab << " " << box;
		for (const char *tab : {"audience_btn", "gift_btn", "guide_btn"})
			EXPECT_EQ(Get<QToolButton>(&dialog, tab)
				      ->styleSheet()
				      .contains("color: rgba(250,206,111,1)"),
				  std::string(tab) == c.tab)
			    << c.tab << " " << tab;
	}
	// The box is ticked first so that a store on OK would be visible: the flag must stay false and
	// the guide text, never written, must read as empty.
	Get<QCheckBox>(&dialog, "welcome_cb")->setChecked(true);
	dialog.on_ok_clicked();
	EXPECT_EQ(dialog.result(), QDialog::Accepted);
	EXPECT_FALSE(Bool(settings.get(), "audience", "welcomeClicked"));
	EXPECT_EQ(Text(settings.get(), "guide", "GuideText1"), "");
}

TEST(InteractSettings, TheSeamRunsTheDialogOverTheMainWindowsObject)
{
	Data settings = EmptyStoredSettings();
	LiveTools tools;
	// The answer is registered before the call, because the call runs the dialog and returns after
	// it has closed.
	widgettest::answer_next_modal([](QWidget *dialog) {
		dialog->findChild<QCheckBox *>("follow_cb")->setChecked(true);
		emit dialog->findChild<CTitleBar *>()->OnClose();
	});
	// False comes back although the tick was stored, since closing by the title bar counts as a
	// rejection.
	EXPECT_FALSE(tools.ExecInteractiveAdministrator(settings.get(), nullptr));
	EXPECT_TRUE(Bool(settings.get(), "audience", "followClicked"));
}
