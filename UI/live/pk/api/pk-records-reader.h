/* Filling the battle API records from a parsed reply.  Each reader takes the object the
 * record lives in ("data" for most replies, the whole reply for the round state and the
 * thumb-apply envelope) and leaves every field whose key is absent as it was; lists are
 * replaced.  A null or non-object input changes nothing.  Pure apart from the picture
 * fetch of the configuration, which the caller supplies.  Any thread. */
#pragma once

#include "pk-api-records.h"

#include <cJSON.h>

#include <functional>
#include <string>

namespace PK
{

/* Makes the picture of a URL of the configuration reply available and returns its local
 * path (empty when the URL names no file); called once per "avatar_url" and "img". */
using PictureFetch = std::function<std::string(const std::string &url)>;

/* The configuration from "data".  Buttons without "pkType" are skipped. */
void ReadPkConfig(const cJSON *data, API::PK_Config::Data &config, const PictureFetch &fetch);

/* The invitation list from "data": nothing is read without "isRejectInvite"; the first
 * tab without "list" ends the tabs. */
void ReadWaitList(const cJSON *data, PK_Wait_BtnList &list);

/* The host search: the items of data's "lists". */
void ReadSearchList(const cJSON *data, PK_SearchList &list);

/* The round state from the reply's top-level "roundPkInfo" (isLimitTime cleared first,
 * the ranks only from "roundInfoMvpInfo"). */
void ReadRoundPkInfo(const cJSON *reply, PK_RoundPkInfo &info);

/* The card from "data". */
void ReadCardV2(const cJSON *data, PK_CardV2 &card);

/* The whole envelope of a reply. */
void ReadApiResult(const cJSON *reply, PK_ApiResult &result);

} // namespace PK
