/* Small helpers shared by the filters dialog's window and its commands. */
#pragma once

#include "ui-locale.h"
#include "zub-wrappers.h"

#include <QListWidgetItem>
#include <QString>

/* The UI text of key. */
inline QString FiltersUiText(const char *key)
{
	return QString::fromUtf8(LookupUiText(key));
}

/* The filter a list row stores (borrowed; the row holds it), null for no row. */
inline zub_source_t *ItemFilter(QListWidgetItem *item)
{
	return item ? item->data(Qt::UserRole).value<ZUBSource>().get() : nullptr;
}
