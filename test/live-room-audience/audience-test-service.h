/* What the audience tests share: the live-service stand-in (the chat tests' one, with the
 * picture folders under a configuration root of the program's own), a signed-in session,
 * pictures on the image host, the journal's requests of one path, and waiting in the
 * event loop. */
#pragma once

#include "chat-room-manager.h"
#include "picture-files.h"
#include "live-room-chat/chat-test-service.h"
#include "qt-tls.h"

#include <QBuffer>
#include <QColor>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>

#include <functional>
#include <string>
#include <vector>

#include "time-scale.h"

namespace audiencetest
{

/* The image host by its address, which its certificate carries (Qt's downloads of the
 * card's pictures do not take the client's host-name overrides); its pictures are
 * scripted replies, which answer on any host name. */
inline std::string image_url(const std::string &path)
{
	return "https://127.0.0.1:" + std::to_string(chattest::service().port()) + path;
}

inline LiveServiceRunner &service()
{
	static const bool ready = [] {
		chattest::service();
		LiveEndpoints endpoints = GetLiveEndpoints();
		endpoints.image_base = image_url("");
		SetLiveEndpoints(endpoints);
		return InstallLiveCaBundle();
	}();
	EXPECT_TRUE(ready);
	return chattest::service();
}

/* Serves bytes at path of the image host until the next reset. */
inline void put_picture(const std::string &path, const std::string &bytes)
{
	StandInScript script;
	script.path = path;
	script.body = bytes;
	EXPECT_TRUE(service().script(script));
	/* An earlier test's poll may have found the picture missing: that miss is over. */
	ForgetPictureMisses();
}

/* The fixture lists with their pictures under image_url(""). */
inline bool set_audience(int onlines, int rank, int icons = 0)
{
	return service().set_audience(onlines, rank, icons, image_url(""));
}

/* The host's room and session (values that need encoding in a query). */
inline void sign_in(bool signedIn = true)
{
	chatRoomManager &session = chatRoomManager::get_instance();
	session.SetRoomId("room 7&x");
	session.SetSessionId("s+1/=");
	session.SetTaviid("host1");
	session.SetLoginStatus(signedIn);
}

/* A PNG of size filled with colour. */
inline std::string png(QSize size, QColor colour)
{
	QImage image(size, QImage::Format_ARGB32);
	image.fill(colour);
	QByteArray bytes;
	QBuffer buffer(&bytes);
	image.save(&buffer, "PNG");
	return bytes.toStdString();
}

/* The journal's requests whose path is path, oldest first. */
inline std::vector<StandInRequest> requests_of(const std::string &path)
{
	std::vector<StandInRequest> found;
	for (const StandInRequest &r : service().journal())
		if (r.target.substr(0, r.target.find('?')) == path)
			found.push_back(r);
	return found;
}

/* Runs the event loop until done() or timeout_ms; done()'s last answer. */
inline bool wait_until(const std::function<bool()> &done, int timeout_ms = 5000)
{
	QElapsedTimer clock;
	clock.start();
	while (!done() && clock.elapsed() < scaled_ms(timeout_ms))
		QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
	return done();
}

/* Runs the event loop for ms. */
inline void pump(int ms)
{
	wait_until([] { return false; }, ms);
}

} // namespace audiencetest
