/* A publishing client set up the way the stream output sets it up, and the server side
 * of the publish sequence for scripted servers. */
#pragma once

#include "rtmp-log-capture.h"
#include "rtmp-peer.h"
#include "rtmp.h"

#include <util/bmem.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

inline char *go_away_hook(char *pos, char *end)
{
	static const TextRef name = TEXTREF_C("supportsGoAway");
	return AMF_WriteNamedBoolean(pos, end, &name, true);
}

struct Publisher {
	RTMPContext r;
	std::string url;
	std::string user, pass;
	std::vector<std::string> keys;

	Publisher(const std::string &u, std::vector<std::string> stream_keys,
		  const std::string &pub_user = "", const std::string &pub_pass = "")
	    : url(u), user(pub_user), pass(pub_pass), keys(std::move(stream_keys))
	{
		RTMP_InitContext(&r);
		RTMP_ResetDefaults(&r);
		memset(&r.m_link, 0, sizeof(r.m_link));
		r.m_nLastError = 0;
		ok = RTMP_ApplyUrl(&r, url.c_str());
		RTMP_SetPublishMode(&r);
		r.m_link.pubUser = TextRef{(char *)user.data(), (int32_t)user.size()};
		r.m_link.pubPasswd = TextRef{(char *)pass.data(), (int32_t)pass.size()};
		static const char flash[] = "FMLE/3.0 (compatible; FMSc/1.0)";
		r.m_link.flashVer = TEXTREF_C(flash);
		r.m_link.swfUrl = r.m_link.tcUrl;
		r.m_link.connectHook = go_away_hook;
		for (const std::string &k : keys) {
			TextRef key{(char *)k.data(), (int32_t)k.size()};
			RTMP_AddStreamPath(&r, &key);
		}
		r.m_nOutChunk = 4096;
		r.m_bAnnounceChunk = true;
		r.m_bNagle = true;
		/* Bounded receives keep a misbehaving test from hanging. */
		r.m_link.timeout = 5;
	}
	~Publisher()
	{
		RTMP_Disconnect(&r);
		RTMP_FreeLink(&r);
		RTMP_TLS_Release(&r);
	}
	bool ok = false;
};

/* Reads the next command (type 20) and decodes it. */
inline bool next_command(peer::Conn &c, peer::Command &cmd, peer::Message *raw = nullptr)
{
	peer::Message m;
	if (!c.read_until(20, m))
		return false;
	if (raw)
		*raw = m;
	cmd = peer::Command();
	return peer::decode_command(m.body, cmd);
}

inline bool reply(peer::Conn &c, const std::string &name, double txn, const std::string &args,
		  uint32_t msid = 0)
{
	return c.send_message(3, 20, msid, 0,
			      peer::amf_str(name) + peer::amf_num(txn) + peer::amf_null() + args);
}

/* The server side of everything after the connect command: answers it, then the
 * releaseStream / FCPublish / createStream / publish sequence for `streams` entries.
 * Every command seen is appended to log. */
inline bool serve_publish(peer::Conn &c, double connect_txn, int streams,
			  std::vector<peer::Command> &log,
			  std::vector<peer::Message> *raw = nullptr)
{
	if (!reply(c, "_result", connect_txn,
		   peer::amf_status("status", "NetConnection.Connect.Success", "ok")))
		return false;
	std::vector<double> create_txns;
	for (int i = 0; i < 3 * streams; i++) {
		peer::Command cmd;
		if (!next_command(c, cmd))
			return false;
		log.push_back(cmd);
		if (cmd.name == "createStream")
			create_txns.push_back(cmd.txn);
	}
	for (size_t i = 0; i < create_txns.size(); i++)
		if (!reply(c, "_result", create_txns[i], peer::amf_num((double)(i + 1))))
			return false;
	for (int i = 0; i < streams; i++) {
		peer::Command cmd;
		peer::Message m;
		if (!next_command(c, cmd, &m))
			return false;
		log.push_back(cmd);
		if (raw)
			raw->push_back(m);
	}
	return c.send_message(5, 20, 1, 0,
			      peer::amf_str("onStatus") + peer::amf_num(0) + peer::amf_null() +
				  peer::amf_status("status", "NetStream.Publish.Start", "go"));
}
