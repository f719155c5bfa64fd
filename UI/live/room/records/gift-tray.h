/* GiftTray: one gift banner entry of a "GiftV3" unit, always held by shared ownership.
 * The banner manager orders queued banners by weight (higher first; equal weights by the
 * earlier time first) and keeps at most 50.  Travels under the meta-type name
 * "GiftTray" (the value) and as std::shared_ptr<GiftTray>. */
#pragma once

#include <QMetaType>

#include <cstdint>
#include <memory>
#include <string>

struct GiftTray {
	/* The message's "server_time", in milliseconds. */
	int64_t time = 0;
	std::string taviid;
	std::string nick;
	std::string roomid;
	std::string type;
	std::string productId;
	/* The sender's avatar id; the local file once downloaded. */
	std::string avatar;
	std::string starId;
	int buyTime = 0;
	std::string text;
	bool hasAmbientEffect = false;
	int aggGiftStartBuyTime = 0;
	int aggGiftEndBuyTime = 0;
	int buyCount = 0;
	/* The catalogue's picture URL; the local picture once downloaded. */
	std::string giftUrl;
	std::string comboId;
	bool showNaming = false;
	int trayEffect = 0;
	int channel = 0;
	int weight = 0;
	int avatarBorderSize = 0;
	std::string ext;
	int comboFontSize = 0;
	/* The banner manager's own members. */
	std::string showText;
	int showState = 0;
	std::string localAvatar;
	std::string localGift;
};

Q_DECLARE_METATYPE(GiftTray)
Q_DECLARE_METATYPE(std::shared_ptr<GiftTray>)
