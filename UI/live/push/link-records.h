/* The records the IM message adaptor hands to the main window: the co-host link lists
 * (VideoLink, LinkItem), the kick notice (Ws_Kick), the suspend tips (SuspendTips,
 * SuspendTipItem), the warning window (WarningWindow) and the web action they carry
 * (GotoAction).  Value types; they travel through queued invocations under their own
 * names. */
#pragma once

#include <QMetaType>

#include <string>
#include <vector>

struct LinkItem {
	std::string taviid;
	/* The local avatar file, or its image-host URL when no local path could be formed. */
	std::string avatar;
	std::string nickname;
	/* The co-host's RTC user id as text. */
	std::string agora_taviid;
	/* 0 for wait-list entries. */
	int positionIndex = 0;
};

struct VideoLink {
	std::vector<LinkItem> linked;
	int online_type = 0;
	std::vector<LinkItem> wait;
};

struct Ws_Kick {
	std::string roomid;
	std::string taviid;
	std::string kickText;
	std::string kickUrl;
	std::string title;
	int percent = 0;
	float ratio = 0;
	int role = 4;
};

struct GotoAction {
	std::string a_id;
	std::string t;
	std::string a;
	std::string event;
	std::string url;
	float percentOfScreen = 0;
	float ratio = 0;
	int isCanback = 0;
	int hasClose = 0;
	int istransparent = 0;
	/* Read by the action's consumers. */
	int width = 0;
	int height = 0;
};

struct SuspendTipItem {
	std::string id;
	std::string title;
	std::string desc;
	GotoAction action;
	/* Left zero and empty by the adaptor; the tips panel's. */
	int num = 0;
	int type = 0;
	int state = 0;
	std::string icon;
	std::string extra;
};

struct SuspendTips {
	int isRed = 0;
	std::vector<SuspendTipItem> items;
};

struct WarningWindow {
	bool allow_close = false;
	int percent = 0;
	float ratio = 0;
	int newPercent = 0;
	GotoAction action;
};

Q_DECLARE_METATYPE(LinkItem)
Q_DECLARE_METATYPE(VideoLink)
Q_DECLARE_METATYPE(Ws_Kick)
Q_DECLARE_METATYPE(SuspendTips)
Q_DECLARE_METATYPE(WarningWindow)
