/* Qt's network stack trusts the process-wide bundle once it is installed: before, the
 * stand-in's certificate is refused; after, its reply arrives. */
#include "live-net-fixture.h"

#include "qt-tls.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTimer>

namespace
{

using QtTlsTest = LiveNetTest;

/* The error and HTTP status of one GET, waiting at most 10 s. */
std::pair<QNetworkReply::NetworkError, int> get(const QString &url)
{
	QNetworkAccessManager manager;
	QNetworkReply *reply = manager.get(QNetworkRequest(QUrl(url)));
	QEventLoop loop;
	QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
	QTimer::singleShot(10000, &loop, &QEventLoop::quit);
	loop.exec();
	if (!reply->isFinished())
		reply->abort();
	auto result = std::make_pair(
	    reply->error(), reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt());
	delete reply;
	return result;
}

TEST_F(QtTlsTest, DefaultConfigurationTrustsTheBundle)
{
	static int argc = 1;
	static char name[] = "test-live-net";
	static char *argv[] = {name, nullptr};
	QCoreApplication app(argc, argv);
	ASSERT_TRUE(ls().script(reply("/zub/qt", 200, "{\"ec\":0}")));
	/* The certificate carries the address, so no name needs resolving. */
	const QString url = QString("https://127.0.0.1:%1/zub/qt").arg(ls().port());

	EXPECT_EQ(get(url).first, QNetworkReply::SslHandshakeFailedError);
	ASSERT_TRUE(InstallLiveCaBundle());
	EXPECT_EQ(get(url), std::make_pair(QNetworkReply::NoError, 200));

	zub_tls_set_ca_bundle((ls().dir() + "/journal.jsonl").c_str());
	EXPECT_FALSE(InstallLiveCaBundle()) << "a file without certificates was taken";
	EXPECT_EQ(get(url), std::make_pair(QNetworkReply::NoError, 200));
	zub_tls_set_ca_bundle(ls().ca_path().c_str());
}

} // namespace
