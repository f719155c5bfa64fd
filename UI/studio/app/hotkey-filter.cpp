/* The hotkey forwarding filter and the X keysym to virtual-key table it needs. */
#include "hotkey-filter.h"
#include "zub-app.h"

#include <zub-hotkey.h>

#include <QDialog>
#include <QKeyEvent>
#include <QMouseEvent>

uint32_t QtModifiersToInteractFlags(Qt::KeyboardModifiers modifiers)
{
	uint32_t flags = 0;
	if (modifiers & Qt::ShiftModifier)
		flags |= ZUB_KEY_MODIFIER_SHIFT;
	if (modifiers & Qt::ControlModifier)
		flags |= ZUB_KEY_MODIFIER_CONTROL;
	if (modifiers & Qt::AltModifier)
		flags |= ZUB_KEY_MODIFIER_ALT;
	if (modifiers & Qt::MetaModifier)
		flags |= ZUB_KEY_MODIFIER_COMMAND;
	return flags;
}

/* Runs of consecutive keysyms with consecutive virtual keys, following the core's key
 * table (letters, digits, F keys, the keypad, navigation and punctuation of a US
 * layout). */
static const struct {
	uint32_t first_keysym;
	uint32_t last_keysym;
	int first_vk;
} keysym_runs[] = {
    {0x0061, 0x007A, 0x41}, /* a..z */
    {0x0041, 0x005A, 0x41}, /* A..Z */
    {0x0030, 0x0039, 0x30}, /* 0..9 */
    {0x0020, 0x0020, 0x20}, /* space */
    {0xFFBE, 0xFFD5, 0x70}, /* F1..F24 */
    {0xFF08, 0xFF08, 0x08}, /* BackSpace */
    {0xFF09, 0xFF09, 0x09}, /* Tab */
    {0xFE20, 0xFE20, 0xF5}, /* ISO_Left_Tab, the back tab */
    {0xFF0B, 0xFF0B, 0x0C}, /* Clear */
    {0xFF0D, 0xFF0D, 0x0D}, /* Return */
    {0xFF8D, 0xFF8D, 0x0D}, /* KP_Enter */
    {0xFF13, 0xFF13, 0x13}, /* Pause */
    {0xFF14, 0xFF14, 0x91}, /* Scroll_Lock */
    {0xFF1B, 0xFF1B, 0x1B}, /* Escape */
    {0xFF50, 0xFF50, 0x24}, /* Home */
    {0xFF51, 0xFF54, 0x25}, /* Left, Up, Right, Down */
    {0xFF55, 0xFF56, 0x21}, /* Prior, Next */
    {0xFF57, 0xFF57, 0x23}, /* End */
    {0xFF61, 0xFF61, 0x2C}, /* Print */
    {0xFF63, 0xFF63, 0x2D}, /* Insert */
    {0xFFFF, 0xFFFF, 0x2E}, /* Delete */
    {0xFF7F, 0xFF7F, 0x90}, /* Num_Lock */
    {0xFFE5, 0xFFE5, 0x14}, /* Caps_Lock */
    {0xFFB0, 0xFFB9, 0x60}, /* KP_0..KP_9 */
    {0xFFAA, 0xFFAB, 0x6A}, /* KP_Multiply, KP_Add */
    {0xFFAC, 0xFFAC, 0x6C}, /* KP_Separator */
    {0xFFAD, 0xFFAF, 0x6D}, /* KP_Subtract, KP_Decimal, KP_Divide */
    {0xFFE1, 0xFFE2, 0x10}, /* Shift_L, Shift_R */
    {0xFFE3, 0xFFE4, 0x11}, /* Control_L, Control_R */
    {0xFFE9, 0xFFEA, 0x12}, /* Alt_L, Alt_R */
    {0x003B, 0x003B, 0xBA}, /* semicolon */
    {0x003A, 0x003A, 0xBA}, /* colon */
    {0x003D, 0x003D, 0xBB}, /* equal */
    {0x002B, 0x002B, 0xBB}, /* plus */
    {0x002C, 0x002C, 0xBC}, /* comma */
    {0x003C, 0x003C, 0xBC}, /* less */
    {0x002D, 0x002D, 0xBD}, /* minus */
    {0x005F, 0x005F, 0xBD}, /* underscore */
    {0x002E, 0x002E, 0xBE}, /* period */
    {0x003E, 0x003E, 0xBE}, /* greater */
    {0x002F, 0x002F, 0xBF}, /* slash */
    {0x003F, 0x003F, 0xBF}, /* question */
    {0x0060, 0x0060, 0xC0}, /* grave */
    {0x007E, 0x007E, 0xC0}, /* asciitilde */
    {0x005B, 0x005B, 0xDB}, /* bracketleft */
    {0x007B, 0x007B, 0xDB}, /* braceleft */
    {0x005C, 0x005C, 0xDC}, /* backslash */
    {0x007C, 0x007C, 0xDC}, /* bar */
    {0x005D, 0x005D, 0xDD}, /* bracketright */
    {0x007D, 0x007D, 0xDD}, /* braceright */
    {0x0027, 0x0027, 0xDE}, /* apostrophe */
    {0x0022, 0x0022, 0xDE}, /* quotedbl */
};

