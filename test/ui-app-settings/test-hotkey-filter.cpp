/* The hotkey forwarding filter against a started core with real hotkeys bound: which key
 * and mouse events are swallowed, passed to the dialog or injected. */
#include "app-test.h"
#include "hotkey-filter.h"

#include <zub.h>

#include <QDialog>
#include <QKeyEvent>
#include <QMouseEvent>

#include <memory>

namespace
{

/* A dialog that records the key presses it handles itself. */
class KeyDialog : public QDialog
{
      public:
	std::vector<int> handled;

      protected:
	void keyPressEvent(QKeyEvent *event) override
	{
		handled.push_back(event->key());
		QDialog::keyPressEvent(event);
	}
	void keyReleaseEvent(QKeyEvent *event) override
	{
		handled.push_back(-event->key());
		QDialog::keyReleaseEvent(event);
	}
};

class HotkeyFilterTest : public AppTest
{
      protected:
	void SetUp() override
	{
		AppTest::SetUp();
		ASSERT_TRUE(zub_startup("en-US", nullptr, nullptr));
		for (zub_key_t key :
		     {ZUB_KEY_A, ZUB_KEY_RETURN, ZUB_KEY_MOUSE3, ZUB_KEY_MOUSE4, ZUB_KEY_MOUSE27}) {
			zub_hotkey_id id =
			    zub_hotkey_register_frontend(zub_key_to_name(key), "", Record, this);
			zub_key_combination_t combination = {0, key};
			zub_hotkey_load_bindings(id, &combination, 1);
		}
		filter.reset(CreateHotkeyForwardingFilter());
		dialog.installEventFilter(filter.get());
	}
	void TearDown() override
	{
		dialog.removeEventFilter(filter.get());
		zub_shutdown();
		AppTest::TearDown();
	}

	/* The hotkeys in focus on or off, through the global settings. */
	void SetInFocus(bool enabled)
	{
		WriteLocaleData();
		tree.write("config/tavi/global.ini",
			   enabled ? "" : "[General]\nHotkeyFocusType=DisableHotkeysInFocus\n");
		App()->AppInit();
		ASSERT_EQ(App()->HotkeysEnabledInFocus(), enabled);
	}

	static void Record(void *param, zub_hotkey_id, zub_hotkey_t *hotkey, bool pressed)
	{
		static_cast<HotkeyFilterTest *>(param)->presses.push_back(
		    std::string(zub_hotkey_get_name(hotkey)) + (pressed ? "+" : "-"));
	}

	/* Sends a key event to the dialog; true when the dialog saw it (not consumed). */
	bool SendKey(QEvent::Type type, int key, uint32_t keysym, bool repeat = false)
	{
		QKeyEvent event(type, key, Qt::NoModifier, 0, keysym, 0, QString(), repeat);
		size_t before = dialog.handled.size();
		QCoreApplication::sendEvent(&dialog, &event);
		return dialog.handled.size() > before;
	}

