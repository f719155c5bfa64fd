/* One text through every battle record reader and message parser, as a reply and as a
 * message: the bad-input test and the fuzz entry share it. */
#pragma once

#include "pk-im-parsers.h"
#include "pk-json-read.h"
#include "pk-push-settings.h"
#include "pk-records-reader.h"

#include <memory>
#include <string>

/* Parses the text once and gives the same tree to the reply readers and the message parsers, then
   passes the raw text to the unit readers, which take a string. No result is checked, so a run
   succeeds when all the calls return. The tree is built from c_str() and ends at the first zero
   byte, while the unit readers receive the whole string. */
inline void PkReadAll(const std::string &text)
{
	std::unique_ptr<cJSON, PK::Json::TreeDeleter> root(cJSON_Parse(text.c_str()));
	/* Null when the text does not parse; the readers are called all the same and have to cope with
	   it. */
	const cJSON *r = root.get();
	const cJSON *data = PK::Json::Member(r, "data");
	/* Used wherever a reader wants a picture callback: it returns an empty string without touching
	   disk or network. */
	auto none = [](const std::string &) { return std::string(); };

	PK::API::PK_Config::Data config;
	PK::ReadPkConfig(data, config, none);
	PK_Wait_BtnList wait;
	PK::ReadWaitList(data, wait);
	PK_SearchList search;
	PK::ReadSearchList(data, search);
	PK_RoundPkInfo round;
	PK::ReadRoundPkInfo(r, round);
	PK_CardV2 card;
	PK::ReadCardV2(data, card);
	PK_ApiResult result;
	PK::ReadApiResult(r, result);
	PK_QueryPub query;
	PK::ReadQueryPub(data, query);

	PK::IM_MSG::StarPkLinkSuccess::MainStruct success;
	PK::ReadStarPkLinkSuccess(r, success);
	PK::IM_MSG::RoundPkInfo::MainStruct info;
	PK::ReadRoundPkInfo(r, info);
	PK::IM_MSG::StarPkLink_Stop::MainStruct stop;
	PK::ReadStarPkLinkStop(r, stop);
	PK::IM_MSG::RoundPkTipsInfo::MainStruct tips;
	PK::ReadRoundPkTipsInfo(r, tips);
	PK::IM_MSG::FaceEffect::MainStruct face;
	PK::ReadFaceEffect(r, face);
	SysVideVede notice;
	PK::ReadSysVideVede(r, notice);
	std::string text_out;
	PK::ReadExecuteGoto(r, text_out);
	int time = 0;
	PK::ReadBottomTip(r, time, text_out);
	PK::IM_MSG::StarPkArenaLink_PlayAgain::MainStruct again;
	PK::ReadPlayAgain(r, again);
	PK::ReadApplyUnit("t", text);
	PK::ReadUnitPkType(text, "Link.StarPkArenaLink_Refuse.data");
	PK::ReadPkActivityUnit(text);
	PK::ReadStarPkMatchSuccessUnit(text, none);
}
