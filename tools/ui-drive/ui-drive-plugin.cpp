/* The generic plug-in entry of tavi-ui-drive: Qt makes it while the application starts
 * ("QT_QPA_GENERIC_PLUGINS=tavi-ui-drive:seconds=N:out=DIR") and deletes what it returns
 * when the application ends. */
#include "ui-drive.h"

#include <util/base.h>

#include <QGenericPlugin>

class UiDrivePlugin : public QGenericPlugin
{
	Q_OBJECT
	Q_PLUGIN_METADATA(IID QGenericPluginFactoryInterface_iid FILE "ui-drive.json")

      public:
	QObject *create(const QString &key, const QString &parameters) override
	{
		if (key.compare("tavi-ui-drive", Qt::CaseInsensitive) != 0)
			return nullptr;
		UiDriveOptions options;
		QString error;
		if (!ParseUiDriveSpec(parameters, options, error)) {
			blog(LOG_ERROR, "[ui-drive] %s: not driving", error.toUtf8().constData());
			return nullptr;
		}
		return new UiDrive(options);
	}
};

#include "ui-drive-plugin.moc"
