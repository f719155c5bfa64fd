/* The settings form's two links to the program hosting it: the lookup of its interface
 * texts and the parent of its file pickers.  Without a host's hooks the source texts (the
 * keys) are shown and the pickers have no parent, as in a plug-in's own copy of the form.
 * Set on the interface thread before the first form is made. */
#pragma once

class QWidget;

struct PropertiesViewHooks {
	/* The text of key, valid as long as the lookup; the key itself when it has none. */
	const char *(*text)(const char *key);
	/* The pickers' parent, or null. */
	QWidget *(*picker_parent)();
};

/* Null entries fall back to the defaults. */
void SetPropertiesViewHooks(const PropertiesViewHooks &hooks);

const char *PropertiesViewText(const char *key);
QWidget *PropertiesViewPickerParent();