int KeysymToVirtualKey(uint32_t keysym)
{
	for (const auto &run : keysym_runs)
		if (keysym >= run.first_keysym && keysym <= run.last_keysym)
			return run.first_vk + (int)(keysym - run.first_keysym);
	return 0;
}

static bool hotkeys_in_focus()
{
	ZUBApp *app = App();
	return app ? app->HotkeysEnabledInFocus() : true;
}

static void inject(Qt::KeyboardModifiers modifiers, zub_key_t key, bool pressed)
{
	zub_key_combination_t combination = {QtModifiersToInteractFlags(modifiers), key};
	zub_hotkey_inject_event(combination, pressed);
}

static bool filter_key(QObject *watched, QKeyEvent *event)
{
	bool in_focus = hotkeys_in_focus();
	int key = event->key();
	bool dialog_key = key == Qt::Key_Escape || key == Qt::Key_Return || key == Qt::Key_Enter;
	if (!dialog_key && !in_focus)
		return true;

	bool pressed = event->type() == QEvent::KeyPress;
	zub_key_t code = ZUB_KEY_NONE;
	switch (key) {
	case Qt::Key_Escape:
	case Qt::Key_Return:
	case Qt::Key_Enter:
		if (qobject_cast<QDialog *>(watched) && pressed)
			return false;
		if (!in_focus)
			return true;
		code = zub_key_from_virtual_key(KeysymToVirtualKey(event->nativeVirtualKey()));
		break;
	case Qt::Key_Shift:
	case Qt::Key_Control:
	case Qt::Key_Meta:
	case Qt::Key_Alt:
		break;
	default:
		code = zub_key_from_virtual_key(KeysymToVirtualKey(event->nativeVirtualKey()));
	}

	if (event->isAutoRepeat())
		return true;
	inject(event->modifiers(), code, pressed);
	return true;
}

/* The core's mouse keys in button order: middle is mouse 3, back (the first extra
 * button) mouse 4, and so on to the 24th extra button, mouse 27 (key ids 435 to 459). */
static zub_key_t mouse_key(Qt::MouseButton button)
{
	if (button == Qt::MiddleButton)
		return ZUB_KEY_MOUSE3;
	for (int i = 0; i < 24; i++)
		if (button == (Qt::MouseButton)(Qt::BackButton << i))
			return (zub_key_t)(ZUB_KEY_MOUSE4 + i);
	return ZUB_KEY_NONE;
}

static bool filter_mouse(QMouseEvent *event)
{
	Qt::MouseButton button = event->button();
	if (!hotkeys_in_focus() && button != Qt::LeftButton)
		return true;
	if (button == Qt::NoButton || button == Qt::LeftButton || button == Qt::RightButton ||
	    button == Qt::AllButtons)
		return false;
	inject(event->modifiers(), mouse_key(button), event->type() == QEvent::MouseButtonPress);
	return true;
}

ZUBEventFilter *CreateHotkeyForwardingFilter()
{
	return new ZUBEventFilter([](QObject *watched, QEvent *event) {
		switch (event->type()) {
		case QEvent::MouseButtonPress:
		case QEvent::MouseButtonRelease:
			return filter_mouse(static_cast<QMouseEvent *>(event));
		case QEvent::KeyPress:
		case QEvent::KeyRelease:
			return filter_key(watched, static_cast<QKeyEvent *>(event));
		default:
			return false;
		}
	});
}
