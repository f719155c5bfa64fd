/* The filter that keeps the core's hotkeys working while a studio dialog has the focus:
 * key and mouse-button events of the dialog become hotkey events of the core, except the
 * keys the dialog needs itself.  Interface thread. */
#pragma once

#include <QObject>

#include <cstdint>
#include <functional>

class QEvent;

/* An event filter that hands every event to one callable; true from it consumes the
 * event.  An empty callable throws std::bad_function_call. */
class ZUBEventFilter : public QObject
{
	Q_OBJECT

      public:
	using Filter = std::function<bool(QObject *watched, QEvent *event)>;
	explicit ZUBEventFilter(Filter filter) : filter(std::move(filter)) {}

	bool eventFilter(QObject *watched, QEvent *event) override
	{
		return filter(watched, event);
	}

      private:
	Filter filter;
};

/* A new parentless filter forwarding key and mouse-button events to the core's hotkeys;
 * the caller installs it on the dialog and owns it. */
ZUBEventFilter *CreateHotkeyForwardingFilter();

/* The core's modifier bits of a toolkit modifier set: Shift 0x2, Control 0x4, Alt 0x8,
 * Meta 0x80. */
uint32_t QtModifiersToInteractFlags(Qt::KeyboardModifiers modifiers);

/* The Windows virtual key of an X keysym (the native virtual key of key events here), 0
 * for keys without one. */
int KeysymToVirtualKey(uint32_t keysym);
