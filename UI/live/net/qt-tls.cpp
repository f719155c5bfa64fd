/* Qt's default TLS configuration from the process-wide authority bundle. */
#include "qt-tls.h"

#include "util/base.h"
#include "util/bmem.h"
#include "util/tls-ca.h"

#include <QSslCertificate>
#include <QSslConfiguration>

// Loads the bundle as PEM certificates and puts them into a copy of Qt's current default
// configuration, which keeps its other settings. The default is replaced only in the last step,
// after the empty check has passed.
bool InstallLiveCaBundle()
{
	char *path = zub_tls_get_ca_bundle();
	const QString bundle = QString::fromUtf8(path);
	bfree(path);
	const QList<QSslCertificate> certs = QSslCertificate::fromPath(bundle, QSsl::Pem);
	if (certs.isEmpty()) {
		blog(LOG_WARNING, "InstallLiveCaBundle: no certificate in \"%s\"",
		     bundle.toUtf8().constData());
		return false;
	}
	QSslConfiguration conf = QSslConfiguration::defaultConfiguration();
	conf.setCaCertificates(certs);
	QSslConfiguration::setDefaultConfiguration(conf);
	return true;
}
