/* The settings form's host hooks and their defaults. */
#include "properties-view-hooks.h"

static PropertiesViewHooks hooks = {};

void SetPropertiesViewHooks(const PropertiesViewHooks &h)
{
	hooks = h;
}

const char *PropertiesViewText(const char *key)
{
	return hooks.text ? hooks.text(key) : key;
}

QWidget *PropertiesViewPickerParent()
{
	return hooks.picker_parent ? hooks.picker_parent() : nullptr;
}