	KeyDialog dialog;
	std::unique_ptr<ZUBEventFilter> filter;
	std::vector<std::string> presses;
};

const uint32_t XK_a = 0x61, XK_Return = 0xff0d, XK_Escape = 0xff1b;

TEST_F(HotkeyFilterTest, WithoutInFocusHotkeysLettersAreSwallowedAndEscapeCloses)
{
	SetInFocus(false);
	dialog.show();
	EXPECT_FALSE(SendKey(QEvent::KeyPress, Qt::Key_A, XK_a));
	SendKey(QEvent::KeyRelease, Qt::Key_A, XK_a);
	EXPECT_TRUE(presses.empty());

	EXPECT_TRUE(SendKey(QEvent::KeyPress, Qt::Key_Escape, XK_Escape));
	EXPECT_FALSE(dialog.isVisible());
	SendKey(QEvent::KeyRelease, Qt::Key_Return, XK_Return);
	EXPECT_TRUE(presses.empty());
}

TEST_F(HotkeyFilterTest, ReturnPressReachesTheDialogAndItsReleaseIsInjected)
{
	SetInFocus(true);
	EXPECT_TRUE(SendKey(QEvent::KeyPress, Qt::Key_Return, XK_Return));
	EXPECT_TRUE(presses.empty());
	/* The core acts on a release only for a pressed binding: press it directly, so the
	 * filter's injected release shows. */
	zub_hotkey_inject_event({0, ZUB_KEY_RETURN}, true);
	EXPECT_FALSE(SendKey(QEvent::KeyRelease, Qt::Key_Return, XK_Return));
	EXPECT_EQ(presses, (std::vector<std::string>{"ZUB_KEY_RETURN+", "ZUB_KEY_RETURN-"}));

	/* A letter is injected and does not reach the dialog. */
	presses.clear();
	EXPECT_FALSE(SendKey(QEvent::KeyPress, Qt::Key_A, XK_a));
	SendKey(QEvent::KeyRelease, Qt::Key_A, XK_a);
	EXPECT_EQ(presses, (std::vector<std::string>{"ZUB_KEY_A+", "ZUB_KEY_A-"}));
}

TEST_F(HotkeyFilterTest, AutoRepeatInjectsOnePress)
{
	SetInFocus(true);
	EXPECT_FALSE(SendKey(QEvent::KeyPress, Qt::Key_A, XK_a));
	for (int i = 0; i < 5; i++) {
		EXPECT_FALSE(SendKey(QEvent::KeyRelease, Qt::Key_A, XK_a, true));
		EXPECT_FALSE(SendKey(QEvent::KeyPress, Qt::Key_A, XK_a, true));
	}
	SendKey(QEvent::KeyRelease, Qt::Key_A, XK_a);
	EXPECT_EQ(presses, (std::vector<std::string>{"ZUB_KEY_A+", "ZUB_KEY_A-"}));
}

TEST_F(HotkeyFilterTest, MouseButtons)
{
	SetInFocus(true);
	static const struct {
		Qt::MouseButton button;
		bool consumed;
		const char *hotkey; /* null: nothing injected */
	} cases[] = {
	    {Qt::LeftButton, false, nullptr},         {Qt::RightButton, false, nullptr},
	    {Qt::NoButton, false, nullptr},           {Qt::MiddleButton, true, "ZUB_KEY_MOUSE3"},
	    {Qt::BackButton, true, "ZUB_KEY_MOUSE4"}, {Qt::ExtraButton24, true, "ZUB_KEY_MOUSE27"},
	};
	for (const auto &c : cases) {
		presses.clear();
		for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
			QMouseEvent event(type, QPointF(1, 1), c.button, c.button, Qt::NoModifier);
			event.setAccepted(false);
			bool consumed = filter->eventFilter(&dialog, &event);
			EXPECT_EQ(consumed, c.consumed) << c.button;
		}
		if (c.hotkey)
			EXPECT_EQ(presses, (std::vector<std::string>{std::string(c.hotkey) + "+",
								     std::string(c.hotkey) + "-"}))
			    << c.button;
		else
			EXPECT_TRUE(presses.empty()) << c.button;
	}

	/* Without in-focus hotkeys every button but the left one is swallowed. */
	SetInFocus(false);
	presses.clear();
	QMouseEvent middle(QEvent::MouseButtonPress, QPointF(1, 1), Qt::MiddleButton,
			   Qt::MiddleButton, Qt::NoModifier);
	QMouseEvent left(QEvent::MouseButtonPress, QPointF(1, 1), Qt::LeftButton, Qt::LeftButton,
			 Qt::NoModifier);
	EXPECT_TRUE(filter->eventFilter(&dialog, &middle));
	EXPECT_FALSE(filter->eventFilter(&dialog, &left));
	EXPECT_TRUE(presses.empty());
}

TEST_F(HotkeyFilterTest, ModifiersAndKeysyms)
{
	EXPECT_EQ(QtModifiersToInteractFlags(Qt::ShiftModifier | Qt::ControlModifier |
					     Qt::AltModifier | Qt::MetaModifier),
		  0x2u | 0x4u | 0x8u | 0x80u);
	EXPECT_EQ(QtModifiersToInteractFlags(Qt::KeypadModifier), 0u);
	static const struct {
		uint32_t keysym;
		zub_key_t key;
	} cases[] = {
	    {0x61, ZUB_KEY_A},        {0x5A, ZUB_KEY_Z},         {0x30, ZUB_KEY_0},
	    {0xffbe, ZUB_KEY_F1},     {0xffd5, ZUB_KEY_F24},     {0xff0d, ZUB_KEY_RETURN},
	    {0xff8d, ZUB_KEY_RETURN}, {0xff1b, ZUB_KEY_ESCAPE},  {0xff51, ZUB_KEY_LEFT},
	    {0xff54, ZUB_KEY_DOWN},   {0xff55, ZUB_KEY_PAGEUP},  {0xffff, ZUB_KEY_DELETE},
	    {0xffb5, ZUB_KEY_NUM5},   {0x3b, ZUB_KEY_SEMICOLON}, {0x20, ZUB_KEY_SPACE},
	    {0x12345, ZUB_KEY_NONE},
	};
	for (const auto &c : cases)
		EXPECT_EQ(zub_key_from_virtual_key(KeysymToVirtualKey(c.keysym)), c.key)
		    << c.keysym;
}

} // namespace
