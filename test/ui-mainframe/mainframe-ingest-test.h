/* What the main-window tests that push at nginx-rtmp share: the stream name of the
 * window's push key and the wait for nginx to log its publish.  Link tavi-peers. */
#pragma once

#include "mainframe-test.h"

#include "chat-room-manager.h"
#include "nginx-rtmp.h"

#include <string>

namespace mainframetest
{

/* The stream name of the push key the session store holds, "" before a query. */
inline std::string PushedStreamName()
{
	const std::string key = chatRoomManager::get_instance().GetPushKey();
	return key.substr(0, key.find('?'));
}

/* Waits until nginx logged a publish of a stream other than before (the session store
 * keeps the last show's key); its name, "" on time-out. */
inline std::string WaitPublished(const NginxRtmp &nginx, const std::string &before = std::string(),
				 int timeout_ms = 20000)
{
	std::string name;
	const bool published = WaitFor(
	    [&] {
		    name = PushedStreamName();
		    return !name.empty() && name != before &&
			   nginx.log_count("publish: name='" + name + "'") > 0;
	    },
	    timeout_ms);
	return published ? name : std::string();
}

} // namespace mainframetest
