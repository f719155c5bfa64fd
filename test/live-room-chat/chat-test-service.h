/* The live-service stand-in shared by the chat tests (the gift tests' one), with the
 * picture folders under a configuration root of the program's own. */
#pragma once

#include "live-room-gifts/gift-test-service.h"

#include <QTemporaryDir>

#include <cstdlib>

namespace chattest
{

inline LiveServiceRunner &service()
{
	static QTemporaryDir root;
	static const bool rooted =
	    setenv("TAVI_CONFIG_ROOT", root.path().toUtf8().constData(), 1) == 0;
	(void)rooted;
	return gifttest::service();
}

} // namespace chattest
