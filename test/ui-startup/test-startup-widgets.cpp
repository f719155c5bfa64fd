/* The start-up's widget pieces: the help box (an information box titled "Help" without
 * owner, holding the help text), the second copy's count-down box and the accessibility
 * registry. */
#include "accessible-registry.h"
#include "command-line.h"
#include "program-entry.h"
#include "widget-test.h"
#include "window-kit-hooks.h"

#include <gtest/gtest.h>

#include <QAccessibleInterface>
#include <QAccessibleWidget>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>

// Two of these tests open a start-up box and the third asks the registry for interfaces. A box
// test hands answer_next_modal a callback before making the call that shows the box. The callback
// runs while the box is up and copies what it sees into locals, which are checked once the call
// has returned.
TEST(HelpBox, ShowsTheHelpTextTitledHelp)
{
	QString title, text;
	// Starts as true so that a callback that never ran fails the last check instead of passing it.
	bool owned = true;
	widgettest::answer_next_modal([&](QWidget *widget) {
		auto *box = qobject_cast<QMessageBox *>(widget);
		ASSERT_NE(box, nullptr);
		title = box->windowTitle();
		text = box->text();
		owned = box->parentWidget() != nullptr;
		EXPECT_EQ(box->icon(), QMessageBox::Information);
		box->button(QMessageBox::Ok)->click();
	});
	ShowHelpBox();
	EXPECT_EQ(title, "Help");
	EXPECT_EQ(text.toStdString(), HelpText());
	EXPECT_FALSE(owned);
}

// Without Q_OBJECT its meta-object still answers "QWidget", so the test passes the class name as a
// string.
class VolumeSlider : public QWidget
{
};

static QAccessibleInterface *make_volume(QObject *object)
{
	return new QAccessibleWidget(static_cast<QWidget *>(object), QAccessible::Slider, "volume");
}

TEST(AccessibleRegistry, OnlyWidgetsOfARegisteredClassGetAnInterface)
{
	RegisterAccessibleClass("VolumeSlider", make_volume);

	VolumeSlider slider;
	QObject plain;
	QWidget other;
	QAccessibleInterface *made = MakeRegisteredAccessible("VolumeSlider", &slider);
	ASSERT_NE(made, nullptr);
	EXPECT_EQ(made->role(), QAccessible::Slider);
	EXPECT_EQ(made->object(), &slider);
	// Registering puts the interface in Qt's cache and yields an id; deleting by that id frees it.
	QAccessible::deleteAccessibleInterface(QAccessible::registerAccessibleInterface(made));
	// The name matches, but make_volume casts to QWidget unchecked, so a plain QObject must be
	// turned away before it gets there.
	EXPECT_EQ(MakeRegisteredAccessible("VolumeSlider", &plain), nullptr);
	EXPECT_EQ(MakeRegisteredAccessible("QWidget", &other), nullptr);
	EXPECT_EQ(MakeRegisteredAccessible("VolumeSlider", nullptr), nullptr);
}

TEST(AlreadyRunningBox, CountsDownFromFiveAndClosesItself)
{
	SetWindowKitTimeScale(0.02);
	QStringList texts;
	QStringList buttons;
	bool owned = true;
	// Nothing is clicked here, so ShowAlreadyRunningBox can return only when the box closes by
	// itself.
	widgettest::answer_next_modal([&](QWidget *box) {
		owned = box->parentWidget() != nullptr;
		for (QLabel *label : box->findChildren<QLabel *>())
			texts << label->text();
		for (QPushButton *button : box->findChildren<QPushButton *>())
			if (button->isVisible())
				buttons << button->text();
	});
	ShowAlreadyRunningBox();
	SetWindowKitTimeScale(1);
	EXPECT_FALSE(owned);
	EXPECT_TRUE(texts.contains(QString::fromUtf8("提示(5s)"))) << texts.join("|").toStdString();
	EXPECT_TRUE(texts.contains(QString::fromUtf8("Tavicast已经启动")))
	    << texts.join("|").toStdString();
	EXPECT_TRUE(buttons.contains(QString::fromUtf8("确定")));
}
