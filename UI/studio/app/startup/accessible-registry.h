/* The accessibility factory the start-up installs: widgets of a registered class name get
 * the interface their subsystem makes for them (the mixer strip registers "VolumeSlider");
 * any other object gets none, leaving it to the toolkit.  Interface thread. */
#pragma once

#include <QString>

class QAccessibleInterface;
class QObject;

typedef QAccessibleInterface *(*AccessibleMaker)(QObject *widget);

/* Registers maker for the class name (a later registration replaces it). */
void RegisterAccessibleClass(const QString &class_name, AccessibleMaker maker);

/* The toolkit's factory: a new interface for a widget of a registered class name, else
 * null. */
QAccessibleInterface *MakeRegisteredAccessible(const QString &class_name, QObject *object);

/* Installs MakeRegisteredAccessible with the toolkit. */
void InstallAccessibleFactory();
