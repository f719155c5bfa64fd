/* The class-name registry behind the accessibility factory. */
#include "accessible-registry.h"

#include <QAccessible>
#include <QHash>
#include <QObject>

// Keeps one table from class names to maker functions, built on first use; registration fills it
// and the installed factory reads it at each request, so classes may be registered after
// installing.
static QHash<QString, AccessibleMaker> &makers()
{
	static QHash<QString, AccessibleMaker> table;
	return table;
}

void RegisterAccessibleClass(const QString &class_name, AccessibleMaker maker)
{
	makers().insert(class_name, maker);
}

QAccessibleInterface *MakeRegisteredAccessible(const QString &class_name, QObject *object)
{
	// An unregistered name yields a null maker.
	AccessibleMaker maker = makers().value(class_name);
	if (!maker || !object || !object->isWidgetType())
		return nullptr;
	return maker(object);
}

void InstallAccessibleFactory()
{
	QAccessible::installFactory(MakeRegisteredAccessible);
}
